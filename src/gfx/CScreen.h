#pragma once

#include <SDL.h>

#include <cstddef>

#include "gfx/CCanvas.h"
#include "gfx/CColor.h"

// The window, its renderer, one texture of the window's size and the software pixel array that all
// drawing goes into. Calling order: Open, optionally CreateBuffer, then any number of Clear,
// drawing and Present, then Close, once and last. Without a pixel array Clear and Present work
// through the renderer alone.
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
    // Where the last Present (or Open) put the buffer on a scaled screen: in the render target's
    // device pixels, at whole scale `scale`; x and y are negative when the target is smaller
    // than the buffer.
    SDL_Rect shown{0, 0, 0, 0};
    int scale = 1;

    // How the Options form of Open shows the w x h pixel array.
    struct Options {
        // The window is w * scale by h * scale; 0 takes the largest whole scale whose window fits
        // the display's usable area, at least 1. Negative is an error.
        int scale = 1;
        // The user may resize the window.
        bool resizable = false;
        // The window starts as desktop fullscreen.
        bool fullscreen = false;
    };

    CScreen() = default;

    // Initialises SDL (timer and video), opens a shown w x h window titled `title` where the
    // window system places it, and an accelerated renderer for it.
    void Open(const char* title, int w, int h);
    // The same with a w x h pixel array shown at whole scales. The window asks for full-resolution
    // drawing on HiDPI displays. Present shows the buffer at the largest whole scale n that fits
    // the window's drawable pixels (which may be more than its size in points), centred, with
    // black bars around it: every buffer pixel is an exact n x n block of device pixels, never
    // filtered. An odd spare column or row goes to the right or the bottom bar. A drawable
    // smaller than w x h shows the buffer at scale 1, centred, its edges cut off evenly (an odd
    // cut takes the extra column or row from the right or the bottom). Mouse positions (CSystem's
    // mouseX, mouseY) are then in buffer pixels whatever the scale; over the bars they lie outside
    // 0..w-1, 0..h-1. A negative scale ends the process with "Error in CScreen::Open : ...", status
    // 1, like a failed SDL call.
    void Open(const char* title, int w, int h, const Options& options);
    // Creates the texture and the pixel array; every pixel then reads (0, 0, 0, 0), alpha included.
    // When the array cannot be allocated the process ends like a failed SDL call:
    // "Error in CScreen::CreateBuffer : Out of memory", status 1.
    void CreateBuffer();
    // Frees the pixel array CreateBuffer made and destroys the texture (if there is one), then the
    // renderer and the window, and shuts SDL down. `pixels` keeps its old value and must not be
    // used again.
    void Close();

    // With a pixel array, fills it with c and makes no SDL call; without one, clears the render
    // target to c through the renderer.
    void Clear(CColor c);
    // Uploads the whole pixel array (if any) and copies it over the whole window, then presents.
    void Present();

    // Desktop fullscreen on, or back to the window it was before. Needs a window manager on X11.
    void SetFullscreen(bool on);
    bool IsFullscreen() const;
    // Turns a position in the window's points, as SDL's mouse events give it, into the buffer
    // pixel shown there, by the placement of the last Present; over the bars the result lies
    // outside the buffer. On a screen opened without Options it is left as it is.
    void WindowToBuffer(int& x, int& y) const;

    // The index of pixel (x, y) in the pixel array: y * width + x.
    int Offset(int x, int y) const { return y * width + x; }
    // Per-pixel access. Nothing is checked: the pixel array must exist and (x, y) lie inside it.
    void PutPixel(int x, int y, CColor c) { pixels[Offset(x, y)] = c; }
    CColor GetPixel(int x, int y) const { return pixels[Offset(x, y)]; }

    // A canvas over the pixel array as `pixels`, `width` and `height` are now: clip the whole
    // array, blend Copy. Everything CCanvas draws (shapes, blits) goes onto the screen through it.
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

    // Places the buffer on the render target as it is now: `scale` and `shown`.
    void Fit();
};

extern CScreen screen;
