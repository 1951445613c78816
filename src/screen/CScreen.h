#pragma once

#include <SDL.h>

#include <cstddef>

#include "draw/CCanvas.h"
#include "draw/CColor.h"
#include "image/CImage.h"

// The window, its renderer, the software pixel array that all drawing goes into and one texture of
// the array's size (width x height: on a screen opened without Options, the window's size too).
// Calling order: Open, optionally CreateBuffer, then any number of Clear, drawing and Present, then
// Close, once and last. Without a pixel array Clear and Present work through the renderer alone.
//
// The fields are open so that the pixel array can be inspected, or pointed at memory the caller
// owns (width * height pixels, any alignment) for drawing with or without a window. Close frees
// only the array CreateBuffer made, never caller memory; the caller keeps its memory alive while
// the screen draws into it or presents it, and frees it itself. Present uploads through the
// texture that CreateBuffer makes: call CreateBuffer before pointing `pixels` at the caller's
// memory if that memory is to be shown.
class CScreen {
public:
    int width = 0;
    int height = 0;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;  // exists together with the pixel array
    // width * height pixels, row by row from the top, no gap between rows; null without a buffer.
    CColor* pixels = nullptr;
    // The array CreateBuffer allocated, which Close frees; null before CreateBuffer.
    CColor* ownPixels = nullptr;
    // Whether Open was given Options: the buffer is then shown scaled, with black bars.
    bool scaled = false;
    // Where the buffer goes on a scaled screen, as Open or the last Present placed it (whichever
    // came last): in the render target's device pixels, at whole scale `scale`. On a target `cut`
    // pixels narrower than the buffer, x is minus half the cut rounded toward zero: 0 for a cut
    // of one pixel (that column comes off the right), negative from a cut of two on; y likewise
    // with the rows.
    SDL_Rect shown{0, 0, 0, 0};
    int scale = 1;

    // How the Options form of Open shows the w x h pixel array.
    struct Options {
        // The window is w * scale by h * scale; 0 takes the largest whole scale whose window fits
        // the usable area of the first display (display 0), at least 1. Negative is an error
        // (see Open).
        int scale = 1;
        // The user may resize the window.
        bool resizable = false;
        // The window starts as desktop fullscreen.
        bool fullscreen = false;
    };

    // The largest pixel array CreateBuffer makes, as CImage's largest image: this many pixels in
    // all, so that every pixel's index is an int.
    static constexpr long long kMaxPixels = 0x7FFFFFFF;

    CScreen() = default;

    // Initialises SDL (timer and video, and its game controllers for CSystem's pads where SDL can
    // start them: where it cannot, the screen opens without them and no pad connects), opens a
    // shown w x h window titled `title` where the window system places it, and a renderer for it:
    // an accelerated one where SDL can make one (always tried first), else SDL's software renderer.
    // So a program runs headless on SDL's dummy video driver with SDL_VIDEODRIVER=dummy alone, also
    // where that driver has no accelerated renderer (on Linux it has none; SDL for Windows may make
    // a direct3d11 one there). SDL_RENDER_DRIVER, when set, still names the renderer SDL tries
    // first. When no renderer at all can be made, the process ends with the software renderer's
    // failure: "Error in CSDL::CreateRenderer : <SDL's reason>". A width or height of 0 or less
    // ends the process, before SDL starts, with "Error in CScreen::Open : the width and the height
    // must be 1 or more" on standard output and status 1, like a failed SDL call.
    void Open(const char* title, int w, int h);
    // The same with a w x h pixel array shown at whole scales, on the same renderer (accelerated
    // where SDL can, else software). The window asks for full-resolution drawing on HiDPI
    // displays. Present shows the buffer at the largest whole scale n that fits
    // the window's drawable pixels (which may be more than its size in points), centred, with
    // black bars around it: every buffer pixel is an exact n x n block of device pixels, never
    // filtered. An odd spare column or row goes to the right or the bottom bar. A drawable
    // smaller than w x h shows the buffer at scale 1, centred, its edges cut off evenly (an odd
    // cut takes the extra column or row from the right or the bottom). Mouse positions (CSystem's
    // mouseX, mouseY) are then in buffer pixels whatever the scale; over the bars they lie outside
    // 0..w-1, 0..h-1. The placement is made here already, so that they map before the first
    // Present. These end the process like a failed SDL call, with one line on standard output
    // and status 1:
    // - a width or height of 0 or less:
    //   "Error in CScreen::Open : the width and the height must be 1 or more";
    // - a negative scale: "Error in CScreen::Open : the scale must be 0 (fit the display) or more";
    // - a window w * scale or h * scale wider or taller than int can hold:
    //   "Error in CScreen::Open : the window would be too large".
    // The first two are checked before SDL starts, in that order.
    void Open(const char* title, int w, int h, const Options& options);
    // Creates the texture and the pixel array; every pixel then reads (0, 0, 0, 0), alpha included.
    // These end the process like a failed SDL call, with one line on standard output and status 1:
    // - width * height more than kMaxPixels (a size set by hand: SDL 2 opens no window over 16384
    //   pixels wide or high), checked before anything is allocated or SDL is called:
    //   "Error in CScreen::CreateBuffer : the pixel array would be too large (at most 2147483647
    //   pixels)";
    // - an array that cannot be allocated: "Error in CScreen::CreateBuffer : Out of memory".
    void CreateBuffer();
    // Frees the pixel array CreateBuffer made and destroys the texture (if there is one) and the
    // cursor SetCursor made (if there is one), then the renderer and the window, and shuts SDL
    // down. `pixels` keeps its old value and must not be used again.
    void Close();

    // With a pixel array, fills it with c and makes no SDL call; without one, clears the render
    // target to c through the renderer.
    void Clear(CColor c);
    // With a pixel array, uploads it whole, then on a screen opened without Options copies it over
    // the whole render target; on a scaled screen places it again for the target's size now (the
    // window may have been resized), clears the target to opaque black and copies it into
    // `shown` alone. Then presents, with or without a pixel array.
    void Present();

    // Desktop fullscreen on, or back to the window it was before. Needs a window manager on X11.
    void SetFullscreen(bool on);
    bool IsFullscreen() const;
    // The window's look: its mouse cursor, title and icon. None of these ever ends the process
    // or prints anything: where SDL cannot do what is asked (no display, as on SDL's dummy
    // driver, or a failed call) the window stays as it was. Call them between Open and Close;
    // before Open they do nothing.
    //
    // Shows or hides the mouse cursor over the window, whichever cursor is set.
    void ShowCursor(bool show);
    // Makes `image` the mouse cursor over the window, drawn in the screen's big pixels: each image
    // pixel a `scale` x `scale` block, as the buffer shows, alpha kept; its hot spot, the point
    // that clicks, at image pixel (hotX, hotY), scaled with it (the top-left pixel of that
    // pixel's block). The screen keeps a copy of the image: when Present finds a new scale (the
    // window resized or made fullscreen), it makes the cursor again at that scale, in that
    // frame; a frame whose scale stays makes nothing. False, and the cursor left as it was, for
    // an image of no pixels, a hot spot outside it, or a cursor SDL cannot make (too large for
    // int at the scale, out of memory).
    bool SetCursor(const CImage& image, int hotX, int hotY);
    // Back to the system's own cursor (the arrow), shown or hidden as before.
    void ResetCursor();
    // The window's title, UTF-8; null leaves it as it is. On X11, SDL 2 passes it through Xlib's
    // text conversion, which refuses a title with a character outside the character sets Xlib
    // knows (an en dash, for one): the title there stays as it was.
    void SetTitle(const char* utf8);
    // The window's icon, as the window system shows it (a taskbar, a window list), alpha kept.
    // False, and the icon left as it was, for an image of no pixels or one SDL cannot take.
    bool SetIcon(const CImage& image);

    // Turns a position in the window's points, as SDL's mouse events give it, into the buffer
    // pixel shown there, by the placement Open or the last Present made (whichever came last):
    // points to device pixels by the ratio of the render target's size to the window's, then to
    // the buffer by `shown` and `scale`. Over the bars the result lies outside the buffer. On a
    // screen opened without Options it is left as it is.
    void WindowToBuffer(int& x, int& y) const;

    // The index of pixel (x, y) in the pixel array: y * width + x, worked out in std::ptrdiff_t,
    // so that it holds in memory of the caller's of more than INT_MAX pixels too.
    std::ptrdiff_t Offset(int x, int y) const { return std::ptrdiff_t{y} * width + x; }
    // Per-pixel access. Nothing is checked: the pixel array must exist and (x, y) lie inside it.
    void PutPixel(int x, int y, CColor c) { pixels[Offset(x, y)] = c; }
    CColor GetPixel(int x, int y) const { return pixels[Offset(x, y)]; }

    // A canvas over the pixel array as `pixels`, `width` and `height` are now: pitch `width` (no
    // gap between rows), clip the whole array, blend Copy. Everything CCanvas draws (shapes, blits)
    // goes onto the screen through it.
    CCanvas Canvas() const { return CCanvas(pixels, width, height); }

    // Canvas().Line: sets every pixel of the straight line from (x0, y0) to (x1, y1) that lies in
    // the pixel array to c, both end points included, with integer arithmetic only (CCanvas::Line
    // has the rule). Any coordinates: the pixels outside the array are left out. A zero-length
    // line draws nothing. A line and its reverse may differ in their middle pixels.
    void Line(int x0, int y0, int x1, int y1, CColor c);

private:
    // The render target's and the window's sizes at the last placement.
    int outputW = 0;
    int outputH = 0;
    int windowW = 0;
    int windowH = 0;

    // The cursor SetCursor made, null for the system's; its image, hot spot and the scale it was
    // made at.
    SDL_Cursor* cursor = nullptr;
    CImage cursorImage;
    int cursorHotX = 0;
    int cursorHotY = 0;
    int cursorScale = 0;

    // Places the buffer on the render target as it is now: `scale` and `shown`; makes the cursor
    // again when the scale changed.
    void Fit();
    // Sets `made` as the cursor and frees the one SetCursor made before.
    void UseCursor(SDL_Cursor* made);
};

extern CScreen screen;
