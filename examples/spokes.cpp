// Spokes: five spokes from the centre of the window, the first pointing at the mouse pointer, the
// other four turned from it by fixed angles. Built on the installed trisel kit, it uses what the
// kit's own program leaves aside: the pointer position, the stopwatch, GetPixel and
// CVector2::Rotate.
//
// What it does, exactly (tests/e2e/test_spokes.cpp checks it on a virtual X display):
// - The window is titled "Trisel spokes" and is 640 x 480; its centre C is (320, 240).
// - Each frame starts by taking every pending event (while (sys.Poll()) {}); once the window is
//   closed the frame ends there and the program stops.
// - Direction: u is P - C scaled to length 1 (CVector2::Normalize), where P = (mouseX, mouseY) is
//   the pointer's last position over the window as SDL reported it. Before the pointer has moved
//   over the window P is (0, 0), so the spokes point toward the top-left corner at first. While P
//   is exactly C, u keeps its last value ((1, 0) if P has never been anything else).
// - Fading: every pixel's red, green and blue each lose 15, down to 0, alpha staying 255 (read
//   with GetPixel, written back with PutPixel). A spoke that has moved on leaves a trail that has
//   faded to black 17 frames later.
// - Spokes: for k = 0, 1, 2, 3, 4 in this order, v = u * 200 turned by Rotate(k * kTurn), where
//   kTurn is 2 pi / 5 rounded to a float; the spoke is CScreen::Line from (320, 240) to C + v with
//   both coordinates truncated toward zero, in white, red, green, blue, yellow for k = 0 to 4. A
//   positive turn is clockwise on the screen, so the spokes follow spoke 0 clockwise at 72 degree
//   steps; near the centre, where they meet, a later spoke covers an earlier one. Every end lies
//   within 200 pixels of C, so inside the window. With the pointer at rest the window shows, after
//   the trails have gone, exactly the five spokes on black.
// - Pacing: the stopwatch measures each frame from its start to after its present; the frame
//   then waits 20 ms less that time (whole milliseconds, rounded down; no wait once the work took
//   20 ms or more), so frames keep to about 20 ms whatever the drawing costs.
// - At the end it closes the screen, prints "spokes: <frames> frames, <ms> ms of work" (the
//   number of frames drawn and the sum of their measured times, with three decimals) and returns 0.
#include <SDL.h>  // may rename main for SDL's entry convention

#include <math/CVector2.h>
#include <screen/CScreen.h>
#include <system/CSystem.h>

#include <cstdio>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr float kRadius = 200.0f;
constexpr int kSpokes = 5;
constexpr float kTurn = static_cast<float>(2.0 * 3.14159265358979323846 / kSpokes);
constexpr Uint8 kFade = 15;
constexpr float kFrameMs = 20.0f;

const CColor kColors[kSpokes] = {
    CColor::White,  // toward the pointer
    CColor::Red,   CColor::Green, CColor::Blue, CColor::Yellow,
};

Uint8 Faded(Uint8 channel) {
    return channel > kFade ? static_cast<Uint8>(channel - kFade) : Uint8{0};
}

void Fade() {
    for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) {
            const CColor c = screen.GetPixel(x, y);
            screen.PutPixel(x, y, CColor(Faded(c.r), Faded(c.g), Faded(c.b), 255));
        }
    }
}

void DrawSpokes(const CVector2& centre, const CVector2& direction) {
    const CVector2 first = direction * kRadius;
    for (int k = 0; k < kSpokes; ++k) {
        CVector2 spoke = first;
        spoke.Rotate(static_cast<float>(k) * kTurn);
        const CVector2 end = centre + spoke;
        screen.Line(static_cast<int>(centre.x), static_cast<int>(centre.y), static_cast<int>(end.x),
                    static_cast<int>(end.y), kColors[k]);
    }
}

}  // namespace

int main(int /*argc*/, char* /*argv*/[]) {
    screen.Open("Trisel spokes", kWidth, kHeight);
    screen.CreateBuffer();
    screen.Clear(CColor::Black);

    const CVector2 centre(static_cast<float>(kWidth / 2), static_cast<float>(kHeight / 2));
    CVector2 direction(1.0f, 0.0f);
    int frames = 0;
    double workMs = 0.0;
    for (;;) {
        sys.Start();
        while (sys.Poll()) {
        }
        if (sys.QuitRequested()) {
            break;
        }
        const CVector2 toPointer =
            CVector2(static_cast<float>(sys.mouseX), static_cast<float>(sys.mouseY)) - centre;
        if (toPointer.LengthSquared() > 0.0f) {
            direction = toPointer;
            direction.Normalize();
        }
        Fade();
        DrawSpokes(centre, direction);
        screen.Present();

        const float work = sys.ElapsedMs();
        ++frames;
        workMs += static_cast<double>(work);
        sys.Delay(work < kFrameMs ? static_cast<Uint32>(kFrameMs - work) : 0u);
    }

    screen.Close();
    std::printf("spokes: %d frames, %.3f ms of work\n", frames, workMs);
    return 0;
}
