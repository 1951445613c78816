#include "app/FrameLoop.h"

#include "app/Subdivide.h"
#include "gfx/CScreen.h"
#include "system/CSystem.h"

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
    TakePendingEvents();
}

void TakePendingEvents() {
    // Every event that arrived during the frame, not just one: input can arrive far faster than
    // one event a frame, and a close request queued behind it must not wait for it, nor be lost
    // when SDL's queue overflows. Update takes them all and starts the next input frame.
    sys.Update();
}

void RunFrameLoop(const CVector2& a, const CVector2& b) {
    int frameCounter = 0;
    while (!sys.QuitRequested()) {
        RunFrame(frameCounter, a, b);
    }
}
