#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Picture.h"

struct _XDisplay;  // Xlib's Display, kept out of this header with all of Xlib's macros

namespace harness {

using WindowId = unsigned long;  // an X window id (Xlib's Window)

// A client connection to an X display, for looking at another program's window the way a user or
// a window manager would: finding it, reading its title, size and pixels, and asking it to close.
// X protocol errors (a window that is gone, one not mapped yet) never end this process; the calls
// below report them as "nothing" instead.
class XView {
public:
    // Connects to `display` ("" for $DISPLAY). Throws std::runtime_error when it cannot.
    explicit XView(const std::string& display);
    ~XView();
    XView(const XView&) = delete;
    XView& operator=(const XView&) = delete;

    // The top-level window that process `pid` made (its _NET_WM_PID), once it is mapped and
    // viewable; waits up to `limit`, then gives 0. Of two such windows, the one higher in the
    // stacking order: SDL may leave the window it replaced while setting up its renderer mapped
    // beneath the new one.
    WindowId WaitForWindow(pid_t pid, std::chrono::milliseconds limit);

    // The window of process `pid` once it shows one of the six pictures. A program may replace
    // its first window by another while it sets up its renderer, so the search starts over
    // whenever the window found goes away. Waits up to `limit`, then gives 0 and, in `last`, how
    // the last grab looked.
    WindowId WaitForPicture(pid_t pid, std::chrono::milliseconds limit, std::string& last);

    // Waits up to `limit` for a window manager to have taken over the screen: announced itself
    // (the root window's _NET_SUPPORTING_WM_CHECK) and published its list of managed windows
    // (_NET_CLIENT_LIST, possibly empty), which it does once it manages windows. True when so.
    bool WaitForWindowManager(std::chrono::milliseconds limit);

    // The window's title from its _NET_WM_NAME (UTF-8) and from its WM_NAME property.
    std::string NetWmName(WindowId w);
    std::string WmName(WindowId w);
    // The window's _NET_WM_ICON as the server holds it: width, height, then the pixels as
    // 0xAARRGGBB cardinals row by row (each 32 bits on the wire); empty when it has none.
    std::vector<std::uint32_t> NetWmIcon(WindowId w);
    // Width and height of the window's inside; (0, 0) when it is gone.
    std::pair<int, int> Size(WindowId w);
    // Where the window's top-left pixel lies on the screen.
    std::pair<int, int> ScreenPosition(WindowId w);

    // Everything the window shows now; nothing when it is not viewable or is gone.
    std::optional<Image> Grab(WindowId w);

    // Sends the window what a window manager sends when the user clicks its close button: a
    // WM_PROTOCOLS client message carrying WM_DELETE_WINDOW.
    void RequestClose(WindowId w);

    // Moves the pointer to (x, y) of the window's coordinates, as a user's mouse would.
    void WarpPointer(WindowId w, int x, int y);
    // Where the pointer is, in the window's own coordinates; nothing when it is outside.
    std::optional<std::pair<int, int>> PointerIn(WindowId w);
    // From now on this connection also gets the key presses that reach the window (as the
    // program does), to show that input really arrived.
    void ListenForKeys(WindowId w);
    // How many key presses reached the window since the last call.
    int TakeKeyPresses();

    // The keycode that types keysym `name` (XStringToKeysym's names: "y", "semicolon") in the
    // server's current layout; 0 when no key does.
    int Keycode(const std::string& name);
    // A small window of this connection's own, mapped at the screen's top-left corner, for input
    // focus to move to; it lives as long as this connection.
    WindowId CreateDecoy();

private:
    _XDisplay* display_ = nullptr;
};

// Grabs the window's picture every `period` and passes each grab with its depth (see Classify) to
// `see`, until `see` returns true, the window cannot be grabbed any more, or `limit` passes.
// True when `see` ended it.
bool Watch(XView& view, WindowId w, std::chrono::milliseconds period,
           std::chrono::milliseconds limit, const std::function<bool(int, const Image&)>& see);

}  // namespace harness
