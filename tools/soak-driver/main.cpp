// trisel-xdrive: drives a program's window on the X display named by $DISPLAY with real input,
// for the soak run (scripts/soak.sh) and the end-to-end input tests (tests/e2e/test_input.cpp).
//
//   trisel-xdrive find <pid> <seconds>    prints the id of the window of process <pid> once it
//                                         shows one of the six pictures (the window that stays:
//                                         SDL 3 maps a first window and replaces it by another
//                                         while it sets up its OpenGL renderer)
//   trisel-xdrive window <pid> <seconds>  prints the id of the window of process <pid> once it is
//                                         mapped, whatever it shows
//   trisel-xdrive check <window>          exit 0 when the window shows exactly the depth-5 picture
//   trisel-xdrive storm <window> <count> <per-second> <seed>
//                                         sends <count> real input events through XTest: pointer
//                                         motion over the window, key presses and releases,
//                                         button presses and releases (buttons 1, 2, 3 and the
//                                         side buttons 8 and 9), wheel notches (buttons 4 to 7),
//                                         and focus moves between the window and the root; every
//                                         press is followed by its release; 0 per second sends
//                                         them as fast as the server takes them
//   trisel-xdrive tap key <keysym> | tap button <n>
//                                         presses and releases one key (by its keysym name, in
//                                         the current layout) or pointer button through XTest,
//                                         both in one flush, so that they arrive together
//   trisel-xdrive close <window>          asks the window to close the way a window manager does:
//                                         a WM_PROTOCOLS / WM_DELETE_WINDOW client message
//
// Exits with 0 on success, 1 when the window is missing, wrong or gone, 2 on a usage error or
// when the X server cannot be used.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "harness/Picture.h"
#include "harness/XView.h"

namespace {

using namespace harness;

WindowId ParseWindow(const char* text) {
    return static_cast<WindowId>(std::strtoul(text, nullptr, 0));
}

// The display named by $DISPLAY, by name, so that messages say which one.
std::string DisplayName() {
    return XDisplayName(nullptr);
}

void SleepMs(long ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

int Find(pid_t pid, int seconds) {
    XView view(DisplayName());
    std::string last;
    const WindowId w = view.WaitForPicture(pid, std::chrono::seconds(seconds), last);
    if (w == 0) {
        std::fprintf(stderr, "no window of process %ld with a picture within %d s; last grab: %s\n",
                     static_cast<long>(pid), seconds, last.c_str());
        return 1;
    }
    std::printf("%lu\n", w);
    return 0;
}

int FindWindow(pid_t pid, int seconds) {
    XView view(DisplayName());
    const WindowId w = view.WaitForWindow(pid, std::chrono::seconds(seconds));
    if (w == 0) {
        std::fprintf(stderr, "no window of process %ld within %d s\n", static_cast<long>(pid),
                     seconds);
        return 1;
    }
    std::printf("%lu\n", w);
    return 0;
}

int Check(WindowId w) {
    XView view(DisplayName());
    const std::optional<Image> image = view.Grab(w);
    if (!image) {
        std::fprintf(stderr, "cannot read window 0x%lx\n", w);
        return 2;
    }
    if (Classify(*image) != 5) {
        std::fprintf(stderr, "window 0x%lx does not show the depth-5 picture: %s\n", w,
                     Describe(*image).c_str());
        return 1;
    }
    return 0;
}

// A connection to the display named by $DISPLAY, on a server with XTest; nullptr, after saying
// why on standard error, when there is none.
Display* OpenWithXTest() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open display %s\n", XDisplayName(nullptr));
        return nullptr;
    }
    int eventBase, errorBase, major, minor;
    if (XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) == 0) {
        std::fprintf(stderr, "the X server has no XTest\n");
        XCloseDisplay(display);
        return nullptr;
    }
    return display;
}

// Xlib and XTest directly, with Xlib's default error handling: a window gone under the storm ends
// this process with an error.
int Storm(Window w, long count, long perSecond, unsigned seed) {
    Display* display = OpenWithXTest();
    if (display == nullptr) {
        return 2;
    }
    int originX = 0, originY = 0;
    Window child;
    XTranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, &originX, &originY, &child);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> px(0, kWindowWidth - 1);
    std::uniform_int_distribution<int> py(0, kWindowHeight - 1);
    std::uniform_int_distribution<int> letter(0, 25);
    std::uniform_int_distribution<int> kind(0, 11);
    const unsigned buttons[] = {1, 2, 3, 8, 9, 4, 5, 6, 7};  // the last four are wheel notches
    std::uniform_int_distribution<int> button(0, 8);
    const KeySym firstLetter = XK_a;
    long sent = 0;
    bool keyDown = false;
    KeyCode down = 0;
    unsigned buttonDown = 0;
    bool focusOnWindow = false;
    while (sent < count) {
        const int k = kind(rng);
        if (keyDown) {  // every press is followed by its release
            XTestFakeKeyEvent(display, down, False, CurrentTime);
            keyDown = false;
        } else if (buttonDown != 0) {
            XTestFakeButtonEvent(display, buttonDown, False, CurrentTime);
            buttonDown = 0;
        } else if (k < 6) {
            XTestFakeMotionEvent(display, DefaultScreen(display), originX + px(rng),
                                 originY + py(rng), CurrentTime);
        } else if (k < 9) {
            down = XKeysymToKeycode(display, firstLetter + static_cast<KeySym>(letter(rng)));
            XTestFakeKeyEvent(display, down, True, CurrentTime);
            keyDown = true;
        } else if (k < 11) {
            buttonDown = buttons[button(rng)];
            XTestFakeButtonEvent(display, buttonDown, True, CurrentTime);
        } else {
            focusOnWindow = !focusOnWindow;
            XSetInputFocus(display, focusOnWindow ? w : PointerRoot, RevertToPointerRoot,
                           CurrentTime);
        }
        ++sent;
        if (perSecond > 0) {
            XFlush(display);
            SleepMs(1000 / perSecond);
        }
    }
    if (keyDown) {
        XTestFakeKeyEvent(display, down, False, CurrentTime);
        ++sent;
    }
    if (buttonDown != 0) {
        XTestFakeButtonEvent(display, buttonDown, False, CurrentTime);
        ++sent;
    }
    XSync(display, False);
    XCloseDisplay(display);
    std::printf("%ld\n", sent);
    return 0;
}

// One press and its release through XTest, sent in one flush.
int Tap(const std::string& what, const char* name) {
    Display* display = OpenWithXTest();
    if (display == nullptr) {
        return 2;
    }
    int status = 0;
    if (what == "key") {
        const KeySym keysym = XStringToKeysym(name);
        const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
        if (code == 0) {
            std::fprintf(stderr, "no key for keysym %s in the current layout\n", name);
            status = 2;
        } else {
            XTestFakeKeyEvent(display, code, True, CurrentTime);
            XTestFakeKeyEvent(display, code, False, CurrentTime);
        }
    } else {
        const auto b = static_cast<unsigned>(std::strtoul(name, nullptr, 10));
        XTestFakeButtonEvent(display, b, True, CurrentTime);
        XTestFakeButtonEvent(display, b, False, CurrentTime);
    }
    XFlush(display);
    XSync(display, False);
    XCloseDisplay(display);
    return status;
}

int Close(WindowId w) {
    XView view(DisplayName());
    // The kit ignores X errors, so a window that is gone is looked for first.
    if (view.Size(w) == std::make_pair(0, 0)) {
        std::fprintf(stderr, "window 0x%lx is gone\n", w);
        return 1;
    }
    view.RequestClose(w);
    return 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: trisel-xdrive find <pid> <seconds> | window <pid> <seconds> |\n"
                 "       check <window> | storm <window> <count> <per-second> <seed> |\n"
                 "       tap key <keysym> | tap button <n> | close <window>\n");
    return 2;
}

int Run(int argc, char* argv[]) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "find" && argc == 4) {
        return Find(static_cast<pid_t>(std::strtol(argv[2], nullptr, 10)), std::atoi(argv[3]));
    }
    if (command == "window" && argc == 4) {
        return FindWindow(static_cast<pid_t>(std::strtol(argv[2], nullptr, 10)),
                          std::atoi(argv[3]));
    }
    if (command == "tap" && argc == 4 &&
        (std::string(argv[2]) == "key" || std::string(argv[2]) == "button")) {
        return Tap(argv[2], argv[3]);
    }
    if (command == "check" && argc == 3) {
        return Check(ParseWindow(argv[2]));
    }
    if (command == "storm" && argc == 6) {
        return Storm(ParseWindow(argv[2]), std::atol(argv[3]), std::atol(argv[4]),
                     static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10)));
    }
    if (command == "close" && argc == 3) {
        return Close(ParseWindow(argv[2]));
    }
    return Usage();
}

}  // namespace

int main(int argc, char* argv[]) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {  // no X server, or pixels the kit cannot read
        std::fprintf(stderr, "trisel-xdrive: %s\n", e.what());
        return 2;
    }
}
