#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "harness/Picture.h"
#include "math/CVector2.h"

// What examples/spokes.cpp shows, for every check of it: on a virtual X display
// (tests/e2e/test_spokes.cpp) and in a browser (tools/web).
namespace harness {

constexpr float kCentreX = 320.0f;
constexpr float kCentreY = 240.0f;
constexpr float kRadius = 200.0f;
constexpr int kSpokes = 5;
constexpr double kPi = 3.14159265358979323846;
constexpr float kTurn = static_cast<float>(2.0 * kPi / kSpokes);
constexpr std::uint32_t kColors[kSpokes] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
constexpr std::uint32_t kFadeStep = 15;

struct SpokesPicture {
    Image image;
    std::vector<std::pair<int, int>> ends;  // the end pixel of each spoke, spoke 0 first
    std::vector<CVector2> tips;             // the same ends before truncation
};

// The direction from the centre to pointer position (x, y), as spokes.cpp computes it.
CVector2 Toward(int x, int y);

// The picture with the pointer at rest: the five spokes for `direction` on black, drawn with the
// plain Bresenham reference (tests/harness/ReferenceLine.h).
SpokesPicture ExpectedSpokes(const CVector2& direction);

}  // namespace harness
