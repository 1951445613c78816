/*
 * Repaints the example's window in software with the plain reference rules and returns it as RGB
 * values, along with whether each pixel ended opaque. Picture drives everything: it builds the
 * rocket image, paints the sky, then frames, clips and fills six panels, and finishes with the
 * sun. The scenes share one RefCanvas and pass state through its clip and blend, so a scene that
 * changes the blend sets it back to Copy before it returns. Order matters, since later drawing
 * covers or mixes with what is already there.
 */
#include "harness/Shapes.h"

#include <algorithm>
#include <string>

#include "draw/CCanvas.h"
#include "draw/CColor.h"
#include "harness/GlyphText.h"
#include "harness/ReferenceShapes.h"
#include "image/CImage.h"

// The drawing of examples/shapes.cpp, step for step in the same order, on a RefCanvas.
namespace harness::shapes {

namespace {

// The casts keep the low 8 bits alone, so 256 would turn into 0; callers keep every channel within
// 0 ... 255.
CColor Opaque(int r, int g, int b) {
    return CColor(static_cast<Uint8>(r), static_cast<Uint8>(g), static_cast<Uint8>(b), 255);
}

// CCanvas::SetClip's rule: the rectangle's part inside the canvas; nothing when w or h <= 0.
void SetClip(RefCanvas& c, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) {
        c.clipX0 = c.clipY0 = c.clipX1 = c.clipY1 = 0;
        return;
    }
    // A rectangle wholly outside leaves the end at or before the start, which also draws nothing:
    // on a canvas 100 wide, x = 120 and w = 10 give the columns 120 ... 100.
    c.clipX0 = std::max(x, 0);
    c.clipY0 = std::max(y, 0);
    c.clipX1 = std::min(x + w, c.width);
    c.clipY1 = std::min(y + h, c.height);
}

void ResetClip(RefCanvas& c) {
    SetClip(c, 0, 0, c.width, c.height);
}

// CCanvas::Clear: every pixel of the clip, whatever the blend.
void Clear(RefCanvas& c, CColor colour) {
    // Writes through At, which checks no bounds, so the clip must lie inside the canvas; SetClip's
    // max and min see to that.
    for (int y = c.clipY0; y < c.clipY1; ++y) {
        for (int x = c.clipX0; x < c.clipX1; ++x) {
            c.At(x, y) = colour;
        }
    }
}

// Text through the clip and the blend, each set pixel of a glyph one Plot.
void Text(RefCanvas& c, int x, int y, const std::string& text, CColor colour, int scale = 1) {
    GlyphText(x, y, text, scale, [&](int px, int py) { c.Plot(px, py, colour); });
}

void Label(RefCanvas& c, int x, int y, const std::string& text) {
    Text(c, x, y, text, CColor(kLabel));
}

CImage Rocket() {
    // The canvas starts out filled with the key colour, so whatever no shape touches stays kKey
    // and a keyed blit leaves it out.
    RefCanvas c(kRocketSize, kRocketSize, CColor(kKey));
    const CColor red = Opaque(220, 50, 50);
    c.FillTriangle(2, 1, 8, 6, 2, 6, red);
    c.FillTriangle(2, 10, 6, 10, 2, 13, red);
    c.FillRect(3, 6, 9, 4, Opaque(210, 214, 226));
    c.FillTriangle(12, 6, 15, 8, 12, 10, Opaque(240, 90, 70));
    // Radius 1 gives a full 3 x 3 block, because the circle rule accepts dx^2 + dy^2 <= r^2 + r =
    // 2, corners included.
    c.FillCircle(9, 7, 1, Opaque(70, 170, 255));
    c.Line(0, 7, 2, 7, Opaque(255, 220, 80));
    c.Line(0, 8, 2, 8, Opaque(255, 140, 40));
    CImage rocket(kRocketSize, kRocketSize);
    for (int y = 0; y < kRocketSize; ++y) {
        for (int x = 0; x < kRocketSize; ++x) {
            rocket.PutPixel(x, y, c.At(x, y));
        }
    }
    return rocket;
}

void Sky(RefCanvas& c) {
    Clear(c, CColor(kSky));
    // Each line leans 320 pixels to the left on its way down, so the starts run 320 past the right
    // edge; otherwise the lower right corner would stay bare.
    for (int x = 0; x <= kWindowWidth + 320; x += 40) {
        c.Line(x, -10, x - 320, kWindowHeight + 10, CColor(kHatch));
    }
    // The state wraps modulo 2^32 and its upper 16 bits are the draw, 0 ... 65535, so the
    // remainders below are never negative.
    std::uint32_t state = kStarSeed;
    const auto draw = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<int>(state >> 16);
    };
    for (int i = 0; i < kStars; ++i) {
        // Three draws per star, in the order x, y, brightness; swapping or adding one moves every
        // star after it. The brightness is 96 ... 255.
        const int x = draw() % kWindowWidth;
        const int y = draw() % kWindowHeight;
        const int v = 96 + draw() % 160;
        c.Plot(x, y, Opaque(v, v, v));
    }
}

void Fan(RefCanvas& c, int x, int y) {
    Clear(c, Opaque(4, 6, 14));
    // Sixteen rays from one point below and left of the panel: the first eight end along a row
    // above it, the rest down a column to its right (y - 60 ... y + 150). The ends lie outside on
    // purpose and the clip trims them. 17 * 15 = 255 keeps the colours in range.
    for (int i = 0; i < 16; ++i) {
        const CColor colour = Opaque(17 * i, 255 - 17 * i, 255);
        const int toX = i < 8 ? x + 24 * i : x + kPanelW + 60;
        const int toY = i < 8 ? y - 60 : y - 60 + 30 * (i - 8);
        c.Line(x - 20, y + kPanelH + 20, toX, toY, colour);
    }
}

void Bars(RefCanvas& c, int x, int y) {
    const int heights[7] = {40, 72, 110, 86, 134, 60, 98};
    // The row just under the bars: a bar of height 40 fills rows base - 40 ... base - 1, so the
    // line at base touches it without covering it.
    const int base = y + 156;
    for (int i = 0; i < 7; ++i) {
        const int left = x + 16 + 22 * i;
        c.FillRect(left, base - heights[i], 16, heights[i], Opaque(40, 110, 190));
        c.Rect(left, base - heights[i], 16, heights[i], Opaque(130, 196, 255));
    }
    c.Line(x + 8, base, x + kPanelW - 9, base, Opaque(230, 230, 240));
}

void Target(RefCanvas& c, int x, int y) {
    const int cx = x + kPanelW / 2;
    const int cy = y + kPanelH / 2;
    const CColor gold = Opaque(232, 182, 60);
    const CColor teal = Opaque(30, 120, 120);
    const int filled[5] = {70, 56, 42, 28, 14};
    // Largest first, since each disc overwrites the middle of the one before and leaves a ring of
    // it.
    for (int k = 0; k < 5; ++k) {
        c.FillCircle(cx, cy, filled[k], k % 2 == 0 ? gold : teal);
    }
    for (const int r : {80, 90, 100, 110, 120, 130}) {
        c.Circle(cx, cy, r, gold);
    }
}

// Splits the triangle at the midpoints of its sides and recurses into the three corner parts,
// leaving the middle one undrawn; depth 3 gives 27 small triangles.
void Cut(RefCanvas& c, int x0, int y0, int x1, int y1, int x2, int y2, int depth, int top) {
    if (depth == 0) {
        // y1 is the small triangle's base row. From Triangles it lies 18 ... 144 below top, so
        // green runs from 212 down to 86.
        c.FillTriangle(x0, y0, x1, y1, x2, y2, Opaque(250, 230 - (y1 - top), 60));
        return;
    }
    const int ax = (x0 + x1) / 2, ay = (y0 + y1) / 2;
    const int bx = (x1 + x2) / 2, by = (y1 + y2) / 2;
    const int cx = (x2 + x0) / 2, cy = (y2 + y0) / 2;
    Cut(c, x0, y0, ax, ay, cx, cy, depth - 1, top);
    Cut(c, ax, ay, x1, y1, bx, by, depth - 1, top);
    Cut(c, cx, cy, bx, by, x2, y2, depth - 1, top);
}

void Triangles(RefCanvas& c, int x, int y) {
    Cut(c, x + 92, y + 16, x + 12, y + 160, x + 172, y + 160, 3, y + 16);
    c.Triangle(x + 92, y + 10, x + 6, y + 164, x + 178, y + 164, Opaque(240, 240, 250));
}

void Discs(RefCanvas& c, int x, int y) {
    const CColor colours[3] = {CColor(255, 60, 60, 150), CColor(60, 255, 60, 150),
                               CColor(60, 60, 255, 150)};
    const int dx[3] = {-16, 16, 0};
    const int dy[3] = {-12, -12, 16};
    const CBlend blends[2] = {CBlend::Alpha, CBlend::Add};
    // The same three discs under each blend. Where all three overlap, Add raises each channel by
    // 150 + 35 + 35 = 220, capped at 255, in any order; under Alpha the last disc drawn weighs
    // most.
    for (int group = 0; group < 2; ++group) {
        c.blend = blends[group];
        for (int k = 0; k < 3; ++k) {
            c.FillCircle(x + 46 + 92 * group + dx[k], y + 88 + dy[k], 26, colours[k]);
        }
    }
    c.blend = CBlend::Copy;
    Label(c, x + 46 - GlyphTextWidth("Alpha", 1) / 2, y + 136, "Alpha");
    Label(c, x + 138 - GlyphTextWidth("Add", 1) / 2, y + 136, "Add");
}

// The rocket's blits, each with every option written out.
void Rockets(RefCanvas& c, int x, int y, const CImage& rocket) {
    const CColor white(255, 255, 255, 255);
    const CColor orange(255, 150, 60, 255);
    const CColor ghost(150, 220, 255, 110);
    struct Blit {
        int x, y;
        int srcX, scale;
        bool flipX, flipY, keyed;
        CColor tint;
        CBlend blend;
    };
    // clang-format off
    const Blit blits[] = {
        {12, 14, 0, 2, false, false, false, white, CBlend::Copy},  // as it is
        {56, 14, 0, 2, false, false, true, white, CBlend::Copy},
        {100, 14, 0, 2, true, false, true, white, CBlend::Copy},
        {144, 14, 0, 2, false, true, true, white, CBlend::Copy},
        {12, 62, 0, 3, false, false, true, white, CBlend::Copy},
        {76, 70, 0, 2, false, false, true, orange, CBlend::Copy},
        {128, 70, 0, 2, false, false, true, ghost, CBlend::Alpha},
        {12, 122, kRocketSize / 2, 3, false, false, true, white, CBlend::Copy},
        {60, 138, 0, 1, false, false, true, white, CBlend::Copy},
        {88, 138, 0, 1, true, false, true, white, CBlend::Copy},
        {116, 138, 0, 1, false, true, true, white, CBlend::Copy},
        {144, 138, 0, 1, true, true, true, white, CBlend::Copy},
    };
    // clang-format on
    for (const Blit& b : blits) {
        // Fresh options for each blit, so nothing carries over from the previous row. The key is
        // compared before the tint is applied, so a tinted rocket still loses its background. The
        // tint multiplies: a red of 210 under the ghost's 150 becomes 124, and an opaque pixel
        // takes alpha 110, which the Alpha blend then uses.
        CBlitOptions o;
        o.srcX = b.srcX;
        o.scale = b.scale;
        o.flipX = b.flipX;
        o.flipY = b.flipY;
        o.keyed = b.keyed;
        o.key = CColor(kKey);
        o.tint = b.tint;
        c.blend = b.blend;
        c.Blit(rocket, x + b.x, y + b.y, o);
    }
    c.blend = CBlend::Copy;

    struct Place {
        int x, y;
        const char* text;
    };
    const Place labels[] = {
        {12, 47, "as is"},   {56, 47, "keyed"}, {100, 47, "flipX"},
        {144, 47, "flipY"},  {62, 80, "x3"},    {76, 104, "tint"},
        {128, 104, "alpha"}, {40, 122, "half"}, {60, 157, "x1, flipped"},
    };
    for (const Place& l : labels) {
        Label(c, x + l.x, y + l.y, l.text);
    }
}

void Sun(RefCanvas& c, const CImage& rocket) {
    c.blend = CBlend::Add;
    // Nested discs, so the glow builds up inwards: each adds 40 to red, once in the outer ring and
    // three times inside radius 112.
    for (const int r : {136, 124, 112}) {
        c.FillCircle(kSunX, kSunY, r, CColor(255, 110, 40, 40));
    }
    c.blend = CBlend::Copy;
    c.FillCircle(kSunX, kSunY, kSunR, Opaque(250, 160, 70));
    c.blend = CBlend::Alpha;
    Text(c, kSunX - GlyphTextWidth(kSunName, 2) / 2, 450, kSunName, CColor(110, 40, 0, 170), 2);
    c.blend = CBlend::Copy;
    CBlitOptions o;
    o.scale = 2;
    o.keyed = true;
    o.key = CColor(kKey);
    // The first rocket starts at -14, so its 14 leftmost columns fall off the canvas and Plot
    // drops them.
    for (const int x : {-14, 110, 476, 622}) {
        c.Blit(rocket, x, 432, o);
    }
}

}  // namespace

Image Picture(bool* opaque) {
    RefCanvas c(kWindowWidth, kWindowHeight, CColor(kSky));
    const CImage rocket = Rocket();
    Sky(c);
    for (int panel = 0; panel < 6; ++panel) {
        const int x = kColumnX[panel % 3];
        const int y = kRowY[panel / 3];
        // The title lies above the panel, so it needs the whole canvas as clip; hence the
        // ResetClip at the end of each round.
        Label(c, x, y - 15, kTitles[panel]);
        c.blend = CBlend::Alpha;
        c.FillRect(x, y, kPanelW, kPanelH, CColor(kVeil));
        c.blend = CBlend::Copy;
        c.Rect(x, y, kPanelW, kPanelH, CColor(kFrame));
        // One pixel inside the frame, so that no scene, not even Fan's Clear, can overwrite the
        // frame or the sky around it.
        SetClip(c, x + 1, y + 1, kPanelW - 2, kPanelH - 2);
        switch (panel) {
            case 0:
                Fan(c, x, y);
                break;
            case 1:
                Bars(c, x, y);
                break;
            case 2:
                Target(c, x, y);
                break;
            case 3:
                Triangles(c, x, y);
                break;
            case 4:
                Discs(c, x, y);
                break;
            default:
                Rockets(c, x, y, rocket);
                break;
        }
        ResetClip(c);
    }
    Sun(c, rocket);

    Image image{kWindowWidth, kWindowHeight, {}};
    image.rgb.reserve(c.pixels.size());
    bool allOpaque = true;
    for (const CColor& p : c.pixels) {
        image.rgb.push_back(p.Argb() & 0xFFFFFFu);
        // Alpha blending over an opaque pixel keeps it at 255, so this turns false only if
        // something wrote a lower alpha, as Copy does with a translucent colour.
        allOpaque = allOpaque && p.a == 255;
    }
    if (opaque != nullptr) {
        *opaque = allOpaque;
    }
    return image;
}

}  // namespace harness::shapes
