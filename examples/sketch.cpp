// Sketch: draw with the mouse. Built on the installed trisel kit, it uses the kit's input: held
// and pressed buttons, the wheel, typed characters and pressed keys; its text; its PNG save and
// load; the clipboard and files dropped on the window.
//
// What it does, exactly (tests/e2e/test_sketch.cpp checks it on a virtual X display):
// - The window is titled "Trisel sketch" and is 640 x 480. The picture is a list of strokes, each
//   with a colour, a width and one or more points, drawn on black.
// - The palette, index 0 to 7: white, red (255, 0, 0), green (0, 255, 0), blue (0, 0, 255),
//   yellow (255, 255, 0), cyan (0, 255, 255), magenta (255, 0, 255), orange (255, 128, 0). The
//   current colour starts at index 0 (white), the current width at 1.
// - Each frame: take the input of the last sys.Update() (below), redraw the whole picture, save
//   it if S was pressed (below), present, wait 20 ms, sys.Update(). A quit request (the window
//   closed) or Escape pressed ends the program there, with status 0 and nothing printed.
// - Input, in this order:
//   1. Every typed character is read (sys.ReadChar); a digit 1 to 9 makes that the current width
//      in pixels; other characters, 0 and s included, do nothing.
//   2. The wheel: the current colour index moves by wheelY, wrapping around the 8 colours: a
//      notch away from the user goes to the next colour, toward the user to the one before.
//   3. Backspace pressed: the stroke being drawn, if any, ends; the last stroke is removed.
//   4. The right button pressed: the stroke being drawn, if any, ends; every stroke is removed.
//   5. The left button: pressed, a new stroke begins (ending one still being drawn) at P with the
//      current colour and width. Otherwise, while a stroke is being drawn, P is added to it when
//      it differs from the stroke's last point. Then, once the left button is no longer held,
//      the stroke ends. A click within one frame makes a stroke of one point.
//   6. S pressed (the key, by its scancode): this frame's picture is saved once it is drawn.
//   A gamepad draws too, between steps 5 and 6 (TakePad below): its left stick moves a brush
//   point of its own and its A button draws there as the left button does at P.
//   7. C pressed: the picture's description goes to the clipboard (sys.SetClipboard):
//      "sketch 640x480, N strokes" with N the number of strokes ("1 stroke" for one).
//   8. V pressed: the clipboard's text (sys.Clipboard) becomes a label at P in the current
//      colour, its CR LF line breaks made LF, cut to its first 256 bytes at a character's start;
//      an empty clipboard makes none. At most 32 labels: a V then adds none. The right button
//      removes them all, with the strokes.
//   9. Files dropped on the window (sys.DroppedFiles): the last of them that CImage::Load reads
//      becomes the background; when none does, the background stays as it was.
//   P is the pointer (mouseX, mouseY), each coordinate clamped into 4 ... 635 and 4 ... 475 so
//   that the widest stroke stays inside the window; it is read once a frame, so a stroke follows
//   the pointer from frame to frame in straight segments.
// - Drawing: the buffer is cleared to opaque black, the background, if one was dropped, is blitted
//   over it at (0, 0) (CCanvas::Blit); the strokes are drawn oldest first, a later one
//   covering an earlier one. A stroke of width w is a round brush: CCanvas::ThickLine of
//   thickness w from each point to the next (the pixels whose centres lie within w / 2 of the
//   segment), and a stroke of one point ThickLine from that point to itself (a disc), all in the
//   stroke's colour. Then the labels, oldest first, each with
//   CCanvas::Print at its point in its colour at scale 1. Then the swatch: pixels (0, 0) to (9, 9)
//   in the current colour, over everything. Last, the status text, with CCanvas::Print at (14, 0)
//   in the current colour at scale 1, over everything: the colour's name as listed above, ", width
//   " and the width ("red, width 3"), and while a message shows, a newline and the message (its
//   line 13 pixels lower, at x = 14).
// - Saving: the frame's picture, drawn as above, becomes a CImage and is saved (CImage::Save) as
//   sketch.png in the working directory, replacing any file of that name; it is exactly what the
//   window shows in that frame. Then the message is "saved sketch.png", or when the save failed
//   "not saved: " and the reason Save gave; it shows from the next frame on. It goes (no message
//   shows) from the first frame after that whose input changes the strokes, the colour or the
//   width: a stroke begun, a point added, a stroke removed by Backspace or the right button, a
//   label added or removed, a background dropped, or a
//   colour or width different from before (a notch that wraps back, a width typed again, a
//   Backspace or right press with no stroke leave it). Another S saves again and replaces it.
// - The mouse cursor over the window is the brush: a square of the current width in the current
//   colour, its hot spot on the pixel offset (0, 0), at (w - 1) / 2 from its top-left corner
//   (CScreen::SetCursor). It is made at the start and again in a frame whose input changed the
//   colour or the width, never in the other frames.
// - At most 256 strokes and 16,384 points in all: when the points are used up a stroke stops
//   growing, and when either is used up a left press begins no stroke.
#include <SDL.h>  // may rename main for SDL's entry convention

#include <draw/CCanvas.h>
#include <image/CImage.h>
#include <screen/CScreen.h>
#include <system/CSystem.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kMargin = 4;  // half the widest brush
constexpr int kColours = 8;
constexpr int kMaxStrokes = 256;
constexpr int kMaxPoints = 16384;
constexpr int kSwatch = 10;
constexpr int kTextX = 14;  // the status text, beside the swatch
constexpr int kTextY = 0;
constexpr const char* kSaveFile = "sketch.png";
constexpr Uint32 kFrameWaitMs = 20;
constexpr int kMaxLabels = 32;
constexpr std::size_t kMaxLabelBytes = 256;

const CColor kPalette[kColours] = {
    CColor::White,  CColor::Red,  CColor::Green,   CColor::Blue,
    CColor::Yellow, CColor::Cyan, CColor::Magenta, CColor(255, 128, 0),
};
const char* const kNames[kColours] = {"white",  "red",  "green",   "blue",
                                      "yellow", "cyan", "magenta", "orange"};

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
bool saveWanted = false;  // S was pressed in this frame
std::string message;      // the status text's second line; "" when none shows

struct Label {
    int x, y;
    std::string text;
    CColor colour;
};
std::vector<Label> labels;
CImage background;  // 0 x 0 until a PNG is dropped

int Clamp(int v, int low, int high) {
    return v < low ? low : v > high ? high : v;
}

Point Pointer() {
    return {Clamp(sys.mouseX, kMargin, kWidth - 1 - kMargin),
            Clamp(sys.mouseY, kMargin, kHeight - 1 - kMargin)};
}

// Each of these says whether it changed the strokes.
bool RemoveLastStroke() {
    if (strokeCount == 0) {
        return false;
    }
    --strokeCount;
    pointCount = strokes[strokeCount].first;
    return true;
}

bool BeginStroke(Point p) {
    if (strokeCount == kMaxStrokes || pointCount == kMaxPoints) {
        return false;
    }
    points[pointCount] = p;
    strokes[strokeCount++] = {pointCount++, 1, kPalette[colour], width};
    drawing = true;
    return true;
}

bool ExtendStroke(Point p) {
    Stroke& s = strokes[strokeCount - 1];
    const Point last = points[s.first + s.count - 1];
    if ((p.x == last.x && p.y == last.y) || pointCount == kMaxPoints) {
        return false;
    }
    points[pointCount++] = p;
    ++s.count;
    return true;
}

// A gamepad (pad 0) draws too: its left stick, once past the dead zone, moves its own brush
// point up to 8 pixels a frame, and A draws as the left button does, at that point.
Point padPoint = {kWidth / 2, kHeight / 2};

bool TakePad() {
    const float x = sys.PadAxis(0, CPadAxis::LeftX);
    const float y = sys.PadAxis(0, CPadAxis::LeftY);
    if (x * x + y * y > CSystem::kPadDeadZone * CSystem::kPadDeadZone) {
        padPoint = {Clamp(padPoint.x + static_cast<int>(x * 8.0f), kMargin, kWidth - 1 - kMargin),
                    Clamp(padPoint.y + static_cast<int>(y * 8.0f), kMargin, kHeight - 1 - kMargin)};
    }
    if (sys.PadPressed(0, CPad::A)) {
        drawing = false;
        return BeginStroke(padPoint);
    }
    return drawing && sys.PadHeld(0, CPad::A) && ExtendStroke(padPoint);
}

// Steps 7 to 9 of the header comment. Gives whether the picture changed.
bool TakeClipboardAndDrops() {
    bool changed = false;
    if (sys.KeyPressed(SDL_SCANCODE_C)) {
        const std::string description =
            "sketch " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ", " +
            std::to_string(strokeCount) + (strokeCount == 1 ? " stroke" : " strokes");
        sys.SetClipboard(description.c_str());
    }
    if (sys.KeyPressed(SDL_SCANCODE_V) && static_cast<int>(labels.size()) < kMaxLabels) {
        std::string text;
        for (const char c : sys.Clipboard()) {
            if (c != '\r') {
                text += c;
            }
        }
        if (text.size() > kMaxLabelBytes) {
            std::size_t cut = kMaxLabelBytes;
            while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
                --cut;  // back to the start of the character cut through
            }
            text.resize(cut);
        }
        if (!text.empty()) {
            const Point p = Pointer();
            labels.push_back({p.x, p.y, text, kPalette[colour]});
            changed = true;
        }
    }
    for (const std::string& path : sys.DroppedFiles()) {
        CImage image = CImage::Load(path.c_str());
        if (image.Width() > 0) {
            background = std::move(image);
            changed = true;
        }
    }
    return changed;
}

// Steps 1 to 6 of the header comment. Gives whether the strokes, the colour or the width changed.
bool TakeInput() {
    const int oldColour = colour;
    const int oldWidth = width;
    bool changed = false;
    for (char32_t c = sys.ReadChar(); c != 0; c = sys.ReadChar()) {
        if (c >= U'1' && c <= U'9') {
            width = static_cast<int>(c - U'0');
        }
    }
    colour = ((colour + sys.wheelY % kColours) % kColours + kColours) % kColours;
    if (sys.KeyPressed(SDL_SCANCODE_BACKSPACE)) {
        drawing = false;
        changed = RemoveLastStroke() || changed;
    }
    if (sys.ButtonPressed(SDL_BUTTON_RIGHT)) {
        drawing = false;
        changed = changed || strokeCount > 0 || !labels.empty();
        strokeCount = 0;
        pointCount = 0;
        labels.clear();
    }
    if (sys.ButtonPressed(SDL_BUTTON_LEFT)) {
        drawing = false;
        changed = BeginStroke(Pointer()) || changed;
    } else if (drawing) {
        changed = ExtendStroke(Pointer()) || changed;
    }
    changed = TakePad() || changed;
    if (!sys.ButtonHeld(SDL_BUTTON_LEFT) && !sys.PadHeld(0, CPad::A)) {
        drawing = false;
    }
    saveWanted = sys.KeyPressed(SDL_SCANCODE_S);
    changed = TakeClipboardAndDrops() || changed;
    return changed || colour != oldColour || width != oldWidth;
}

void DrawStroke(const Stroke& s) {
    CCanvas canvas = screen.Canvas();
    const Point* p = points + s.first;
    if (s.count == 1) {
        canvas.ThickLine(p[0].x, p[0].y, p[0].x, p[0].y, s.width, s.colour);
    }
    for (int i = 1; i < s.count; ++i) {
        canvas.ThickLine(p[i - 1].x, p[i - 1].y, p[i].x, p[i].y, s.width, s.colour);
    }
}

void Draw() {
    screen.Clear(CColor::Black);
    if (background.Width() > 0) {
        screen.Canvas().Blit(background, 0, 0);
    }
    for (int i = 0; i < strokeCount; ++i) {
        DrawStroke(strokes[i]);
    }
    for (const Label& label : labels) {
        screen.Canvas().Print(label.x, label.y, label.text.c_str(), label.colour);
    }
    for (int y = 0; y < kSwatch; ++y) {
        for (int x = 0; x < kSwatch; ++x) {
            screen.PutPixel(x, y, kPalette[colour]);
        }
    }
    std::string text = std::string(kNames[colour]) + ", width " + std::to_string(width);
    if (!message.empty()) {
        text += "\n" + message;
    }
    screen.Canvas().Print(kTextX, kTextY, text.c_str(), kPalette[colour]);
}

// The brush as the mouse cursor, made again when the colour or the width is not the one it was
// made with.
void UpdateCursor() {
    static int cursorColour = -1;
    static int cursorWidth = 0;
    if (colour == cursorColour && width == cursorWidth) {
        return;
    }
    cursorColour = colour;
    cursorWidth = width;
    CImage brush(width, width);
    brush.Canvas().Clear(kPalette[colour]);
    screen.SetCursor(brush, (width - 1) / 2, (width - 1) / 2);
}

// The picture as the buffer holds it now, drawn and not yet presented, to sketch.png.
void Save() {
    std::string error;
    if (CImage(screen.Canvas()).Save(kSaveFile, &error)) {
        message = std::string("saved ") + kSaveFile;
    } else {
        message = "not saved: " + error;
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
        if (TakeInput()) {
            message.clear();
        }
        UpdateCursor();
        Draw();
        if (saveWanted) {
            Save();
        }
        screen.Present();
        sys.Delay(kFrameWaitMs);
        sys.Update();
    }
    screen.Close();
    return 0;
}
