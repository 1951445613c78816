// A program of a project that builds the kit inside its own build: opens a small screen (SDL's
// dummy video driver is enough), draws through its canvas (a filled rectangle, a line, a circle
// and a line of text), saves the screen as a PNG in the current folder and loads it back. Prints
// each check that fails and exits with 1; otherwise prints "kit app: ok" and exits with 0.

// The headers' old paths, as a program written for the previous release has them: they forward
// to <draw/...>, <image/...> and <screen/...> in every 2.x release.
#include <gfx/CCanvas.h>
#include <gfx/CColor.h>
#include <gfx/CImage.h>
#include <gfx/CScreen.h>

#include <cstdio>
#include <string>

namespace {

int failures = 0;

void Expect(bool ok, const std::string& what) {
    if (!ok) {
        std::printf("kit app: %s\n", what.c_str());
        ++failures;
    }
}

}  // namespace

int main(int /*argc*/, char* /*argv*/[]) {
    const CColor black(0, 0, 0, 255);
    const CColor red(255, 0, 0, 255);
    const CColor white(255, 255, 255, 255);
    const CColor green(0, 255, 0, 255);

    screen.Open("kit app", 96, 40);
    screen.CreateBuffer();
    CCanvas canvas = screen.Canvas();
    canvas.Clear(black);
    canvas.FillRect(2, 2, 4, 3, red);  // (2, 2) to (5, 4)
    canvas.Line(0, 39, 95, 39, white);
    canvas.Circle(80, 10, 5, green);
    const int end = canvas.Print(10, 20, "kit", white);
    screen.Present();

    Expect(screen.GetPixel(2, 2) == red && screen.GetPixel(5, 4) == red,
           "the rectangle's corners (2, 2) and (5, 4) are not red");
    Expect(screen.GetPixel(6, 4) == black && screen.GetPixel(5, 5) == black,
           "the rectangle reaches past (5, 4)");
    Expect(screen.GetPixel(0, 39) == white && screen.GetPixel(95, 39) == white,
           "the line's ends (0, 39) and (95, 39) are not white");
    Expect(screen.GetPixel(85, 10) == green && screen.GetPixel(80, 5) == green,
           "the circle's points (85, 10) and (80, 5) are not green");
    Expect(end == 10 + 3 * 6, "Print of three characters did not end 18 pixels to the right");
    int lit = 0;
    for (int y = 20; y < 33; ++y) {
        for (int x = 10; x < end; ++x) {
            lit += screen.GetPixel(x, y) == white ? 1 : 0;
        }
    }
    Expect(lit > 0, "Print drew nothing in the text's cells");

    std::string error;
    const CImage shot(screen.Canvas());
    Expect(shot.Save("kit-app.png", &error), "saving kit-app.png: " + error);
    const CImage back = CImage::Load("kit-app.png", &error);
    Expect(back.Width() == 96 && back.Height() == 40, "loading kit-app.png: " + error);
    int differing = 0;
    for (int y = 0; y < back.Height(); ++y) {
        for (int x = 0; x < back.Width(); ++x) {
            differing += back.GetPixel(x, y) == screen.GetPixel(x, y) ? 0 : 1;
        }
    }
    Expect(differing == 0, std::to_string(differing) + " pixels of kit-app.png differ");

    screen.Close();
    if (failures == 0) {
        std::printf("kit app: ok\n");
    }
    return failures == 0 ? 0 : 1;
}
