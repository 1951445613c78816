#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;  // Xlib's Display, kept out of this header with all of Xlib's macros

namespace harness {

// The mouse cursor as the X server shows it: the one of the window under the pointer, read back
// through the XFixes extension.
struct CursorImage {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    unsigned long serial = 0;  // another number whenever the server shows another cursor
    // Row by row, 0xAARRGGBB as the server holds them.
    std::vector<std::uint32_t> argb;

    // "3x2 hot 2,1: FFFF0000 80FFFFFF ...": the size, the hot spot and every pixel, the serial
    // left out.
    std::string Describe() const;
};

// A client connection to an X display for reading its cursor.
class XCursorView {
public:
    // Connects to `display` ("" for $DISPLAY). Throws std::runtime_error when it cannot, or when
    // the server has no XFixes.
    explicit XCursorView(const std::string& display);
    ~XCursorView();
    XCursorView(const XCursorView&) = delete;
    XCursorView& operator=(const XCursorView&) = delete;

    // The cursor shown now; nothing when the server gives none.
    std::optional<CursorImage> Now();

private:
    _XDisplay* display_ = nullptr;
};

}  // namespace harness
