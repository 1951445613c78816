#pragma once

#include <cstdint>

#include "harness/Picture.h"

// What examples/shapes.cpp shows, for every check of it: on a virtual X display
// (tests/e2e/test_shapes.cpp) and in a browser (tools/web). The example is built on the installed
// kit alone and cannot include this; its numbers are written here again, and its drawing again in
// Shapes.cpp, through the plain reference rules of harness/ReferenceShapes.h instead of CCanvas,
// so that only the pixel checks can tell whether the two agree.
namespace harness::shapes {

inline constexpr const char* kTitle = "Trisel shapes";

// Three columns and two rows of panels, each with a translucent face and a one-pixel frame; what
// is drawn on a panel is clipped to its inside.
constexpr int kPanelW = 184;
constexpr int kPanelH = 180;
constexpr int kColumnX[3] = {28, 228, 428};
constexpr int kRowY[2] = {24, 220};

// The rocket: a 16 x 16 image on an opaque black background, the key of its keyed blits.
constexpr int kRocketSize = 16;

// Colours as 0xAARRGGBB.
constexpr std::uint32_t kKey = 0xFF000000;
constexpr std::uint32_t kSky = 0xFF0A0C18;    // (10, 12, 24)
constexpr std::uint32_t kHatch = 0xFF181C34;  // (24, 28, 52)
constexpr std::uint32_t kVeil = 0x14FFFFFF;   // white at alpha 20
constexpr std::uint32_t kFrame = 0xFF5C688C;  // (92, 104, 140)
constexpr std::uint32_t kLabel = 0xFFC8D2EB;  // (200, 210, 235)

// The words above the panels, in the order the panels are drawn (row by row).
constexpr const char* kTitles[6] = {
    "Clear, Line",
    "FillRect, Rect, Line",
    "FillCircle, Circle",
    "FillTriangle, Triangle",
    "FillCircle: Alpha, Add",
    "Blit ракеты",
};

// The stars' generator: a linear congruential one from this seed, 120 stars of three draws each
// (x, y, brightness), each draw bits 16 to 31 of the new state.
constexpr std::uint32_t kStarSeed = 2024;
constexpr int kStars = 120;

// The sun's centre, below the bottom edge, and its radius; the glow's discs are added around it.
constexpr int kSunX = 320;
constexpr int kSunY = 540;
constexpr int kSunR = 100;
// Its name, at scale 2, centred on it at the top 450, translucent.
inline constexpr const char* kSunName = "Ήλιος";

// The whole picture as the window must show it, every pixel opaque; `opaque` (if given) says
// whether every pixel of the drawing had alpha 255, which the window's RGB alone cannot show.
Image Picture(bool* opaque = nullptr);

}  // namespace harness::shapes
