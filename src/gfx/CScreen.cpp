#include "gfx/CScreen.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "sdl/CSDL.h"

CScreen screen;

void CScreen::Open(const char* title, int w, int h) {
    sdl.Init(SDL_INIT_TIMER | SDL_INIT_VIDEO);
    width = w;
    height = h;
    window = sdl.CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                              SDL_WINDOW_SHOWN);
    renderer = sdl.CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
}

void CScreen::CreateBuffer() {
    texture = sdl.CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width,
                                height);
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    pixels = new CColor[count];
    // Transparent black until the first Clear, not the opaque black a CColor starts as.
    std::memset(static_cast<void*>(pixels), 0, count * sizeof(CColor));
}

void CScreen::Close() {
    if (pixels != nullptr) {
        delete[] pixels;
        sdl.DestroyTexture(texture);
    }
    sdl.DestroyRenderer(renderer);
    sdl.DestroyWindow(window);
    sdl.Quit();
}

void CScreen::Clear(CColor c) {
    if (pixels != nullptr) {
        std::fill_n(pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height), c);
    } else {
        sdl.SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
        sdl.RenderClear(renderer);
    }
}

void CScreen::Present() {
    if (pixels != nullptr) {
        sdl.UpdateTexture(texture, nullptr, pixels, width * static_cast<int>(sizeof(CColor)));
        sdl.RenderCopy(renderer, texture, nullptr, nullptr);
    }
    sdl.RenderPresent(renderer);
}
