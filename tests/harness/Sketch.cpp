/*
 * Repaints a sketch from its list of strokes, pixel by pixel, as the picture a real window should
 * show. The canvas starts opaque black and takes the strokes, then the swatch, then the text, so
 * later paint covers earlier. The swatch and the text use the model's current colour, while each
 * stroke keeps its own.
 */
#include "harness/Sketch.h"

#include <algorithm>
#include <cstddef>

#include "harness/Canvas.h"
#include "harness/GlyphText.h"
#include "harness/ReferenceShapes.h"

namespace harness::sketch {

std::pair<int, int> Model::Clamped(int x, int y) {
    return {std::clamp(x, kMargin, kWindowWidth - 1 - kMargin),
            std::clamp(y, kMargin, kWindowHeight - 1 - kMargin)};
}

namespace {

CColor Colour(int index) {
    // The palette holds no alpha, so the top byte is set here: orange 0xFF8000 becomes 0xFFFF8000.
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
        // Segment i runs from point i - 1 to point i; a stroke of one point is its point's disc.
        for (std::size_t i = s.points.size() > 1 ? 1 : 0; i < s.points.size(); ++i) {
            const auto [x0, y0] = s.points[i == 0 ? 0 : i - 1];
            const auto [x1, y1] = s.points[i];
            // Every pixel within width / 2 of the segment lies in its box grown by that much.
            const int reach = s.width / 2 + 1;
            // Width 9 has radius 4.5 but 9 / 2 gives 4, so the added 1 makes the reach 5 and no
            // edge pixel is missed. The box is also cut to the window.
            const int top = std::max(0, std::min(y0, y1) - reach);
            const int bottom = std::min(kWindowHeight - 1, std::max(y0, y1) + reach);
            const int left = std::max(0, std::min(x0, x1) - reach);
            const int right = std::min(kWindowWidth - 1, std::max(x0, x1) + reach);
            for (int y = top; y <= bottom; ++y) {
                for (int x = left; x <= right; ++x) {
                    if (RefInThickLine(x, y, x0, y0, x1, y1, s.width)) {
                        canvas.screen.PutPixel(x, y, c);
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
        // Text may run past the window's edges; those pixels are dropped.
        if (x >= 0 && x < kWindowWidth && y >= 0 && y < kWindowHeight) {
            canvas.screen.PutPixel(x, y, Colour(colour));
        }
    });
    return canvas.Picture();
}

}  // namespace harness::sketch
