/*
 * Works out the picture the sketch program must show from a record of its input. Picture repaints
 * it from nothing on each call, strokes first, so the swatch and the text lie on top.
 */
#include "harness/Sketch.h"

#include <algorithm>
#include <cstddef>

#include "harness/Canvas.h"
#include "harness/GlyphText.h"
#include "harness/ReferenceLine.h"

namespace harness::sketch {

// With the margin of 4, the widest brush, 9 pixels reaching 4 each way, still stays inside the
// window.
std::pair<int, int> Model::Clamped(int x, int y) {
    return {std::clamp(x, kMargin, kWindowWidth - 1 - kMargin),
            std::clamp(y, kMargin, kWindowHeight - 1 - kMargin)};
}

namespace {

CColor Colour(int index) {
    return CColor(0xFF000000u | kPalette[index]);
}

}  // namespace

std::string Model::Status() const {
    return std::string(kNames[colour]) + ", width " + std::to_string(width);
}

Image Model::Picture() const {
    Canvas canvas(kWindowWidth, kWindowHeight, CColor(0, 0, 0, 255));
    for (const Stroke& s : strokes) {
        const CColor c = Colour(s.colour);
        // Gives exactly width offsets: -1 to 1 for width 3, -1 to 2 for width 4.
        for (int oy = -((s.width - 1) / 2); oy <= s.width / 2; ++oy) {
            for (int ox = -((s.width - 1) / 2); ox <= s.width / 2; ++ox) {
                for (std::size_t i = 0; i < s.points.size(); ++i) {
                    const auto [x, y] = s.points[i];
                    // A stroke of a single point has no line to draw, so its pixel is set here.
                    canvas.screen.PutPixel(x + ox, y + oy, c);
                    if (i > 0) {
                        const auto [px, py] = s.points[i - 1];
                        ReferenceLine(canvas.screen, px + ox, py + oy, x + ox, y + oy, c);
                    }
                }
            }
        }
    }
    for (int y = 0; y < kSwatch; ++y) {
        for (int x = 0; x < kSwatch; ++x) {
            canvas.screen.PutPixel(x, y, Colour(colour));
        }
    }
    const std::string text = message.empty() ? Status() : Status() + "\n" + message;
    GlyphText(kTextX, kTextY, text, 1, [&](int x, int y) {
        if (x >= 0 && x < kWindowWidth && y >= 0 && y < kWindowHeight) {
            canvas.screen.PutPixel(x, y, Colour(colour));
        }
    });
    return canvas.Picture();
}

}  // namespace harness::sketch
