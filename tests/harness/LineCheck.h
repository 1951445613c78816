#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "screen/CScreen.h"

namespace harness {

// Checks one drawn line against what any correct line from (x0, y0) to (x1, y1) in `ink` must be,
// on a screen that was all `background` before: max(|dx|, |dy|) + 1 pixels holding the ink
// unchanged (none for a single point), one pixel per step of the major axis, both ends included,
// the minor axis moving by at most one per step and never further than half a pixel from the true
// line, nothing else touched. Returns "" for such a line, else the first thing wrong with it.
// The unit tests and the fuzz target hold CScreen::Line to it.
inline std::string LineError(const CScreen& s, CColor background, CColor ink, int x0, int y0,
                             int x1, int y1) {
    const auto at = [](int x, int y) {
        return " at (" + std::to_string(x) + "," + std::to_string(y) + ")";
    };
    const int dx = x1 - x0;
    const int dy = y1 - y0;
    const bool steep = std::abs(dx) < std::abs(dy);
    const int major = steep ? std::abs(dy) : std::abs(dx);
    const int majorSign = steep ? (dy < 0 ? -1 : 1) : (dx < 0 ? -1 : 1);
    std::vector<int> minorAt(static_cast<size_t>(major) + 1, -1);
    int count = 0;
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            const CColor got = s.GetPixel(x, y);
            if (got == background) {
                continue;
            }
            if (got != ink) {
                return "a pixel holds neither the background nor the ink" + at(x, y);
            }
            if (major == 0) {
                return "a single point drew a pixel" + at(x, y);
            }
            ++count;
            const int along = (steep ? y - y0 : x - x0) * majorSign;
            if (along < 0 || along > major) {
                return "a pixel outside the line's major range" + at(x, y);
            }
            int& slot = minorAt[static_cast<size_t>(along)];
            if (slot != -1) {
                return "two pixels at one major step" + at(x, y);
            }
            slot = steep ? x : y;
        }
    }
    if (major == 0) {
        return "";
    }
    if (count != major + 1) {
        return std::to_string(count) +
               " pixels, not max(|dx|,|dy|) + 1 = " + std::to_string(major + 1);
    }
    const int minor0 = steep ? x0 : y0;
    const int minorDelta = steep ? dx : dy;
    if (minorAt.front() != minor0) {
        return "the first pixel is not the start";
    }
    if (minorAt.back() != (steep ? x1 : y1)) {
        return "the last pixel is not the end";
    }
    for (int t = 0; t <= major; ++t) {
        const long long minor = minorAt[static_cast<size_t>(t)];
        if (t > 0 && std::llabs(minor - minorAt[static_cast<size_t>(t - 1)]) > 1) {
            return "the minor axis jumps by more than one at step " + std::to_string(t);
        }
        // |minor - (minor0 + t * minorDelta / major)| <= 1/2, in integers.
        if (2 * std::llabs((minor - minor0) * major - static_cast<long long>(t) * minorDelta) >
            major) {
            return "the pixel at step " + std::to_string(t) + " is off the line";
        }
    }
    return "";
}

}  // namespace harness
