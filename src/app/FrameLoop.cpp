#include "app/FrameLoop.h"

#include "app/CSystem.h"
#include "app/Subdivide.h"
#include "gfx/CScreen.h"

bool AdvanceSchedule(int& frameCounter) {
    if (frameCounter == 0) {
        frameCounter = 1;
        return true;
    }
    if (depthLimit >= kMaxDepth) {
        return false;  // the last picture holds; nothing left to count
    }
    ++frameCounter;
    if (frameCounter == kFramesPerDepth) {
        ++depthLimit;
        frameCounter = 0;
    }
    return false;
}

void Redraw(const CVector2& a, const CVector2& b) {
    screen.Clear(kBackground);
    Subdivide(a, b, 0);
}

void RunFrame(int& frameCounter, const CVector2& a, const CVector2& b) {
    if (AdvanceSchedule(frameCounter)) {
        Redraw(a, b);
    }
    screen.Present();
    sys.Delay(kFrameWaitMs);
    sys.Poll();
}

void RunFrameLoop(const CVector2& a, const CVector2& b) {
    int frameCounter = 0;
    while (!sys.QuitRequested()) {
        RunFrame(frameCounter, a, b);
    }
}
