// Uses every part of the installed kit once, through the include paths docs/kit.md gives: opens a
// small screen on SDL's dummy video driver, draws a line into its pixel array and reads it back,
// blits an image drawn on through its canvas, half see-through, onto the screen's, and a part of
// it through a view onto a part of the screen, turns a vector, takes an event through CSystem and
// reads the stopwatch. Prints each check that fails and exits with 1; otherwise prints "kit
// consumer: ok" and exits with 0.
#include <SDL.h>

#include <draw/CCanvas.h>
#include <draw/CColor.h>
#include <draw/CView.h>
#include <image/CImage.h>
#include <math/CVector2.h>
#include <screen/CScreen.h>
#include <sdl/CSDL.h>
#include <system/CSystem.h>

#include <cmath>
#include <cstdio>

namespace {

int failures = 0;

void Expect(bool ok, const char* what) {
    if (!ok) {
        std::printf("kit consumer: %s\n", what);
        ++failures;
    }
}

}  // namespace

int main(int /*argc*/, char* /*argv*/[]) {
    screen.Open("kit consumer", 64, 48);
    screen.CreateBuffer();
    Expect(screen.GetPixel(63, 47) == CColor(0, 0, 0, 0), "a new buffer is not transparent black");

    const CColor black(0, 0, 0, 255);
    const CColor white(255, 255, 255, 255);
    screen.Clear(black);
    screen.Line(0, 0, 4, 2, white);
    const int line[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}};
    for (const auto& p : line) {
        Expect(screen.GetPixel(p[0], p[1]) == white, "a pixel of the line (0,0)-(4,2) is not set");
    }
    int lit = 0;
    for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) {
            lit += screen.GetPixel(x, y) == white ? 1 : 0;
        }
    }
    Expect(lit == 5, "the line (0,0)-(4,2) does not set exactly five pixels");
    screen.PutPixel(10, 20, CColor(1, 2, 3, 4));
    Expect(screen.pixels[screen.Offset(10, 20)].Argb() == 0x04010203u,
           "PutPixel does not store the packed ARGB word at y * width + x");

    CImage sprite(3, 2);
    CCanvas spriteCanvas = sprite.Canvas();
    spriteCanvas.FillRect(0, 0, 3, 2, CColor(255, 0, 0, 128));
    CCanvas canvas = screen.Canvas();
    canvas.blend = CBlend::Alpha;
    canvas.Blit(sprite, 62, 46);  // four of its six pixels land on the screen, the rest is clipped
    Expect(screen.GetPixel(62, 46) == CColor(128, 0, 0, 255) &&
               screen.GetPixel(63, 47) == CColor(128, 0, 0, 255),
           "half-transparent red over black is not (128, 0, 0, 255)");
    const CView part = CView(sprite).Sub(1, 0, 2, 2);  // the installed view header, on its own
    const CCanvas corner = canvas.Sub(20, 20, 4, 4);
    CCanvas(corner).Blit(part, 2, 1);  // its column 1 of 2 lands on corner column 3
    Expect(screen.GetPixel(23, 21) == CColor(128, 0, 0, 255) && corner.Get(4, 1) == CColor(0u),
           "a part of the sprite blitted through a Sub does not land where it should");
    screen.Present();

    CVector2 v(3.0f, 4.0f);
    Expect(v.Length() == 5.0f && v.Dot(CVector2(1.0f, 0.0f)) == 3.0f, "length or dot of (3, 4)");
    CVector2 r(1.0f, 0.0f);
    r.Rotate(static_cast<float>(3.14159265358979323846 / 2));
    Expect(std::fabs(r.x) < 1e-6f && r.y == 1.0f, "(1, 0) turned by pi/2 is not (0, 1)");

    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 7;
    motion.motion.y = 9;
    Expect(SDL_PushEvent(&motion) == 1, "SDL_PushEvent failed");
    int taken = 0;
    while (sys.Poll()) {
        ++taken;
    }
    Expect(taken >= 1 && sys.mouseX == 7 && sys.mouseY == 9, "the pointer position was not taken");

    sys.Start();
    sys.Delay(2);
    Expect(sys.ElapsedMs() >= 1.0f, "the stopwatch missed a 2 ms wait");

    screen.Close();
    if (failures == 0) {
        std::printf("kit consumer: ok\n");
    }
    return failures == 0 ? 0 : 1;
}
