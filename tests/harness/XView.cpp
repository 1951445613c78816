/*
 * Looks at and prods other programs' windows over an X connection of its own: finds them by
 * process id, reads their titles, icons and pixels, and sends them close requests and pointer
 * moves. Windows can appear, change or vanish at any moment, so the waiting calls poll until a
 * deadline and the readers return an empty result when a request fails. Waiting for a picture
 * joins the two: it finds the window, then grabs it repeatedly through Watch, and searches again
 * if the window goes away.
 */
#include "XView.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <stdexcept>
#include <thread>

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

// Protocol errors come asynchronously from windows that vanish under us; they are expected, and
// every call below checks its own result instead.
int IgnoreError(::Display*, XErrorEvent*) {
    // Xlib ignores this value. Its default handler would end the whole process on the first such
    // error.
    return 0;
}

// The mask's lowest set bit and how many bits it has, for an 8-bit channel check.
bool EightBits(unsigned long mask, int& shift) {
    // Without a set bit the loop below would never find its end.
    if (mask == 0) {
        return false;
    }
    shift = 0;
    while (((mask >> shift) & 1UL) == 0) {
        ++shift;
    }
    // Mask 0xFF0000 gives shift 16 and leaves 0xFF, which passes; a ten-bit mask leaves 0x3FF and
    // fails.
    return (mask >> shift) == 0xFFUL;
}

}  // namespace

XView::XView(const std::string& display) {
    // The handler belongs to the whole process, not to this connection, and stays in place after
    // the destructor.
    XSetErrorHandler(IgnoreError);
    // A null name makes Xlib take the display from $DISPLAY.
    display_ = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (display_ == nullptr) {
        throw std::runtime_error("cannot connect to X display '" + display + "'");
    }
}

XView::~XView() {
    XCloseDisplay(display_);
}

namespace {

// The viewable window of process `pid` among the children of `parent` or, under a window manager
// that puts each window into a frame of its own, their descendants down to `levels` below
// `parent`; 0 when there is none.
Window FindByPid(Display* display, Window parent, Atom pidAtom, pid_t pid, int levels) {
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    // This also fails when the parent has vanished since it was listed; the search then goes on
    // with its siblings.
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) {
        return 0;
    }
    // From the top of the stacking order down: of two windows of the process on screen, the one
    // that is seen.
    for (unsigned i = count; i-- > 0 && found == 0;) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                               &format, &items, &after, &data) == Success &&
            data != nullptr && format == 32 && items == 1) {
            // Xlib hands a 32-bit property item over as a long, so a whole long is copied even
            // where that is 8 bytes.
            long value = 0;
            std::memcpy(&value, data, sizeof value);
            XWindowAttributes attributes;
            if (value == pid && XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable) {
                found = children[i];
            }
        }
        if (data != nullptr) {
            XFree(data);
        }
        // The child itself is tried before anything inside it. With levels at 1 the search stops
        // at this generation.
        if (found == 0 && levels > 1) {
            found = FindByPid(display, children[i], pidAtom, pid, levels - 1);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

}  // namespace

bool XView::WaitForWindowManager(std::chrono::milliseconds limit) {
    const Atom names[] = {XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False),
                          XInternAtom(display_, "_NET_CLIENT_LIST", False)};
    const auto deadline = Clock::now() + limit;
    do {
        bool all = true;
        for (const Atom name : names) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            // A missing property still returns Success, but with type None, so the type is what
            // decides. An empty client list counts as present. After one miss the other property
            // is not asked for in this round.
            all = all &&
                  XGetWindowProperty(display_, DefaultRootWindow(display_), name, 0, 1, False,
                                     XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
                  type == XA_WINDOW;
            if (data != nullptr) {
                XFree(data);
            }
        }
        if (all) {
            return true;
        }
        // The condition is tested after the look, so even a limit of zero gets one attempt.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < deadline);
    return false;
}

WindowId XView::WaitForWindow(pid_t pid, std::chrono::milliseconds limit) {
    const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
    const auto deadline = Clock::now() + limit;
    do {
        // Three levels reach the root's children, their children and one generation more, enough
        // for a window inside nested frames.
        const Window found = FindByPid(display_, DefaultRootWindow(display_), pidAtom, pid, 3);
        if (found != 0) {
            return found;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < deadline);
    return 0;
}

WindowId XView::WaitForPicture(pid_t pid, std::chrono::milliseconds limit, std::string& last) {
    const auto deadline = Clock::now() + limit;
    // The caller's report of how far the wait got: no window found, a window without a picture
    // yet, or the description of the latest picture.
    last = "no window";
    while (Clock::now() < deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const WindowId w = WaitForWindow(pid, left);
        if (w == 0) {
            return 0;
        }
        last = "nothing";
        const bool shown = Watch(*this, w, std::chrono::milliseconds(30), left,
                                 [&](int depth, const Image& image) {
                                     last = Describe(image);
                                     // A negative depth from Classify keeps the watch going; zero
                                     // or more ends it with success.
                                     return depth >= 0;
                                 });
        // Watch also returns false when the window can no longer be grabbed, so the loop looks the
        // window up afresh while time remains.
        if (shown) {
            return w;
        }
    }
    return 0;
}

std::string XView::NetWmName(WindowId w) {
    const Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // The length counts 32-bit units, so up to 4096 bytes of title are read. A property of another
    // type than UTF8_STRING yields no items and leaves the title empty.
    if (XGetWindowProperty(display_, w, name, 0, 1024, False, utf8, &type, &format, &items, &after,
                           &data) == Success &&
        data != nullptr && format == 8) {
        title.assign(reinterpret_cast<const char*>(data), items);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return title;
}

std::string XView::WmName(WindowId w) {
    XTextProperty property;
    std::string title;
    if (XGetWMName(display_, w, &property) && property.value != nullptr) {
        // The bytes are taken as they stand, without converting from the encoding the property
        // names.
        title.assign(reinterpret_cast<const char*>(property.value), property.nitems);
        XFree(property.value);
    }
    return title;
}

std::vector<std::uint32_t> XView::NetWmIcon(WindowId w) {
    const Atom icon = XInternAtom(display_, "_NET_WM_ICON", False);
    std::vector<std::uint32_t> cardinals;
    // In pieces: a property may be longer than one request's reply is let be.
    for (long offset = 0;;) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // Offset and length count 32-bit units, while after counts the bytes still unread. An icon
        // of 70000 cardinals gives 65536 with 17856 bytes left, then the last 4464.
        const bool read = XGetWindowProperty(display_, w, icon, offset, 1 << 16, False, XA_CARDINAL,
                                             &type, &format, &items, &after, &data) == Success &&
                          data != nullptr && format == 32;
        if (read) {
            // Xlib hands 32-bit items over as longs.
            const unsigned long* values = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < items; ++i) {
                cardinals.push_back(static_cast<std::uint32_t>(values[i]));
            }
        }
        if (data != nullptr) {
            XFree(data);
        }
        // A failed read ends the loop too, returning whatever earlier pieces brought.
        if (!read || after == 0) {
            return cardinals;
        }
        offset += static_cast<long>(items);
    }
}

std::pair<int, int> XView::Size(WindowId w) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, w, &attributes)) {
        return {0, 0};
    }
    return {attributes.width, attributes.height};
}

std::pair<int, int> XView::ScreenPosition(WindowId w) {
    int x = 0;
    int y = 0;
    Window child = 0;
    // Translates the window's own origin to the root, so the offsets of any frames around it are
    // included.
    XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return {x, y};
}

std::optional<Image> XView::Grab(WindowId w) {
    XWindowAttributes attributes;
    // XGetImage refuses a window that is not viewable or that reaches past the screen. The window
    // can also vanish after this check, which is why the image is tested for null as well.
    if (!XGetWindowAttributes(display_, w, &attributes) || attributes.map_state != IsViewable) {
        return std::nullopt;
    }
    XImage* raw = XGetImage(display_, w, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (raw == nullptr) {
        return std::nullopt;
    }
    int red = 0;
    int green = 0;
    int blue = 0;
    if (!EightBits(raw->red_mask, red) || !EightBits(raw->green_mask, green) ||
        !EightBits(raw->blue_mask, blue)) {
        // Nothing else owns the raw image, so it is released before the throw.
        XDestroyImage(raw);
        throw std::runtime_error("the window's pixels are not 8 bits per channel");
    }
    Image image;
    image.width = raw->width;
    image.height = raw->height;
    image.rgb.reserve(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned long p = XGetPixel(raw, x, y);
            // The shifts come from the masks, so the result is 0xRRGGBB whatever the server's
            // channel order: with red at shift 0, pixel 0x0000FF becomes 0xFF0000.
            image.rgb.push_back(static_cast<std::uint32_t>(
                ((p >> red) & 0xFF) << 16 | ((p >> green) & 0xFF) << 8 | ((p >> blue) & 0xFF)));
        }
    }
    XDestroyImage(raw);
    return image;
}

void XView::RequestClose(WindowId w) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client selected.
    XSendEvent(display_, w, False, NoEventMask, &event);
    // Returns once the server has handled the request; the program may not have acted on it yet.
    XSync(display_, False);
}

void XView::WarpPointer(WindowId w, int x, int y) {
    // With no source window the pointer moves from wherever it is, and x and y count from the
    // top-left of w.
    XWarpPointer(display_, None, w, 0, 0, 0, 0, x, y);
    XSync(display_, False);
}

std::optional<std::pair<int, int>> XView::PointerIn(WindowId w) {
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned buttons = 0;
    // A vanished window has size 0 x 0, so no position passes the test below.
    const auto [width, height] = Size(w);
    if (!XQueryPointer(display_, w, &root, &child, &rootX, &rootY, &x, &y, &buttons) || x < 0 ||
        y < 0 || x >= width || y >= height) {
        return std::nullopt;
    }
    return std::make_pair(x, y);
}

void XView::ListenForKeys(WindowId w) {
    // Event masks are kept per client, so the program's own selection on its window is unaffected.
    XSelectInput(display_, w, KeyPressMask);
    XSync(display_, False);
}

int XView::TakeKeyPresses() {
    int presses = 0;
    // XNextEvent would block on an empty queue, so it is called only while events are pending.
    // Events of other kinds are discarded.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        presses += event.type == KeyPress;
    }
    return presses;
}

int XView::Keycode(const std::string& name) {
    const KeySym keysym = XStringToKeysym(name.c_str());
    // The result is 0 both for an unknown name and for a keysym that no key carries.
    return keysym == NoSymbol ? 0 : XKeysymToKeycode(display_, keysym);
}

WindowId XView::CreateDecoy() {
    const int screen = DefaultScreen(display_);
    // It gets no _NET_WM_PID, so the search by process id passes it over. It lives until the
    // server cleans up after the connection closes.
    const Window w =
        XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, 40, 40, 0,
                            BlackPixel(display_, screen), WhitePixel(display_, screen));
    XMapWindow(display_, w);
    XSync(display_, False);
    return w;
}

bool Watch(XView& view, WindowId w, std::chrono::milliseconds period,
           std::chrono::milliseconds limit, const std::function<bool(int, const Image&)>& see) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        // Taken before the grab, so the time spent grabbing and looking counts towards the period.
        const auto next = Clock::now() + period;
        const std::optional<Image> image = view.Grab(w);
        if (!image) {
            // The same result as running out of time, so a caller cannot tell the two apart from
            // it.
            return false;
        }
        if (see(Classify(*image), *image)) {
            return true;
        }
        std::this_thread::sleep_until(next);
    }
    return false;
}

}  // namespace harness
