#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "harness/Depths.h"

namespace harness {

// A picture read from a window: width x height pixels, row by row from the top, each 0xRRGGBB.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;

    std::uint32_t At(int x, int y) const {
        return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr int kRow = 240;
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// What a picture is, by exact comparison with the six depths.
constexpr int kBlank = -1;         // black all over: nothing drawn yet
constexpr int kNoMatch = -2;       // some other picture
int Classify(const Image& image);  // the depth, kBlank or kNoMatch

// The 640 x 480 picture of one depth, exactly as the window shows it.
Image Drawn(int depth);

// The w x h picture a grab shows at scale n with its top-left at (left, top), read from the
// top-left pixel of every n x n block (default: the 640 x 480 buffer); an empty image when any
// block is not all one colour.
Image Shrink(const Image& grab, int left, int top, int n, int w = kWindowWidth,
             int h = kWindowHeight);

// For messages about a picture that is not what it should be: its size, the white ranges of row
// 240, and the first few pixels that are neither on the row nor black.
std::string Describe(const Image& image);

// Row `kRow - half` to row `kRow + half - 1` of every picture, stacked in order: a strip showing
// several depths at a glance.
Image Strip(const std::vector<Image>& pictures, int half);

// "" when `seen` is `want`; else how many pixels differ and the first few of them.
std::string Difference(const Image& seen, const Image& want);

// A pixel as six hexadecimal digits, RRGGBB.
std::string Hex(std::uint32_t rgb);

}  // namespace harness
