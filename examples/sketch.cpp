// Sketch: draw with the mouse. Built on the installed trisel kit, it uses the kit's input: held
// and pressed buttons, the wheel, typed characters and a pressed key.
//
// What it does, exactly (tests/e2e/test_sketch.cpp checks it on a virtual X display):
// - The window is titled "Trisel sketch" and is 640 x 480. The picture is a list of strokes, each
//   with a colour, a width and one or more points, drawn on black.
// - The palette, index 0 to 7: white, red (255, 0, 0), green (0, 255, 0), blue (0, 0, 255),
//   yellow (255, 255, 0), cyan (0, 255, 255), magenta (255, 0, 255), orange (255, 128, 0). The
//   current colour starts at index 0 (white), the current width at 1.
// - Each frame: take the input of the last sys.Update() (below), redraw the whole picture,
//   present, wait 20 ms, sys.Update(). A quit request (the window closed) or Escape pressed ends
//   the program there, with status 0 and nothing printed.
// - Input, in this order:
//   1. Every typed character is read (sys.ReadChar); a digit 1 to 9 makes that the current width
//      in pixels; other characters, 0 included, do nothing.
//   2. The wheel: the current colour index moves by wheelY, wrapping around the 8 colours: a
//      notch away from the user goes to the next colour, toward the user to the one before.
//   3. Backspace pressed: the stroke being drawn, if any, ends; the last stroke is removed.
//   4. The right button pressed: the stroke being drawn, if any, ends; every stroke is removed.
//   5. The left button: pressed, a new stroke begins (ending one still being drawn) at P with the
//      current colour and width. Otherwise, while a stroke is being drawn, P is added to it when
//      it differs from the stroke's last point. Then, once the left button is no longer held,
//      the stroke ends. A click within one frame makes a stroke of one point.
//   P is the pointer (mouseX, mouseY), each coordinate clamped into 4 ... 635 and 4 ... 475 so
//   that the widest stroke stays inside the window; it is read once a frame, so a stroke follows
//   the pointer from frame to frame in straight segments.
// - Drawing: the buffer is cleared to opaque black; the strokes are drawn oldest first, a later one
//   covering an earlier one. A stroke of width w is a square brush of w x w pixels, offsets o from
//   -((w - 1) / 2) to w / 2 in x and y (integer division): for every offset (ox, oy), each point
//   p is set (PutPixel(p + o)) and each segment between consecutive points is CScreen::Line from
//   p + o to q + o, all in the stroke's colour. Last, the swatch: pixels (0, 0) to (9, 9) in the
//   current colour, over everything.
// - At most 256 strokes and 16,384 points in all: when the points are used up a stroke stops
//   growing, and when either is used up a left press begins no stroke.
#include <SDL.h>  // may rename main for SDL's entry convention

#include <gfx/CScreen.h>
#include <system/CSystem.h>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kMargin = 4;  // half the widest brush
constexpr int kColours = 8;
constexpr int kMaxStrokes = 256;
constexpr int kMaxPoints = 16384;
constexpr int kSwatch = 10;
constexpr Uint32 kFrameWaitMs = 20;

const CColor kPalette[kColours] = {
    CColor(255, 255, 255, 255), CColor(255, 0, 0, 255),   CColor(0, 255, 0, 255),
    CColor(0, 0, 255, 255),     CColor(255, 255, 0, 255), CColor(0, 255, 255, 255),
    CColor(255, 0, 255, 255),   CColor(255, 128, 0, 255),
};

struct Point {
    int x, y;
};

struct Stroke {
    int first;  // index of its first point in `points`
    int count;
    CColor colour;
    int width;
};

Point points[kMaxPoints];
Stroke strokes[kMaxStrokes];
int pointCount = 0;
int strokeCount = 0;
bool drawing = false;  // the last stroke is still being drawn
int colour = 0;
int width = 1;

int Clamp(int v, int low, int high) {
    return v < low ? low : v > high ? high : v;
}

Point Pointer() {
    return {Clamp(sys.mouseX, kMargin, kWidth - 1 - kMargin),
            Clamp(sys.mouseY, kMargin, kHeight - 1 - kMargin)};
}

void RemoveLastStroke() {
    if (strokeCount > 0) {
        --strokeCount;
        pointCount = strokes[strokeCount].first;
    }
}

void BeginStroke(Point p) {
    if (strokeCount == kMaxStrokes || pointCount == kMaxPoints) {
        return;
    }
    points[pointCount] = p;
    strokes[strokeCount++] = {pointCount++, 1, kPalette[colour], width};
    drawing = true;
}

void ExtendStroke(Point p) {
    Stroke& s = strokes[strokeCount - 1];
    const Point last = points[s.first + s.count - 1];
    if ((p.x != last.x || p.y != last.y) && pointCount < kMaxPoints) {
        points[pointCount++] = p;
        ++s.count;
    }
}

// Steps 1 to 5 of the header comment.
void TakeInput() {
    for (char32_t c = sys.ReadChar(); c != 0; c = sys.ReadChar()) {
        if (c >= U'1' && c <= U'9') {
            width = static_cast<int>(c - U'0');
        }
    }
    colour = ((colour + sys.wheelY % kColours) % kColours + kColours) % kColours;
    if (sys.KeyPressed(SDL_SCANCODE_BACKSPACE)) {
        drawing = false;
        RemoveLastStroke();
    }
    if (sys.ButtonPressed(SDL_BUTTON_RIGHT)) {
        drawing = false;
        strokeCount = 0;
        pointCount = 0;
    }
    if (sys.ButtonPressed(SDL_BUTTON_LEFT)) {
        drawing = false;
        BeginStroke(Pointer());
    } else if (drawing) {
        ExtendStroke(Pointer());
    }
    if (!sys.ButtonHeld(SDL_BUTTON_LEFT)) {
        drawing = false;
    }
}

void DrawStroke(const Stroke& s) {
    const int low = -((s.width - 1) / 2);
    const int high = s.width / 2;
    const Point* p = points + s.first;
    for (int oy = low; oy <= high; ++oy) {
        for (int ox = low; ox <= high; ++ox) {
            screen.PutPixel(p[0].x + ox, p[0].y + oy, s.colour);
            for (int i = 1; i < s.count; ++i) {
                screen.Line(p[i - 1].x + ox, p[i - 1].y + oy, p[i].x + ox, p[i].y + oy, s.colour);
            }
        }
    }
}

void Draw() {
    screen.Clear(CColor(0, 0, 0, 255));
    for (int i = 0; i < strokeCount; ++i) {
        DrawStroke(strokes[i]);
    }
    for (int y = 0; y < kSwatch; ++y) {
        for (int x = 0; x < kSwatch; ++x) {
            screen.PutPixel(x, y, kPalette[colour]);
        }
    }
}

}  // namespace

int main(int /*argc*/, char* /*argv*/[]) {
    screen.Open("Trisel sketch", kWidth, kHeight);
    screen.CreateBuffer();
    for (;;) {
        if (sys.QuitRequested() || sys.KeyPressed(SDL_SCANCODE_ESCAPE)) {
            break;
        }
        TakeInput();
        Draw();
        screen.Present();
        sys.Delay(kFrameWaitMs);
        sys.Update();
    }
    screen.Close();
    return 0;
}
