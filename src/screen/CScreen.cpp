#include "screen/CScreen.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "draw/Pixels.h"
#include "image/CImage.h"
#include "sdl/CSDL.h"

CScreen screen;

static_assert(CScreen::kMaxPixels == CImage::kMaxPixels, "the screen's array is an image's size");

namespace {

// Ends the process with Open's error line when no window can show a w x h pixel array. Checked
// before SDL starts, and before any division by the size.
void CheckSize(int w, int h) {
    if (w <= 0 || h <= 0) {
        sdl.SetError("the width and the height must be 1 or more");
        sdl.Fatal("CScreen::Open");
    }
}

// An accelerated renderer where SDL can make one for the window, else SDL's software renderer
// (on SDL's dummy driver, say, or a machine without a working GPU driver). When neither can be
// made, the error line is the software renderer's, from CSDL::CreateRenderer.
// SDL's game controllers, for CSystem's pads. A machine may have none, and an SDL may have no
// joystick support: then no pad ever connects, and the screen opens all the same.
void StartPads() {
    sdl.InitSubSystem(SDL_INIT_GAMECONTROLLER);
}

SDL_Renderer* CreateRenderer(SDL_Window* window) {
    SDL_Renderer* const accelerated = sdl.TryCreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (accelerated != nullptr) {
        return accelerated;
    }
    return sdl.CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

}  // namespace

void CScreen::Open(const char* title, int w, int h) {
    CheckSize(w, h);
    sdl.Init(SDL_INIT_TIMER | SDL_INIT_VIDEO);
    StartPads();
    width = w;
    height = h;
    window = sdl.CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                              SDL_WINDOW_SHOWN);
    renderer = CreateRenderer(window);
}

namespace {

// The largest whole scale at which a w x h window fits the first display's usable area, at least 1.
int FittingScale(int w, int h) {
    SDL_Rect usable;
    sdl.GetDisplayUsableBounds(0, &usable);
    return std::max(1, std::min(usable.w / w, usable.h / h));
}

}  // namespace

void CScreen::Open(const char* title, int w, int h, const Options& options) {
    CheckSize(w, h);
    if (options.scale < 0) {
        sdl.SetError("the scale must be 0 (fit the display) or more");
        sdl.Fatal("CScreen::Open");
    }
    sdl.Init(SDL_INIT_TIMER | SDL_INIT_VIDEO);
    StartPads();
    width = w;
    height = h;
    scaled = true;
    const int windowScale = options.scale == 0 ? FittingScale(w, h) : options.scale;
    if (windowScale > std::numeric_limits<int>::max() / std::max(w, h)) {
        sdl.SetError("the window would be too large");
        sdl.Fatal("CScreen::Open");
    }
    Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    if (options.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    window = sdl.CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                              w * windowScale, h * windowScale, flags);
    renderer = CreateRenderer(window);
    Fit();  // so that mouse positions map before the first Present
}

namespace {

// The cursor of `image` at `scale`: each pixel a scale x scale block, the hot spot the top-left
// pixel of its block. Null when SDL cannot make it or its size does not fit an int.
SDL_Cursor* ScaledCursor(const CImage& image, int hotX, int hotY, int scale) {
    const int w = image.Width();
    const int h = image.Height();
    // The surface's rows are w * scale * 4 bytes.
    if (w > std::numeric_limits<int>::max() / 4 / scale ||
        h > std::numeric_limits<int>::max() / scale) {
        return nullptr;
    }
    SDL_Surface* surface =
        sdl.TryCreateRGBSurfaceWithFormat(0, w * scale, h * scale, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) {
        return nullptr;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(scale) * 4;
    for (int y = 0; y < h; ++y) {
        Uint8* const first = static_cast<Uint8*>(surface->pixels) +
                             static_cast<std::ptrdiff_t>(y) * scale * surface->pitch;
        Uint32* out = reinterpret_cast<Uint32*>(first);
        for (int x = 0; x < w; ++x) {
            const Uint32 argb = image.GetPixel(x, y).Argb();  // ARGB8888 is this word
            for (int k = 0; k < scale; ++k) {
                *out++ = argb;
            }
        }
        for (int k = 1; k < scale; ++k) {
            std::memcpy(first + static_cast<std::ptrdiff_t>(k) * surface->pitch, first, rowBytes);
        }
    }
    // SDL keeps a copy of the pixels in the cursor.
    SDL_Cursor* const made = sdl.TryCreateColorCursor(surface, hotX * scale, hotY * scale);
    sdl.FreeSurface(surface);
    return made;
}

}  // namespace

// The placement is worked out here rather than left to SDL's logical size: SDL versions differ in
// where they put a buffer that does not fit, and in how they round mouse positions into it.
void CScreen::Fit() {
    sdl.GetRendererOutputSize(renderer, &outputW, &outputH);
    sdl.GetWindowSize(window, &windowW, &windowH);
    scale = std::max(1, std::min(outputW / width, outputH / height));
    // Truncation toward zero: an odd spare pixel, or an odd cut, falls on the right or the bottom.
    shown = {(outputW - scale * width) / 2, (outputH - scale * height) / 2, scale * width,
             scale * height};
    if (cursor != nullptr && scale != cursorScale) {
        cursorScale = scale;  // tried once for each new scale, whether SDL makes it or not
        if (SDL_Cursor* const made = ScaledCursor(cursorImage, cursorHotX, cursorHotY, scale)) {
            UseCursor(made);
        }
    }
}

namespace {

// a / b rounded toward minus infinity, for b > 0: a position left of or above the picture stays
// outside it.
int FloorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

void CScreen::WindowToBuffer(int& x, int& y) const {
    if (!scaled || windowW <= 0 || windowH <= 0) {
        return;
    }
    // Window points to drawable pixels (more than one per point on a HiDPI display), then to the
    // buffer pixel whose block holds that device pixel.
    const long long px = static_cast<long long>(x) * outputW / windowW;
    const long long py = static_cast<long long>(y) * outputH / windowH;
    x = FloorDiv(static_cast<int>(px) - shown.x, scale);
    y = FloorDiv(static_cast<int>(py) - shown.y, scale);
}

void CScreen::CreateBuffer() {
    // Before the texture, which on the software renderer is a copy of the array's size.
    if (static_cast<long long>(width) * height > kMaxPixels) {
        sdl.SetError("the pixel array would be too large (at most 2147483647 pixels)");
        sdl.Fatal("CScreen::CreateBuffer");
    }
    texture = sdl.CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width,
                                height);
    if (scaled) {
        // Named rather than left to SDL's hint, which a user's environment may set to linear.
        sdl.SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    }
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    pixels = new (std::nothrow) CColor[count];
    if (pixels == nullptr) {
        sdl.OutOfMemory("CScreen::CreateBuffer");
    }
    ownPixels = pixels;
    // Transparent black until the first Clear, not the opaque black a CColor starts as.
    std::memset(static_cast<void*>(pixels), 0, count * sizeof(CColor));
}

void CScreen::Close() {
    // Memory a caller pointed `pixels` at stays the caller's.
    if (ownPixels != nullptr) {
        delete[] ownPixels;
    }
    if (texture != nullptr) {
        sdl.DestroyTexture(texture);
    }
    ResetCursor();
    sdl.DestroyRenderer(renderer);
    sdl.DestroyWindow(window);
    sdl.Quit();
}

void CScreen::Clear(CColor c) {
    if (pixels != nullptr) {
        FillPixels(pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height), c);
    } else {
        sdl.SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
        sdl.RenderClear(renderer);
    }
}

void CScreen::Present() {
    if (pixels != nullptr) {
        sdl.UpdateTexture(texture, nullptr, pixels, width * static_cast<int>(sizeof(CColor)));
        if (scaled) {
            // The window may have been resized or made fullscreen since the last frame. The bars:
            // the copy covers only the centre, and the target's other pixels hold whatever was
            // there before.
            Fit();
            sdl.SetRenderDrawColor(renderer, 0, 0, 0, 255);
            sdl.RenderClear(renderer);
            sdl.RenderCopy(renderer, texture, nullptr, &shown);
        } else {
            sdl.RenderCopy(renderer, texture, nullptr, nullptr);
        }
    }
    sdl.RenderPresent(renderer);
}

void CScreen::SetFullscreen(bool on) {
    sdl.SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool CScreen::IsFullscreen() const {
    return (sdl.GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void CScreen::Line(int x0, int y0, int x1, int y1, CColor c) {
    Canvas().Line(x0, y0, x1, y1, c);
}

void CScreen::ShowCursor(bool show) {
    if (window != nullptr) {
        sdl.TryShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    }
}

void CScreen::UseCursor(SDL_Cursor* made) {
    // The new one first: freeing the cursor in use would show the system's for a moment.
    sdl.SetCursor(made);
    if (cursor != nullptr) {
        sdl.FreeCursor(cursor);
    }
    cursor = made;
}

bool CScreen::SetCursor(const CImage& image, int hotX, int hotY) {
    if (window == nullptr || image.Width() <= 0 || image.Height() <= 0 || hotX < 0 || hotY < 0 ||
        hotX >= image.Width() || hotY >= image.Height()) {
        return false;
    }
    SDL_Cursor* const made = ScaledCursor(image, hotX, hotY, scale);
    if (made == nullptr) {
        return false;
    }
    UseCursor(made);
    cursorImage = image;
    cursorHotX = hotX;
    cursorHotY = hotY;
    cursorScale = scale;
    return true;
}

void CScreen::ResetCursor() {
    if (cursor == nullptr) {
        return;
    }
    sdl.SetCursor(sdl.GetDefaultCursor());
    sdl.FreeCursor(cursor);
    cursor = nullptr;
    cursorImage = CImage();
}

void CScreen::SetTitle(const char* utf8) {
    if (window != nullptr && utf8 != nullptr) {
        sdl.SetWindowTitle(window, utf8);
    }
}

bool CScreen::SetIcon(const CImage& image) {
    const int w = image.Width();
    const int h = image.Height();
    if (window == nullptr || w <= 0 || h <= 0 || w > std::numeric_limits<int>::max() / 4) {
        return false;
    }
    // Over the image's own pixels, which SDL only reads: SDL_SetWindowIcon keeps a copy.
    SDL_Surface* surface = sdl.TryCreateRGBSurfaceWithFormatFrom(
        const_cast<CColor*>(image.Pixels()), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) {
        return false;
    }
    sdl.SetWindowIcon(window, surface);
    sdl.FreeSurface(surface);
    return true;
}
