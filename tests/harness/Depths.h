#pragma once

#include <utility>
#include <vector>

// What the window shows at each depth of the subdivision, written out once for every check of it:
// the unit tests' drawing into memory, the real window's pixels on X, Wayland and Wine.
namespace harness {

using Ranges = std::vector<std::pair<int, int>>;  // inclusive column ranges

// What the window shows at one depth: white on exactly these columns of row 240, black elsewhere.
struct Depth {
    int depth;
    int pixels;  // how many columns are white
    Ranges columns;
};

// The six pictures, depth 0 to depth 5.
inline const std::vector<Depth>& Depths() {
    // clang-format off
    static const std::vector<Depth> depths = {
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
    return depths;
}

}  // namespace harness
