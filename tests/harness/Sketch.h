#pragma once

#include <string>
#include <utility>
#include <vector>

#include "harness/Picture.h"

// What examples/sketch.cpp shows, for every check of it: on a virtual X display
// (tests/e2e/test_sketch.cpp) and in a browser (tools/web).
namespace harness::sketch {

constexpr int kColours = 8;  // the palette, index 0 to 7
constexpr int kMargin = 4;   // a point is clamped this far inside the window
constexpr int kSwatch = 10;  // the current colour's square at the top-left
constexpr int kTextX = 14;   // the status text's top-left corner, beside the swatch
constexpr int kTextY = 0;

// The palette as 0xRRGGBB: white, red, green, blue, yellow, cyan, magenta, orange.
constexpr std::uint32_t kPalette[kColours] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF,
                                              0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFF8000};
constexpr const char* kNames[kColours] = {"white",  "red",  "green",   "blue",
                                          "yellow", "cyan", "magenta", "orange"};

// The file a press of S writes, in the program's working directory, and the message it shows then.
inline constexpr const char* kSaveFile = "sketch.png";
inline constexpr const char* kSaved = "saved sketch.png";

struct Stroke {
    int colour;  // palette index
    int width;   // 1 to 9
    std::vector<std::pair<int, int>> points;
};

// The program's state as its input made it, and the picture it must show.
struct Model {
    std::vector<Stroke> strokes;
    int colour = 0;
    int width = 1;
    std::string message;  // the line under the status after S: "" when none shows

    // A pointer position (x, y) in the window, which may lie outside it, as a stroke's point.
    static std::pair<int, int> Clamped(int x, int y);

    // "red, width 3": the first line of the status text.
    std::string Status() const;

    // The strokes oldest first, each a round brush of its width along its points: the pixels
    // whose centres lie within width / 2 of a segment between consecutive points (of the point,
    // for a stroke of one), by the plain rule of tests/harness/ReferenceShapes.h; the swatch over
    // them; then the
    // status and, on the line below, the message, in the current colour, each set pixel of the
    // font's glyphs one pixel (harness/GlyphText.h).
    Image Picture() const;
};

}  // namespace harness::sketch
