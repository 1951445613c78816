#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/FrameLoop.h"
#include "app/Subdivide.h"
#include "gfx/CScreen.h"

namespace {

using Ranges = std::vector<std::pair<int, int>>;  // inclusive column ranges

struct DepthCase {
    int depth;
    int pixels;
    Ranges columns;
};

// clang-format off
const DepthCase kDepths[] = {
    {0, 640, {{0, 639}}},
    {1, 428, {{0, 213}, {426, 639}}},
    {2, 288, {{0, 71}, {142, 213}, {426, 497}, {568, 639}}},
    {3, 196, {{0, 23}, {47, 71}, {142, 165}, {189, 213}, {426, 449}, {473, 497}, {568, 591}, {615, 639}}},
    {4, 140, {{0, 7}, {15, 23}, {47, 55}, {63, 71}, {142, 149}, {157, 165}, {189, 197}, {205, 213},
              {426, 433}, {441, 449}, {473, 481}, {489, 497}, {568, 575}, {583, 591}, {615, 623}, {631, 639}}},
    {5, 108, {{0, 2}, {5, 7}, {15, 18}, {21, 23}, {47, 49}, {52, 55}, {63, 65}, {68, 71},
              {142, 144}, {147, 149}, {157, 160}, {163, 165}, {189, 191}, {194, 197}, {205, 207}, {210, 213},
              {426, 428}, {431, 433}, {441, 444}, {447, 449}, {473, 475}, {478, 481}, {489, 491}, {494, 497},
              {568, 570}, {573, 575}, {583, 586}, {589, 591}, {615, 617}, {620, 623}, {631, 633}, {636, 639}}},
};
// clang-format on

constexpr CColor kWhite(255, 255, 255, 255);

// The global screen, drawing into a buffer of the window's size that the test owns.
class Picture : public ::testing::Test {
protected:
    std::vector<CColor> memory = std::vector<CColor>(kWidth * kHeight, CColor(0x00000000u));
    const CVector2 A{0.0f, 240.0f};
    const CVector2 B{639.0f, 240.0f};

    void SetUp() override {
        screen.width = kWidth;
        screen.height = kHeight;
        screen.pixels = memory.data();
        depthLimit = 0;
    }
    void TearDown() override { screen = CScreen(); }

    // Checks that row 240 is lit exactly on `columns` and every other pixel is opaque black.
    void ExpectPicture(const DepthCase& c) {
        std::vector<bool> lit(kWidth, false);
        for (const auto& [from, to] : c.columns) {
            for (int x = from; x <= to; ++x) {
                lit[static_cast<size_t>(x)] = true;
            }
        }
        int litCount = 0;
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool want = y == 240 && lit[static_cast<size_t>(x)];
                const CColor got = screen.GetPixel(x, y);
                litCount += got == kWhite;
                if (got != (want ? kWhite : kBackground) && ++wrong <= 5) {
                    ADD_FAILURE() << "depth " << c.depth << ": pixel (" << x << "," << y
                                  << ") is 0x" << std::hex << got.Argb() << ", want "
                                  << (want ? "white" : "opaque black");
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "depth " << c.depth << ": wrong pixels";
        EXPECT_EQ(litCount, c.pixels) << "depth " << c.depth;
    }
};

TEST_F(Picture, EachDepthLightsExactlyItsColumnsOfRow240) {
    for (const DepthCase& c : kDepths) {
        depthLimit = c.depth;
        Redraw(A, B);
        ExpectPicture(c);
    }
}

TEST_F(Picture, ARedrawLeavesNothingOfThePreviousDepth) {
    for (const DepthCase& c : kDepths) {
        if (c.depth == 0) {
            continue;
        }
        depthLimit = c.depth - 1;
        Redraw(A, B);
        depthLimit = c.depth;
        Redraw(A, B);
        ExpectPicture(c);
    }
    // Going back down must also wipe the finer picture.
    depthLimit = 0;
    Redraw(A, B);
    ExpectPicture(kDepths[0]);
}

TEST_F(Picture, ACallAtOrPastTheLimitDrawsItsSegmentWhole) {
    depthLimit = 2;
    screen.Clear(kBackground);
    Subdivide(CVector2(10.9f, 20.0f), CVector2(30.7f, 20.0f), 2);  // truncated: columns 10..30
    Subdivide(CVector2(5.0f, 30.0f), CVector2(5.0f, 33.0f), 7);
    std::string got;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (screen.GetPixel(x, y) != kBackground) {
                got += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
            }
        }
    }
    std::string want;
    for (int x = 10; x <= 30; ++x) {
        want += "(" + std::to_string(x) + ",20)";
    }
    for (int y = 30; y <= 33; ++y) {
        want += "(5," + std::to_string(y) + ")";
    }
    EXPECT_EQ(got, want);
}

}  // namespace
