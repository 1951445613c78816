#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "support/Canvas.h"

namespace {

using Points = std::vector<std::pair<int, int>>;

const CColor kInk(0x80FF4020u);  // half-transparent: alpha must be stored as given

Points Sorted(Points p) {
    std::sort(p.begin(), p.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    return p;
}

struct LineCase {
    const char* what;
    int x0, y0, x1, y1;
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
            EXPECT_EQ(canvas.screen.GetPixel(x, y).Argb(), kInk.Argb()) << c.what;
        }
    }
}

// Checks one drawn line against what any correct line from (x0, y0) to (x1, y1) must be: one pixel
// per step of the major axis, both ends included, the minor axis moving by at most one per step
// and never further than half a pixel from the true line, and nothing else touched.
void CheckLineInvariants(const Canvas& canvas, int x0, int y0, int x1, int y1) {
    const Points got = canvas.Changed();
    const int dx = x1 - x0;
    const int dy = y1 - y0;
    const bool steep = std::abs(dx) < std::abs(dy);
    const int major = steep ? std::abs(dy) : std::abs(dx);
    SCOPED_TRACE("line (" + std::to_string(x0) + "," + std::to_string(y0) + ") -> (" +
                 std::to_string(x1) + "," + std::to_string(y1) + ")");
    if (major == 0) {
        EXPECT_TRUE(got.empty());
        return;
    }
    ASSERT_EQ(got.size(), static_cast<size_t>(major) + 1) << ToString(got);

    // Walk from the start along the major axis; each step must find exactly one pixel.
    const int majorStep = steep ? (dy > 0 ? 1 : -1) : (dx > 0 ? 1 : -1);
    std::vector<int> minorAt(static_cast<size_t>(major) + 1, -1);
    for (const auto& [x, y] : got) {
        const int along = steep ? (y - y0) * majorStep : (x - x0) * majorStep;
        ASSERT_GE(along, 0) << "pixel (" << x << "," << y << ") lies before the start";
        ASSERT_LE(along, major) << "pixel (" << x << "," << y << ") lies past the end";
        ASSERT_EQ(minorAt[static_cast<size_t>(along)], -1)
            << "two pixels at one major step, at (" << x << "," << y << ")";
        minorAt[static_cast<size_t>(along)] = steep ? x : y;
        EXPECT_EQ(canvas.screen.GetPixel(x, y).Argb(), kInk.Argb());
    }
    const int minor0 = steep ? x0 : y0;
    const int minorDelta = steep ? dx : dy;
    EXPECT_EQ(minorAt.front(), minor0) << "first pixel";
    EXPECT_EQ(minorAt.back(), steep ? x1 : y1) << "last pixel";
    for (int t = 0; t <= major; ++t) {
        const int minor = minorAt[static_cast<size_t>(t)];
        if (t > 0) {
            EXPECT_LE(std::abs(minor - minorAt[static_cast<size_t>(t - 1)]), 1) << "step " << t;
        }
        // |minor - (minor0 + t * minorDelta / major)| <= 1/2, in integers.
        EXPECT_LE(2 * std::abs((minor - minor0) * major - t * minorDelta), major)
            << "pixel at step " << t << " is off the line";
    }
}

TEST(Line, RandomLinesInEveryOctantKeepTheInvariants) {
    constexpr int kW = 97;
    constexpr int kH = 61;
    std::mt19937 rng(20261216);
    std::uniform_int_distribution<int> px(0, kW - 1);
    std::uniform_int_distribution<int> py(0, kH - 1);
    int octants[8] = {};
    for (int i = 0; i < 4000; ++i) {
        const int x0 = px(rng), y0 = py(rng), x1 = px(rng), y1 = py(rng);
        Canvas canvas(kW, kH);
        canvas.screen.Line(x0, y0, x1, y1, kInk);
        CheckLineInvariants(canvas, x0, y0, x1, y1);
        if (HasFatalFailure() || HasFailure()) {
            return;  // the first broken line says enough
        }
        const int dx = x1 - x0, dy = y1 - y0;
        ++octants[(dx < 0) * 4 + (dy < 0) * 2 + (std::abs(dx) < std::abs(dy))];
    }
    for (int o = 0; o < 8; ++o) {
        EXPECT_GT(octants[o], 100) << "octant " << o << " was hardly sampled";
    }
}

}  // namespace
