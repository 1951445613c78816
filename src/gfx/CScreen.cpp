#include "gfx/CScreen.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <new>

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
    pixels = new (std::nothrow) CColor[count];
    if (pixels == nullptr) {
        sdl.OutOfMemory("CScreen::CreateBuffer");
    }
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
        // The C library's fills are vectorised and a plain loop of 32-bit stores is not (the build
        // targets the baseline instruction set): a byte fill when all four bytes agree, else the
        // 32-bit wide-character fill where wchar_t is 32 bits wide.
        const std::size_t count =
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        if (c.b == c.g && c.b == c.r && c.b == c.a) {
            std::memset(static_cast<void*>(pixels), c.b, count * sizeof(CColor));
        } else if constexpr (sizeof(wchar_t) == sizeof(CColor)) {
            std::wmemset(reinterpret_cast<wchar_t*>(pixels), static_cast<wchar_t>(c.Argb()), count);
        } else {
            std::fill_n(pixels, count, c);
        }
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
