/*
 * Checks CScreen::Line twice over: a table pins the exact pixels of chosen lines, and thousands of
 * random lines go through harness::LineError, which returns an empty text for a line it accepts.
 * Because the random test is only as good as that checker, a test between them feeds it one
 * correct line and several spoiled ones. Each drawn line gets a new Canvas, so no pixels carry
 * over from one case to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "harness/Canvas.h"
#include "harness/LineCheck.h"

namespace {

using Points = std::vector<std::pair<int, int>>;

const CColor kInk(0x80FF4020u);  // half-transparent: alpha must be stored as given

// Orders by row, then by column, so that point lists compare equal whatever order they were
// written in: the corner to corner case starts at (0, 9) but sorts to begin with (11, 0).
Points Sorted(Points p) {
    std::sort(p.begin(), p.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    return p;
}

struct LineCase {
    const char* what;
    int x0, y0, x1, y1;
    // May be listed in any order, since the test sorts it; an empty list means that nothing may
    // change.
    Points want;
};

// clang-format off
const LineCase kLineCases[] = {
    {"shallow, error exactly zero steps y", 0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
    {"shallow reversed takes other middle pixels", 4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
    {"steep, error exactly zero steps x", 0, 0, 2, 4, {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
    {"shallow one in three", 0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
    {"diagonal", 1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
    {"vertical upward", 3, 7, 3, 4, {{3, 7}, {3, 6}, {3, 5}, {3, 4}}},
    {"single point draws nothing", 5, 5, 5, 5, {}},
    {"horizontal rightward", 2, 3, 9, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}, {9, 3}}},
    {"horizontal leftward", 9, 3, 2, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}, {9, 3}}},
    {"anti-diagonal up-left", 3, 3, 0, 0, {{3, 3}, {2, 2}, {1, 1}, {0, 0}}},
    {"corner to corner of the canvas", 0, 9, 11, 0, {{0, 9}, {1, 8}, {2, 7}, {3, 7}, {4, 6}, {5, 5}, {6, 4}, {7, 3}, {8, 2}, {9, 2}, {10, 1}, {11, 0}}},
};
// clang-format on

TEST(Line, SetsExactlyTheExpectedPixels) {
    for (const LineCase& c : kLineCases) {
        Canvas canvas(12, 10);
        canvas.screen.Line(c.x0, c.y0, c.x1, c.y1, kInk);
        const Points got = canvas.Changed();
        EXPECT_EQ(got, Sorted(c.want))
            << c.what << "\n  got:  " << ToString(got) << "\n  want: " << ToString(Sorted(c.want));
        for (const auto& [x, y] : got) {
            // The comparison above covers only positions, so the stored value is checked here,
            // alpha included.
            EXPECT_EQ(canvas.screen.GetPixel(x, y).Argb(), kInk.Argb()) << c.what;
        }
    }
}

// The checker the random lines below (and the fuzz target) rely on must see each way a line can
// be wrong: on a 7 x 4 canvas, the line (0, 0) -> (5, 2) as CScreen::Line draws it, then changed.
TEST(Line, TheInvariantCheckerRejectsEveryKindOfWrongLine) {
    // Row 2x/5 rounded to the nearest: 0, 0.4, 0.8, 1.2, 1.6, 2 give 0, 0, 1, 1, 2, 2.
    const Points right = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}};
    struct Case {
        const char* what;
        Points lit;           // the pixels in ink
        CColor other = kInk;  // if not the ink, what the pixel at (2, 1) holds instead
    };
    const Case cases[] = {
        {"the end pixel missing", {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {"the start pixel missing", {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {"a pixel past the end", {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 2}}},
        {"two pixels at one step", {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {"a pixel off the line", {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {"a jump of two", {{0, 0}, {1, 0}, {2, 0}, {3, 2}, {4, 2}, {5, 2}}},
        {"a pixel in another colour", right, CColor(0xFF000000u)},
    };
    Canvas good(7, 4);
    for (const auto& [x, y] : right) {
        good.screen.PutPixel(x, y, kInk);
    }
    // The unspoiled line must pass, or a checker that rejects everything would satisfy the cases
    // below.
    EXPECT_EQ(harness::LineError(good.screen, CColor(0x12345678u), kInk, 0, 0, 5, 2), "");
    for (const Case& c : cases) {
        Canvas canvas(7, 4);
        for (const auto& [x, y] : c.lit) {
            canvas.screen.PutPixel(x, y, kInk);
        }
        // (2, 1) lies on the correct line, so the shape stays right and only the colour is wrong.
        if (c.other != kInk) {
            canvas.screen.PutPixel(2, 1, c.other);
        }
        EXPECT_NE(harness::LineError(canvas.screen, CColor(0x12345678u), kInk, 0, 0, 5, 2), "")
            << c.what;
    }
}

TEST(Line, RandomLinesInEveryOctantKeepTheInvariants) {
    constexpr int kW = 97;
    constexpr int kH = 61;
    // The fixed seed repeats the same lines on each run with a given standard library; the
    // distributions may map it differently in another.
    std::mt19937 rng(20261216);
    std::uniform_int_distribution<int> px(0, kW - 1);
    std::uniform_int_distribution<int> py(0, kH - 1);
    int octants[8] = {};
    for (int i = 0; i < 4000; ++i) {
        const int x0 = px(rng), y0 = py(rng), x1 = px(rng), y1 = py(rng);
        Canvas canvas(kW, kH);
        canvas.screen.Line(x0, y0, x1, y1, kInk);
        const std::string error =
            harness::LineError(canvas.screen, CColor(0x12345678u), kInk, x0, y0, x1, y1);
        EXPECT_EQ(error, "") << "line (" << x0 << "," << y0 << ") -> (" << x1 << "," << y1 << ")";
        if (!error.empty()) {
            return;  // the first broken line says enough
        }
        const int dx = x1 - x0, dy = y1 - y0;
        // Builds an index from 0 to 7: dx = -3, dy = 5 gives 4 + 0 + 1 = 5. Zero differences count
        // as positive and exact diagonals as shallow.
        ++octants[(dx < 0) * 4 + (dy < 0) * 2 + (std::abs(dx) < std::abs(dy))];
    }
    // 4000 lines average 500 per octant, fewer in the steep ones as the canvas is wider than high,
    // so 100 leaves ample room.
    for (int o = 0; o < 8; ++o) {
        EXPECT_GT(octants[o], 100) << "octant " << o << " was hardly sampled";
    }
}

}  // namespace
