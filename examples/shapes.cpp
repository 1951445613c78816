// Shapes: one still picture made with the first set of the kit's CCanvas operations, to copy from.
// Built on the installed trisel kit.
//
// The window is titled "Trisel shapes" and is 640 x 480. It shows, on a dark sky of faint
// diagonal lines that run off the screen's edges, scattered with stars (Put):
// - six panels, each a translucent face (FillRect with the Alpha blend) in a frame (Rect), with
//   what is drawn on it clipped to its inside (SetClip ... ResetClip):
//   1. lines fanning out from beyond the panel's corner, on a face that Clear lays over the clip;
//   2. bars (FillRect), each outlined (Rect), on an axis (Line);
//   3. a target (FillCircle) in rings (Circle), the outer rings cut by the clip;
//   4. a triangle cut into triangles three times over (FillTriangle) in an outline (Triangle);
//   5. three translucent discs blended over each other (Alpha), and three added (Add): where
//      those overlap, red, green and blue make yellow, cyan, magenta and white;
//   6. a 16 x 16 rocket drawn into a CImage, blitted as it is (its black square and all), with
//      its black keyed out, mirrored left to right and top to bottom, three times as large,
//      tinted, translucent, its front half alone, and at its own size;
// - a sun cut off by the bottom edge in a glow added around it, and rockets flying past, the
//   first and the last partly off the screen;
// - labels in the kit's font (Print), in (200, 210, 235) unless said otherwise, each a cell's
//   top-left corner given from its panel's top-left corner (x, y):
//   - above each panel, at (x, y - 15) on the sky: "Clear, Line", "FillRect, Rect, Line",
//     "FillCircle, Circle", "FillTriangle, Triangle", "FillCircle: Alpha, Add" and
//     "Blit ракеты" (Cyrillic: rockets);
//   - in panel 5, under its groups, centred on them (left edge = centre - TextWidth / 2, the
//     centres x + 46 and x + 138), at y + 136: "Alpha" and "Add";
//   - in panel 6, beside its rockets: "as is", "keyed", "flipX", "flipY" at y + 47 and x + 12,
//     x + 56, x + 100, x + 144; "x3" at (x + 62, y + 80); "tint" at (x + 76, y + 104); "alpha"
//     at (x + 128, y + 104); "half" at (x + 40, y + 122); "x1, flipped" at (x + 60, y + 157);
//     these are clipped to the panel's inside like the rest of its drawing;
//   - on the sun, after its disc and before its rockets: "Ήλιος" (Greek: sun) at scale 2, its
//     left edge 320 - TextWidth / 2 and its top at 450, in (110, 40, 0) at alpha 170 through the
//     Alpha blend.
// It redraws the picture every frame (a frame every 20 ms or so) and ends with status 0 once the
// window is closed. tests/e2e/test_shapes.cpp, and the browser check of scripts/web.sh, hold the
// picture to an independent model of it, pixel by pixel.
#include <SDL.h>  // may rename main for SDL's entry convention

#include <draw/CCanvas.h>
#include <image/CImage.h>
#include <screen/CScreen.h>
#include <system/CSystem.h>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr Uint32 kFrameWaitMs = 20;

// Three columns and two rows of panels.
constexpr int kPanelW = 184;
constexpr int kPanelH = 180;
constexpr int kColumnX[3] = {28, 228, 428};
constexpr int kRowY[2] = {24, 220};

constexpr int kRocketSize = 16;
const CColor kKey = CColor::Black;  // the rocket's background, left out by keyed blits

const CColor kSky(10, 12, 24);
const CColor kHatch(24, 28, 52);
const CColor kVeil(255, 255, 255, 20);
const CColor kFrame(92, 104, 140);
const CColor kLabel(200, 210, 235);

// What each panel shows, written above it.
const char* const kTitles[6] = {
    "Clear, Line",
    "FillRect, Rect, Line",
    "FillCircle, Circle",
    "FillTriangle, Triangle",
    "FillCircle: Alpha, Add",
    "Blit ракеты",
};

CImage MakeRocket() {
    CImage rocket(kRocketSize, kRocketSize);
    CCanvas c = rocket.Canvas();
    c.Clear(kKey);
    c.FillTriangle(2, 1, 8, 6, 2, 6, CColor(220, 50, 50));      // upper fin
    c.FillTriangle(2, 10, 6, 10, 2, 13, CColor(220, 50, 50));   // lower fin, smaller
    c.FillRect(3, 6, 9, 4, CColor(210, 214, 226));              // body
    c.FillTriangle(12, 6, 15, 8, 12, 10, CColor(240, 90, 70));  // nose
    c.FillCircle(9, 7, 1, CColor(70, 170, 255));                // window
    c.Line(0, 7, 2, 7, CColor(255, 220, 80));                   // flame
    c.Line(0, 8, 2, 8, CColor(255, 140, 40));
    return rocket;
}

// The next number from a small generator, 0 ... 65535: the stars fall in the same places every
// frame and on every machine.
unsigned Next(unsigned& seed) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0xFFFFu;
}

void DrawSky(CCanvas& c) {
    c.Clear(kSky);
    for (int x = 0; x <= kWidth + 320; x += 40) {
        c.Line(x, -10, x - 320, kHeight + 10, kHatch);
    }
    unsigned seed = 2024;
    for (int i = 0; i < 120; ++i) {
        const int x = static_cast<int>(Next(seed) % kWidth);
        const int y = static_cast<int>(Next(seed) % kHeight);
        const auto v = static_cast<Uint8>(96 + Next(seed) % 160);
        c.Put(x, y, CColor(v, v, v));
    }
}

// The face and frame of the panel at (x, y); drawing is then limited to its inside.
void BeginPanel(CCanvas& c, int x, int y, const char* title) {
    c.Print(x, y - 15, title, kLabel);
    c.blend = CBlend::Alpha;
    c.FillRect(x, y, kPanelW, kPanelH, kVeil);
    c.blend = CBlend::Copy;
    c.Rect(x, y, kPanelW, kPanelH, kFrame);
    c.SetClip(x + 1, y + 1, kPanelW - 2, kPanelH - 2);
}

void DrawFan(CCanvas& c, int x, int y) {
    c.Clear(CColor(4, 6, 14));  // the clip only
    const int fromX = x - 20;
    const int fromY = y + kPanelH + 20;
    for (int i = 0; i < 16; ++i) {
        const auto t = static_cast<Uint8>(i * 17);
        const CColor colour(t, static_cast<Uint8>(255 - t), 255);  // cyan to magenta
        if (i < 8) {
            c.Line(fromX, fromY, x + 24 * i, y - 60, colour);
        } else {
            c.Line(fromX, fromY, x + kPanelW + 60, y - 60 + 30 * (i - 8), colour);
        }
    }
}

void DrawBars(CCanvas& c, int x, int y) {
    const int heights[7] = {40, 72, 110, 86, 134, 60, 98};
    const int base = y + 156;
    for (int i = 0; i < 7; ++i) {
        const int left = x + 16 + 22 * i;
        c.FillRect(left, base - heights[i], 16, heights[i], CColor(40, 110, 190));
        c.Rect(left, base - heights[i], 16, heights[i], CColor(130, 196, 255));
    }
    c.Line(x + 8, base, x + kPanelW - 9, base, CColor(230, 230, 240));
}

void DrawTarget(CCanvas& c, int x, int y) {
    const int cx = x + kPanelW / 2;
    const int cy = y + kPanelH / 2;
    for (int r = 70, k = 0; r > 0; r -= 14, ++k) {
        c.FillCircle(cx, cy, r, k % 2 == 0 ? CColor(232, 182, 60) : CColor(30, 120, 120));
    }
    for (int r = 80; r <= 130; r += 10) {
        c.Circle(cx, cy, r, CColor(232, 182, 60));
    }
}

// The triangle (x0, y0), (x1, y1), (x2, y2) cut into three half-size ones at its sides' middles,
// `depth` times over; yellow at the top to red at the bottom.
void DrawCut(CCanvas& c, int x0, int y0, int x1, int y1, int x2, int y2, int depth, int top) {
    if (depth == 0) {
        const auto g = static_cast<Uint8>(230 - (y1 - top));
        c.FillTriangle(x0, y0, x1, y1, x2, y2, CColor(250, g, 60));
        return;
    }
    const int ax = (x0 + x1) / 2, ay = (y0 + y1) / 2;
    const int bx = (x1 + x2) / 2, by = (y1 + y2) / 2;
    const int cx = (x2 + x0) / 2, cy = (y2 + y0) / 2;
    DrawCut(c, x0, y0, ax, ay, cx, cy, depth - 1, top);
    DrawCut(c, ax, ay, x1, y1, bx, by, depth - 1, top);
    DrawCut(c, cx, cy, bx, by, x2, y2, depth - 1, top);
}

void DrawTriangles(CCanvas& c, int x, int y) {
    DrawCut(c, x + 92, y + 16, x + 12, y + 160, x + 172, y + 160, 3, y + 16);
    c.Triangle(x + 92, y + 10, x + 6, y + 164, x + 178, y + 164, CColor(240, 240, 250));
}

void DrawDiscs(CCanvas& c, int x, int y) {
    const CColor colours[3] = {CColor(255, 60, 60, 150), CColor(60, 255, 60, 150),
                               CColor(60, 60, 255, 150)};
    const int dx[3] = {-16, 16, 0};
    const int dy[3] = {-12, -12, 16};
    const CBlend blends[2] = {CBlend::Alpha, CBlend::Add};
    for (int group = 0; group < 2; ++group) {
        c.blend = blends[group];
        for (int k = 0; k < 3; ++k) {
            c.FillCircle(x + 46 + 92 * group + dx[k], y + 88 + dy[k], 26, colours[k]);
        }
    }
    c.blend = CBlend::Copy;
    const char* const labels[2] = {"Alpha", "Add"};
    for (int group = 0; group < 2; ++group) {
        const int centre = x + 46 + 92 * group;
        c.Print(centre - CCanvas::TextWidth(labels[group]) / 2, y + 136, labels[group], kLabel);
    }
}

void DrawRockets(CCanvas& c, int x, int y, const CImage& rocket) {
    CBlitOptions o;
    o.scale = 2;
    c.Blit(rocket, x + 12, y + 14, o);  // as it is
    o.keyed = true;
    o.key = kKey;
    c.Blit(rocket, x + 56, y + 14, o);
    o.flipX = true;
    c.Blit(rocket, x + 100, y + 14, o);
    o.flipX = false;
    o.flipY = true;
    c.Blit(rocket, x + 144, y + 14, o);
    o.flipY = false;

    o.scale = 3;
    c.Blit(rocket, x + 12, y + 62, o);
    o.scale = 2;
    o.tint = CColor(255, 150, 60);
    c.Blit(rocket, x + 76, y + 70, o);
    o.tint = CColor(150, 220, 255, 110);  // the alpha makes it translucent, through Alpha
    c.blend = CBlend::Alpha;
    c.Blit(rocket, x + 128, y + 70, o);
    c.blend = CBlend::Copy;
    o.tint = CColor::White;

    o.scale = 3;
    o.srcX = kRocketSize / 2;  // the front half
    c.Blit(rocket, x + 12, y + 122, o);
    o.srcX = 0;
    o.scale = 1;
    for (int i = 0; i < 4; ++i) {
        o.flipX = i % 2 == 1;
        o.flipY = i >= 2;
        c.Blit(rocket, x + 60 + 28 * i, y + 138, o);
    }

    c.Print(x + 12, y + 47, "as is", kLabel);
    c.Print(x + 56, y + 47, "keyed", kLabel);
    c.Print(x + 100, y + 47, "flipX", kLabel);
    c.Print(x + 144, y + 47, "flipY", kLabel);
    c.Print(x + 62, y + 80, "x3", kLabel);
    c.Print(x + 76, y + 104, "tint", kLabel);
    c.Print(x + 128, y + 104, "alpha", kLabel);
    c.Print(x + 40, y + 122, "half", kLabel);
    c.Print(x + 60, y + 157, "x1, flipped", kLabel);
}

void DrawSun(CCanvas& c, const CImage& rocket) {
    c.blend = CBlend::Add;
    for (int r = 136; r > 100; r -= 12) {
        c.FillCircle(kWidth / 2, 540, r, CColor(255, 110, 40, 40));
    }
    c.blend = CBlend::Copy;
    c.FillCircle(kWidth / 2, 540, 100, CColor(250, 160, 70));
    const char* const name = "Ήλιος";
    c.blend = CBlend::Alpha;
    c.Print(kWidth / 2 - CCanvas::TextWidth(name, 2) / 2, 450, name, CColor(110, 40, 0, 170), 2);
    c.blend = CBlend::Copy;
    CBlitOptions o;
    o.scale = 2;
    o.keyed = true;
    o.key = kKey;
    for (const int x : {-14, 110, 476, 622}) {
        c.Blit(rocket, x, 432, o);
    }
}

void Draw(CCanvas& c, const CImage& rocket) {
    DrawSky(c);
    for (int panel = 0; panel < 6; ++panel) {
        const int x = kColumnX[panel % 3];
        const int y = kRowY[panel / 3];
        BeginPanel(c, x, y, kTitles[panel]);
        switch (panel) {
            case 0:
                DrawFan(c, x, y);
                break;
            case 1:
                DrawBars(c, x, y);
                break;
            case 2:
                DrawTarget(c, x, y);
                break;
            case 3:
                DrawTriangles(c, x, y);
                break;
            case 4:
                DrawDiscs(c, x, y);
                break;
            default:
                DrawRockets(c, x, y, rocket);
                break;
        }
        c.ResetClip();
    }
    DrawSun(c, rocket);
}

}  // namespace

int main(int /*argc*/, char* /*argv*/[]) {
    screen.Open("Trisel shapes", kWidth, kHeight);
    screen.CreateBuffer();
    const CImage rocket = MakeRocket();
    for (;;) {
        while (sys.Poll()) {
        }
        if (sys.QuitRequested()) {
            break;
        }
        CCanvas canvas = screen.Canvas();
        Draw(canvas, rocket);
        screen.Present();
        sys.Delay(kFrameWaitMs);
    }
    screen.Close();
    return 0;
}
