// A small X client for the soak run of the real program on a virtual display.
//
//   trisel_xwin find <pid> <seconds>    prints the id of the mapped window of process <pid>
//   trisel_xwin check <window>          exit 0 when the window shows exactly the depth-5 picture
//   trisel_xwin storm <window> <count> <per-second> <seed>
//                                       sends <count> real input events through XTest: pointer
//                                       motion over the window, key presses and releases, and
//                                       focus moves between the window and the root; 0 per
//                                       second sends them as fast as the server takes them
//   trisel_xwin close <window>          asks the window to close the way a window manager does:
//                                       a WM_PROTOCOLS / WM_DELETE_WINDOW client message
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Check reads exactly this many pixels from the window's top left corner, and Storm keeps the
// pointer inside the same rectangle, so both rely on a window of at least this size.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kRow = 240;

// The lit columns of row 240 at depth 5, inclusive ranges; every other pixel is black.
// clang-format off
const std::pair<int, int> kDepth5[] = {
    {0, 2}, {5, 7}, {15, 18}, {21, 23}, {47, 49}, {52, 55}, {63, 65}, {68, 71},
    {142, 144}, {147, 149}, {157, 160}, {163, 165}, {189, 191}, {194, 197}, {205, 207}, {210, 213},
    {426, 428}, {431, 433}, {441, 444}, {447, 449}, {473, 475}, {478, 481}, {489, 491}, {494, 497},
    {568, 570}, {573, 575}, {583, 586}, {589, 591}, {615, 617}, {620, 623}, {631, 633}, {636, 639},
};
// clang-format on

Display* OpenDisplay() {
    // A null name makes Xlib take the display from the DISPLAY variable. Failure ends the process
    // with status 2 here, so callers use the result without testing it.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open display %s\n", XDisplayName(nullptr));
        std::exit(2);
    }
    return display;
}

Window ParseWindow(const char* text) {
    // Base 0 takes both the decimal id that Find prints and the 0x form used in Check's messages.
    // Text that doesn't start with a number gives 0.
    return static_cast<Window>(std::strtoul(text, nullptr, 0));
}

void SleepMs(long ms) {
    // nanosleep wants the nanoseconds below one thousand million, so whole seconds are split off:
    // 1500 ms becomes 1 s and 500000000 ns.
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

// The _NET_WM_PID of a window, or 0.
unsigned long WindowPid(Display* display, Window w) {
    // True asks only for an atom that already exists. If nobody has created it, no window can
    // carry the property, and 0 is the answer.
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None) {
        return 0;
    }
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    unsigned long pid = 0;
    // The length of 1 counts 32-bit units, enough for one pid. The type, format and item checks
    // guard the read below against a property of another shape.
    if (XGetWindowProperty(display, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) == Success &&
        data != nullptr && items == 1 && format == 32) {
        // Xlib hands back format 32 data as an array of longs, even where a long has 64 bits, so
        // the pointer must be to unsigned long and not to a 32-bit type.
        pid = *reinterpret_cast<unsigned long*>(data);
    }
    // Xlib may allocate the buffer even when the checks above reject its contents, so freeing
    // depends on the pointer alone.
    if (data != nullptr) {
        XFree(data);
    }
    return pid;
}

int Find(unsigned long pid, int seconds) {
    Display* display = OpenDisplay();
    // Ten tries a second with 100 ms between them: 5 seconds gives 50 tries, and the requests' own
    // time comes on top. With 0 seconds nothing is tried and the result is 1.
    for (int tries = 0; tries < seconds * 10; ++tries) {
        Window root, parent;
        Window* children = nullptr;
        unsigned count = 0;
        // Only direct children of the root are listed, so a window that a window manager has
        // placed inside its own frame is not found.
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
        Window found = None;
        for (unsigned i = 0; i < count && found == None; ++i) {
            XWindowAttributes attributes;
            // The pid is compared first, so attributes are asked for only on windows of the right
            // process. One that is not viewable yet is passed over and looked at again on the next
            // try.
            if (WindowPid(display, children[i]) == pid &&
                XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                found = children[i];
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        if (found != None) {
            std::printf("%lu\n", found);
            XCloseDisplay(display);
            return 0;
        }
        SleepMs(100);
    }
    std::fprintf(stderr, "no mapped window of process %lu within %d s\n", pid, seconds);
    XCloseDisplay(display);
    return 1;
}

int Check(Window w) {
    Display* display = OpenDisplay();
    XImage* image = XGetImage(display, w, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    if (image == nullptr) {
        std::fprintf(stderr, "cannot read window 0x%lx\n", w);
        return 2;
    }
    // The ranges become one flag per column, so the pixel loop needs no search. Both ends are
    // included: {5, 7} sets 5, 6 and 7.
    std::vector<bool> lit(kWidth, false);
    for (const auto& [from, to] : kDepth5) {
        for (int x = from; x <= to; ++x) {
            lit[static_cast<std::size_t>(x)] = true;
        }
    }
    long wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // White is wanted only where row and column both match: (5,240) is white, while
            // (3,240) and (5,239) are black.
            const unsigned long want =
                y == kRow && lit[static_cast<std::size_t>(x)] ? 0xFFFFFFul : 0ul;
            // The mask drops whatever the server keeps above the low 24 bits. Black and white read
            // the same whichever order the colour channels have.
            const unsigned long got = XGetPixel(image, x, y) & 0xFFFFFFul;
            // The counter rises only on a mismatch, because && stops before it otherwise. All
            // mismatches are counted, but only the first five are printed.
            if (got != want && ++wrong <= 5) {
                std::fprintf(stderr, "pixel (%d,%d) is 0x%06lx, want 0x%06lx\n", x, y, got, want);
            }
        }
    }
    XDestroyImage(image);
    XCloseDisplay(display);
    if (wrong != 0) {
        std::fprintf(stderr, "%ld pixels differ from the depth-5 picture\n", wrong);
        return 1;
    }
    return 0;
}

int Storm(Window w, long count, long perSecond, unsigned seed) {
    Display* display = OpenDisplay();
    int eventBase, errorBase, major, minor;
    if (XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) == 0) {
        std::fprintf(stderr, "the X server has no XTest\n");
        return 2;
    }
    int originX = 0, originY = 0;
    Window child;
    // XTest moves the pointer in screen coordinates, so the window's origin is needed to turn a
    // point inside it into one on the root.
    XTranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, &originX, &originY, &child);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> px(0, kWidth - 1);
    std::uniform_int_distribution<int> py(0, kHeight - 1);
    std::uniform_int_distribution<int> letter(0, 25);
    std::uniform_int_distribution<int> kind(0, 9);
    const KeySym firstLetter = XK_a;
    long sent = 0;
    bool keyDown = false;
    KeyCode down = 0;
    bool focusOnWindow = false;
    while (sent < count) {
        // Drawn on every turn, even when a release is due and the value goes unused. With no key
        // held, 0 to 5 moves the pointer, 6 to 8 presses a key and 9 switches focus.
        const int k = kind(rng);
        if (keyDown) {  // every press is followed by its release
            XTestFakeKeyEvent(display, down, False, CurrentTime);
            keyDown = false;
        } else if (k < 6) {
            XTestFakeMotionEvent(display, DefaultScreen(display), originX + px(rng),
                                 originY + py(rng), CurrentTime);
        } else if (k < 9) {
            // The keysyms from a to z are consecutive, so adding 0 to 25 reaches every letter. The
            // keycode stays in down so that the next turn releases the same key.
            down = XKeysymToKeycode(display, firstLetter + static_cast<KeySym>(letter(rng)));
            XTestFakeKeyEvent(display, down, True, CurrentTime);
            keyDown = true;
        } else {
            focusOnWindow = !focusOnWindow;
            XSetInputFocus(display, focusOnWindow ? w : PointerRoot, RevertToPointerRoot,
                           CurrentTime);
        }
        ++sent;
        // Xlib buffers requests, so without the flush paced events would reach the server in
        // bursts. The pause is whole milliseconds: 300 per second sleeps 3 ms, and above 1000 it
        // is 0.
        if (perSecond > 0) {
            XFlush(display);
            SleepMs(1000 / perSecond);
        }
    }
    // A press on the last turn still gets its release, so no key stays held on the server. The
    // printed total can therefore be count + 1.
    if (keyDown) {
        XTestFakeKeyEvent(display, down, False, CurrentTime);
        ++sent;
    }
    XSync(display, False);
    XCloseDisplay(display);
    std::printf("%ld\n", sent);
    return 0;
}

int Close(Window w) {
    Display* display = OpenDisplay();
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // An empty event mask sends the message to the client that created the window. Success means
    // only that the message was sent, not that the window has closed.
    const Status ok = XSendEvent(display, w, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return ok != 0 ? 0 : 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: trisel_xwin find <pid> <seconds> | check <window> |\n"
                 "       storm <window> <count> <per-second> <seed> | close <window>\n");
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string command = argc > 1 ? argv[1] : "";
    // argc counts the program name and the command too, so find with its two arguments makes 4. A
    // wrong number of arguments falls through to the usage text.
    if (command == "find" && argc == 4) {
        return Find(std::strtoul(argv[2], nullptr, 10), std::atoi(argv[3]));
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
