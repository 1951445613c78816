/*
 * Reads the X server's current cursor through XFixes and copies it into a plain value that
 * outlives the Xlib data. The constructor must find the extension and announce a version before
 * Now can ask for a cursor, and one connection serves every call until the destructor closes it.
 */
#include "XCursor.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>
#include <stdexcept>

namespace harness {

std::string CursorImage::Describe() const {
    char text[64];
    std::snprintf(text, sizeof text, "%dx%d hot %d,%d:", width, height, hotX, hotY);
    std::string out = text;
    for (const std::uint32_t p : argb) {
        std::snprintf(text, sizeof text, " %08X", static_cast<unsigned>(p));
        out += text;
    }
    return out;
}

XCursorView::XCursorView(const std::string& display) {
    display_ = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (display_ == nullptr) {
        throw std::runtime_error("cannot connect to X display '" + display + "'");
    }
    int event = 0;
    int error = 0;
    if (!XFixesQueryExtension(display_, &event, &error)) {
        // The destructor does not run when a constructor throws, so the connection is closed here.
        XCloseDisplay(display_);
        throw std::runtime_error("the X server on '" + display + "' has no XFixes");
    }
    // The version this client speaks has to be announced before the extension's requests.
    int major = 0;
    int minor = 0;
    XFixesQueryVersion(display_, &major, &minor);
}

XCursorView::~XCursorView() {
    XCloseDisplay(display_);
}

std::optional<CursorImage> XCursorView::Now() {
    XFixesCursorImage* image = XFixesGetCursorImage(display_);
    if (image == nullptr) {
        return std::nullopt;
    }
    CursorImage cursor;
    cursor.width = image->width;
    cursor.height = image->height;
    cursor.hotX = image->xhot;
    cursor.hotY = image->yhot;
    cursor.serial = image->cursor_serial;
    // Xlib hands each 32-bit pixel over in an unsigned long.
    const std::size_t count =
        static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
    // Row by row without padding, so one index covers the picture.
    for (std::size_t i = 0; i < count; ++i) {
        cursor.argb.push_back(static_cast<std::uint32_t>(image->pixels[i]));
    }
    // The pixels lie in the same block as the image, so this one call frees both, and only after
    // the copy.
    XFree(image);
    return cursor;
}

}  // namespace harness
