#include "app/FrameLoop.h"

#include "app/Subdivide.h"
#include "screen/CScreen.h"
#include "system/CSystem.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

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

void ShowFrame(int& frameCounter, const CVector2& a, const CVector2& b) {
    if (AdvanceSchedule(frameCounter)) {
        Redraw(a, b);
    }
    screen.Present();
}

void RunFrame(int& frameCounter, const CVector2& a, const CVector2& b) {
    ShowFrame(frameCounter, a, b);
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

#ifndef __EMSCRIPTEN__

int RunToEnd(const CVector2& a, const CVector2& b, int (*finish)()) {
    RunFrameLoop(a, b);
    return finish();
}

#else

namespace {

// The run in a browser tab, kept in static storage: main has returned by the time the frames run.
struct BrowserRun {
    int frameCounter;
    CVector2 a;
    CVector2 b;
    int (*finish)();
};
BrowserRun browserRun;

// One frame on the page's timer. The events that came during the wait are taken first, and the
// quit test follows, so that the order is the desktop loop's: show, wait, take events, quit test.
void BrowserFrame(void* /*unused*/) {
    TakePendingEvents();
    if (sys.QuitRequested()) {
        emscripten_force_exit(browserRun.finish());
    }
    ShowFrame(browserRun.frameCounter, browserRun.a, browserRun.b);
    // The wait starts when the frame's work is done, as sys.Delay's does on the desktop.
    emscripten_async_call(BrowserFrame, nullptr, static_cast<int>(kFrameWaitMs));
}

}  // namespace

int RunToEnd(const CVector2& a, const CVector2& b, int (*finish)()) {
    browserRun = {0, a, b, finish};
    emscripten_async_call(BrowserFrame, nullptr, 0);
    // The scheduled frame keeps the page's runtime alive past main's return; the run ends in
    // BrowserFrame, with finish's status.
    return 0;
}

#endif
