#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <climits>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "SdlQueueTest.h"
#include "app/FrameLoop.h"
#include "app/Subdivide.h"
#include "screen/CScreen.h"
#include "system/CSystem.h"

#ifndef _WIN32
#include <dlfcn.h>

// Runs in the middle of every frame's wait when set: whatever it does happens while the frame
// waits, as an event from the user would arrive.
std::function<void()> gDuringWait;

// This test program's SDL_Delay, which the kit's wait links to instead of SDL's: SDL's own wait,
// split in two around gDuringWait.
extern "C" void SDLCALL SDL_Delay(Uint32 ms) {
    using Delay = void (*)(Uint32);
    static const auto sdlDelay = reinterpret_cast<Delay>(dlsym(RTLD_NEXT, "SDL_Delay"));
    sdlDelay(ms / 2);
    if (gDuringWait) {
        gDuringWait();
    }
    sdlDelay(ms - ms / 2);
}
#endif

namespace {

TEST(Schedule, RedrawsEveryFiftyFramesUpToDepthFiveThenHolds) {
    depthLimit = 0;
    int frameCounter = 0;
    std::vector<int> redrawAt;
    std::vector<int> depthAt;
    for (int iteration = 0; iteration < 2000; ++iteration) {
        if (AdvanceSchedule(frameCounter)) {
            redrawAt.push_back(iteration);
            depthAt.push_back(depthLimit);
        }
        ASSERT_LE(depthLimit, kMaxDepth) << "iteration " << iteration;
    }
    EXPECT_EQ(redrawAt, (std::vector<int>{0, 50, 100, 150, 200, 250}));
    EXPECT_EQ(depthAt, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(depthLimit, 5);
}

TEST(Schedule, TheCounterStandsStillOnceTheLastDepthIsShown) {
    depthLimit = kMaxDepth;
    int frameCounter = 1;
    for (long i = 0; i < 5'000'000; ++i) {
        ASSERT_FALSE(AdvanceSchedule(frameCounter)) << "redrew at iteration " << i;
    }
    EXPECT_EQ(frameCounter, 1);
    EXPECT_EQ(depthLimit, kMaxDepth);
}

// The real loop on SDL's dummy driver, with events pushed into SDL's real queue.
class Loop : public ::testing::Test {
protected:
    const CVector2 A{0.0f, 240.0f};
    const CVector2 B{639.0f, 240.0f};

    void SetUp() override {
        depthLimit = 0;
        sys = CSystem();
        screen.Open(kTitle, kWidth, kHeight);
        screen.CreateBuffer();
        screen.Clear(kBackground);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override { screen.Close(); }

    // Queues `others` events, motion and key presses by turns, motion i at (i, 2i).
    static void QueueOthers(int others) {
        for (int i = 0; i < others; ++i) {
            SDL_Event e{};
            e.type = i % 2 ? SDL_KEYDOWN : SDL_MOUSEMOTION;
            e.motion.x = i;  // only meaningful for the motion events
            e.motion.y = 2 * i;
            ASSERT_EQ(SDL_PushEvent(&e), 1) << "event " << i;
        }
    }
    static void QueueQuit() {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        ASSERT_EQ(SDL_PushEvent(&quit), 1);
    }

    static int LitOnRow240() {
        int lit = 0;
        for (int x = 0; x < kWidth; ++x) {
            lit += screen.GetPixel(x, 240) == CColor(255, 255, 255, 255);
        }
        return lit;
    }
};

// Every event pending at the end of a frame is taken in that frame, so a quit behind any number
// of others ends the loop at the next quit test: after one frame, with depth 0 drawn and the
// pointer where the latest motion put it. 65,000 is close to the most SDL's queue holds.
TEST_F(Loop, QuitBehindAnyNumberOfEventsEndsTheLoopAfterOneFrame) {
    bool first = true;
    for (const int others : {0, 1, 2, 49, 1000, 65000}) {
        SCOPED_TRACE(std::to_string(others) + " events ahead of the quit");
        if (!first) {  // a fresh screen, queue and schedule for each count
            TearDown();
            SetUp();
        }
        first = false;
        ASSERT_NO_FATAL_FAILURE(QueueOthers(others));
        ASSERT_NO_FATAL_FAILURE(QueueQuit());
        RunFrameLoop(A, B);
        EXPECT_TRUE(sys.QuitRequested());
        EXPECT_EQ(depthLimit, 0);
        EXPECT_EQ(LitOnRow240(), 640) << "the first frame draws depth 0";
        EXPECT_EQ(Queued(), 0) << "events left behind";
        const int lastMotion = others == 0 ? 0 : (others - 1) / 2 * 2;
        EXPECT_EQ(sys.mouseX, lastMotion);
        EXPECT_EQ(sys.mouseY, 2 * lastMotion);
    }
}

// Frame 49 raises the depth limit and takes the quit; the quit test at the top of the next frame
// must stop the loop before that depth is drawn.
TEST_F(Loop, QuitIsTestedBeforeTheNextRedraw) {
    int frameCounter = 0;
    for (int frame = 0; frame < 49; ++frame) {
        RunFrame(frameCounter, A, B);
    }
    ASSERT_EQ(depthLimit, 0);
    ASSERT_NO_FATAL_FAILURE(QueueOthers(3));
    ASSERT_NO_FATAL_FAILURE(QueueQuit());
    RunFrame(frameCounter, A, B);
    ASSERT_EQ(depthLimit, 1);
    ASSERT_TRUE(sys.QuitRequested());
    RunFrameLoop(A, B);
    EXPECT_EQ(LitOnRow240(), 640) << "depth 1 was drawn after the quit";
}

#ifndef _WIN32
// A quit that arrives while frame 49 waits is taken in that same frame: the loop ends before the
// depth 1 that frame 49 scheduled is drawn, and presents nothing more. The window is painted red
// at the quit's arrival, so any later present shows. Every later wait brings another quit, so
// that a loop that misses the first still ends.
TEST_F(Loop, AQuitArrivingDuringAFramesWaitIsTakenInThatFrame) {
    int waits = 0;
    gDuringWait = [&waits] {
        if (++waits >= kFramesPerDepth) {
            SDL_Surface* shown = SDL_GetWindowSurface(screen.window);
            if (waits == kFramesPerDepth && shown != nullptr) {
                SDL_FillRect(shown, nullptr, SDL_MapRGB(shown->format, 255, 0, 0));
            }
            QueueQuit();
        }
    };
    RunFrameLoop(A, B);
    gDuringWait = nullptr;
    EXPECT_EQ(waits, kFramesPerDepth) << "frames run in all";
    EXPECT_EQ(depthLimit, 1);
    EXPECT_EQ(LitOnRow240(), 640) << "depth 1 was drawn after the quit";
    SDL_Surface* shown = SDL_GetWindowSurface(screen.window);
    ASSERT_NE(shown, nullptr) << SDL_GetError();
    ASSERT_EQ(shown->format->BytesPerPixel, 4);
    const Uint32 centre = static_cast<const Uint32*>(shown->pixels)[240 * shown->pitch / 4 + 320];
    EXPECT_EQ(centre & 0xFFFFFFu, 0xFF0000u) << "presented after the quit";
}
#endif

// Every frame is presented, also when nothing was redrawn: a window whose contents were lost
// (here overwritten behind the program's back) shows the picture again after the next frame.
TEST_F(Loop, EveryFramePresentsAlsoWithoutARedraw) {
    int frameCounter = 0;
    RunFrame(frameCounter, A, B);  // the redraw of depth 0
    RunFrame(frameCounter, A, B);  // a frame with nothing new, to be sure one is no redraw
    SDL_Surface* shown = SDL_GetWindowSurface(screen.window);
    ASSERT_NE(shown, nullptr) << SDL_GetError();
    ASSERT_EQ(shown->format->BytesPerPixel, 4);
    const auto at = [shown](int x, int y) {
        return static_cast<const Uint32*>(shown->pixels)[y * shown->pitch / 4 + x] & 0xFFFFFFu;
    };
    ASSERT_EQ(at(320, 240), 0xFFFFFFu) << "the window does not show the picture to begin with";
    ASSERT_EQ(SDL_FillRect(shown, nullptr, SDL_MapRGB(shown->format, 255, 0, 0)), 0);
    ASSERT_EQ(at(320, 240), 0xFF0000u);

    RunFrame(frameCounter, A, B);
    ASSERT_EQ(frameCounter, 3) << "this frame redrew; it was meant to show an unchanged picture";
    for (const auto& [x, y] : {std::pair{320, 240}, {0, 0}, {639, 479}, {0, 240}}) {
        EXPECT_EQ(at(x, y), y == 240 ? 0xFFFFFFu : 0u) << "(" << x << ", " << y << ")";
    }
}

// Each frame waits 20 ms, so 50 frames take at least a second; how much longer is not pinned.
TEST_F(Loop, FiftyFramesTakeAtLeastFiftyWaits) {
    int frameCounter = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 50; ++frame) {
        RunFrame(frameCounter, A, B);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(50 * kFrameWaitMs));
}

}  // namespace
