#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace capture {

// A picture read from a window: width x height pixels, row by row from the top, each 0xRRGGBB.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;

    std::uint32_t At(int x, int y) const {
        return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

using Ranges = std::vector<std::pair<int, int>>;  // inclusive column ranges

// What the window shows at one depth: white on exactly these columns of row 240, black elsewhere.
struct Depth {
    int depth;
    int pixels;  // how many columns are white
    Ranges columns;
};

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr int kRow = 240;
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// The six pictures, depth 0 to depth 5.
const std::vector<Depth>& Depths();

// What a picture is, by exact comparison with the six depths.
constexpr int kBlank = -1;         // black all over: nothing drawn yet
constexpr int kNoMatch = -2;       // some other picture
int Classify(const Image& image);  // the depth, kBlank or kNoMatch

// For messages about a picture that is not what it should be: its size, the white ranges of row
// 240, and the first few pixels that are neither on the row nor black.
std::string Describe(const Image& image);

// Row `kRow - half` to row `kRow + half - 1` of every picture, stacked in order: a strip showing
// several depths at a glance.
Image Strip(const std::vector<Image>& pictures, int half);

}  // namespace capture
