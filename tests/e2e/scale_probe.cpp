// Opens the program's 640 x 480 screen with the program's own command-line options and shows a
// dark blue buffer (so that the tests can tell it from the black bars and an undrawn window), and
// prints "mouse X Y" on standard output whenever the pointer position the kit reports changes: what
// the pointer tests of the scaled window read. The F key turns fullscreen on and off again.
#include <SDL.h>  // may rename main for SDL's entry convention

#include <cstdio>

#include "app/CommandLine.h"
#include "app/FrameLoop.h"
#include "screen/CScreen.h"
#include "system/CSystem.h"

int main(int argc, char* argv[]) {
    const CommandLine command = ParseCommandLine(argc, argv);
    if (!command.run) {
        return command.status;
    }
    screen.Open("Trisel scale probe", kWidth, kHeight, command.options);
    screen.CreateBuffer();
    screen.Clear(CColor(0, 0, 64, 255));
    int x = sys.mouseX;
    int y = sys.mouseY;
    while (!sys.QuitRequested()) {
        screen.Present();
        sys.Delay(kFrameWaitMs);
        sys.Update();
        if (sys.KeyPressed(SDL_SCANCODE_F)) {
            screen.SetFullscreen(!screen.IsFullscreen());
        }
        if (sys.mouseX != x || sys.mouseY != y) {
            x = sys.mouseX;
            y = sys.mouseY;
            std::printf("mouse %d %d\n", x, y);
            std::fflush(stdout);
        }
    }
    screen.Close();
    return 0;
}
