#include <gtest/gtest.h>

#include <SDL.h>

#include <climits>
#include <vector>

#include "app/CSystem.h"
#include "app/FrameLoop.h"
#include "app/Subdivide.h"
#include "gfx/CScreen.h"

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

// The real loop on SDL's dummy driver: events are pushed into SDL's queue, and since one is taken
// per frame, a quit behind k other events ends the loop after exactly k + 1 frames.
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

    static void QueueQuitAfter(int others) {
        for (int i = 0; i < others; ++i) {
            SDL_Event e{};
            e.type = i % 2 ? SDL_KEYDOWN : SDL_MOUSEMOTION;
            e.motion.x = i;  // only meaningful for the motion events
            e.motion.y = 2 * i;
            ASSERT_EQ(SDL_PushEvent(&e), 1);
        }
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

TEST_F(Loop, QuitTakenInTheFirstFrameEndsAfterOneFrame) {
    QueueQuitAfter(0);
    RunFrameLoop(A, B);
    EXPECT_TRUE(sys.QuitRequested());
    EXPECT_EQ(depthLimit, 0);
    EXPECT_EQ(LitOnRow240(), 640) << "the first frame draws depth 0";
}

// Frame 49 raises the depth limit and takes the quit; the quit test at the top of the next frame
// must stop the loop before that depth is drawn.
TEST_F(Loop, QuitIsTestedBeforeTheNextRedraw) {
    QueueQuitAfter(49);
    RunFrameLoop(A, B);
    EXPECT_EQ(depthLimit, 1);
    EXPECT_EQ(LitOnRow240(), 640) << "depth 1 was drawn after the quit";
    EXPECT_EQ(sys.mouseX, 48) << "the motion events were not taken one per frame";
    EXPECT_EQ(sys.mouseY, 96);
}

}  // namespace
