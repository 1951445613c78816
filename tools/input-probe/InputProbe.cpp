// trisel-input-probe: a window on the kit that reports, frame by frame, the input CSystem saw.
// The end-to-end input tests (tests/e2e/test_input.cpp) and the soak (scripts/soak.sh) read what
// it prints; it draws nothing but black.
//
// Each frame presents, waits 20 ms and calls sys.Update(), as the program does. After every
// Update that saw a press, a release, a typed character or wheel motion it prints one line:
//
//   frame <n> pressed=<keys> released=<keys> held=<keys> chars=<code points>
//             bpressed=<buttons> breleased=<buttons> bheld=<buttons> wheel=<x>,<y>
//
// (on one line) where keys are scancodes in decimal, code points in hexadecimal and buttons
// 1 to 5, each list comma-separated, or "-" when empty. When the window is closed it prints
// "end held=<keys> bheld=<buttons>" and returns 0. Standard output is flushed after every line.
// Before all that, once its first frame is presented, it prints "ready": by then the window is
// the one that stays (SDL may replace its first window while it sets up an OpenGL renderer).
#include <SDL.h>  // may rename main for SDL's entry convention

#include <cstdio>
#include <string>

#include "screen/CScreen.h"
#include "system/CSystem.h"

namespace {

template <typename Test>
std::string List(int from, int to, Test test, const char* format) {
    std::string list;
    char item[16];
    for (int i = from; i < to; ++i) {
        if (test(i)) {
            std::snprintf(item, sizeof item, format, i);
            list += (list.empty() ? "" : ",") + std::string(item);
        }
    }
    return list.empty() ? "-" : list;
}

std::string Keys(bool (CSystem::*state)(SDL_Scancode) const) {
    const auto key = [state](int k) { return (sys.*state)(static_cast<SDL_Scancode>(k)); };
    return List(0, SDL_NUM_SCANCODES, key, "%d");
}

std::string Buttons(bool (CSystem::*state)(int) const) {
    const auto button = [state](int b) { return (sys.*state)(b); };
    return List(1, SDL_BUTTON_X2 + 1, button, "%d");
}

}  // namespace

int main(int /*argc*/, char* /*argv*/[]) {
    screen.Open("Trisel input probe", 320, 240);
    screen.CreateBuffer();
    screen.Clear(CColor(0, 0, 0, 255));
    for (long frame = 0; !sys.QuitRequested(); ++frame) {
        screen.Present();
        if (frame == 0) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
        sys.Delay(20);
        sys.Update();
        std::string chars;
        char item[16];
        for (char32_t c = sys.ReadChar(); c != 0; c = sys.ReadChar()) {
            std::snprintf(item, sizeof item, "%X", static_cast<unsigned>(c));
            chars += (chars.empty() ? "" : ",") + std::string(item);
        }
        const std::string pressed = Keys(&CSystem::KeyPressed);
        const std::string released = Keys(&CSystem::KeyReleased);
        const std::string bpressed = Buttons(&CSystem::ButtonPressed);
        const std::string breleased = Buttons(&CSystem::ButtonReleased);
        if (pressed != "-" || released != "-" || !chars.empty() || bpressed != "-" ||
            breleased != "-" || sys.wheelX != 0 || sys.wheelY != 0) {
            std::printf(
                "frame %ld pressed=%s released=%s held=%s chars=%s bpressed=%s breleased=%s "
                "bheld=%s wheel=%d,%d\n",
                frame, pressed.c_str(), released.c_str(), Keys(&CSystem::KeyHeld).c_str(),
                chars.empty() ? "-" : chars.c_str(), bpressed.c_str(), breleased.c_str(),
                Buttons(&CSystem::ButtonHeld).c_str(), sys.wheelX, sys.wheelY);
            std::fflush(stdout);
        }
    }
    std::printf("end held=%s bheld=%s\n", Keys(&CSystem::KeyHeld).c_str(),
                Buttons(&CSystem::ButtonHeld).c_str());
    screen.Close();
    return 0;
}
