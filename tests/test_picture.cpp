#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/FrameLoop.h"
#include "app/Subdivide.h"
#include "harness/Depths.h"
#include "harness/ReferenceLine.h"
#include "screen/CScreen.h"

namespace {

using harness::Depth;
using harness::Depths;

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
    void ExpectPicture(const Depth& c) {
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
    for (const Depth& c : Depths()) {
        depthLimit = c.depth;
        Redraw(A, B);
        ExpectPicture(c);
    }
}

TEST_F(Picture, ARedrawLeavesNothingOfThePreviousDepth) {
    for (const Depth& c : Depths()) {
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
    ExpectPicture(Depths()[0]);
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

// End points off the pixel grid, where the start of the last third measured from b (b - d / 3)
// or scaled by a rounded 2/3 lands in another pixel than a + (d * 2) / 3 does; found by a search.
// The pieces are what the rules give, each drawn as its own line.
TEST_F(Picture, RaggedEndPointsMeasureTheLastThirdFromA) {
    struct Piece {
        int x0, y0, x1, y1;
    };
    struct Case {
        CVector2 a, b;
        int depth;
        std::vector<Piece> pieces;
    };
    // clang-format off
    const Case cases[] = {
        {{16.40f, 160.87f}, {270.80f, 261.10f}, 1, {{16, 160, 101, 194}, {185, 227, 270, 261}}},
        {{20.06f, 389.77f}, {534.47f, 274.67f}, 1, {{20, 389, 191, 351}, {362, 313, 534, 274}}},
        {{38.08f, 454.35f}, {557.74f, 468.23f}, 2,
         {{38, 454, 95, 455}, {153, 457, 211, 458}, {384, 463, 442, 465}, {499, 466, 557, 468}}},
        {{553.92f, 96.97f}, {146.76f, 283.99f}, 2,
         {{553, 96, 508, 117}, {463, 138, 418, 159}, {282, 221, 237, 242}, {192, 263, 146, 283}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        depthLimit = c.depth;
        screen.Clear(kBackground);
        Subdivide(c.a, c.b, 0);
        std::vector<CColor> want(kWidth * kHeight, kBackground);
        CScreen reference;
        reference.width = kWidth;
        reference.height = kHeight;
        reference.pixels = want.data();
        for (const Piece& p : c.pieces) {
            ReferenceLine(reference, p.x0, p.y0, p.x1, p.y1, kWhite);
        }
        int wrong = 0;
        for (std::size_t i = 0; i < want.size(); ++i) {
            wrong += memory[i] != want[i];
        }
        EXPECT_EQ(wrong, 0) << "(" << c.a.x << "," << c.a.y << ") to (" << c.b.x << "," << c.b.y
                            << ") at depth " << c.depth << ": pixels differ from the pieces";
    }
}

}  // namespace
