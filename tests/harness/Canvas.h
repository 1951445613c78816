#pragma once

#include <string>
#include <utility>
#include <vector>

#include "harness/Picture.h"
#include "screen/CScreen.h"

// A CScreen drawing into memory owned by the test, with no window and no SDL: the pixel array is
// a vector, every pixel starting as `background`.
struct Canvas {
    std::vector<CColor> memory;
    CScreen screen;

    Canvas(int w, int h, CColor background = CColor(0x12345678u))
        : memory(static_cast<size_t>(w) * static_cast<size_t>(h), background) {
        screen.width = w;
        screen.height = h;
        screen.pixels = memory.data();
    }

    // Every pixel that no longer holds `background`, in row order.
    std::vector<std::pair<int, int>> Changed(CColor background = CColor(0x12345678u)) const {
        std::vector<std::pair<int, int>> changed;
        for (int y = 0; y < screen.height; ++y) {
            for (int x = 0; x < screen.width; ++x) {
                if (screen.GetPixel(x, y) != background) {
                    changed.emplace_back(x, y);
                }
            }
        }
        return changed;
    }

    // The canvas as a picture, each pixel 0xRRGGBB, as a grab of a window shows it.
    harness::Image Picture() const {
        harness::Image image{screen.width, screen.height, {}};
        image.rgb.reserve(memory.size());
        for (const CColor& p : memory) {
            image.rgb.push_back(p.Argb() & 0xFFFFFFu);
        }
        return image;
    }
};

inline std::string ToString(const std::vector<std::pair<int, int>>& points) {
    std::string s;
    for (const auto& [x, y] : points) {
        s += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
    }
    return s;
}
