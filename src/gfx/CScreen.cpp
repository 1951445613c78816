#include "gfx/CScreen.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
    sdl.DestroyRenderer(renderer);
    sdl.DestroyWindow(window);
    sdl.Quit();
}

void CScreen::Clear(CColor c) {
    if (pixels != nullptr) {
        Fill(pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height), c);
    } else {
        sdl.SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
        sdl.RenderClear(renderer);
    }
}

// The C library's fills are vectorised and a plain loop of 32-bit stores is not (the build targets
// the baseline instruction set). A colour of four equal bytes is a byte fill. Otherwise an array
// aligned for wchar_t, as every array new[] makes, takes the 32-bit wide-character fill where
// wchar_t is 32 bits wide; an array at any other address (a CColor needs no alignment, so a
// caller's may start at any byte) gets one block filled pixel by pixel and copied over the rest.
void CScreen::Fill(CColor* to, std::size_t count, CColor c) {
    if (c.b == c.g && c.b == c.r && c.b == c.a) {
        std::memset(static_cast<void*>(to), c.b, count * sizeof(CColor));
        return;
    }
    if constexpr (sizeof(wchar_t) == sizeof(CColor)) {
        if (reinterpret_cast<std::uintptr_t>(to) % alignof(wchar_t) == 0) {
            std::wmemset(reinterpret_cast<wchar_t*>(to), static_cast<wchar_t>(c.Argb()), count);
            return;
        }
    }
    constexpr std::size_t kBlock = 1024;  // 4 KiB: stays in the first-level cache while copied
    const std::size_t block = std::min(count, kBlock);
    std::fill_n(to, block, c);
    for (std::size_t done = block; done < count; done += block) {
        std::memcpy(static_cast<void*>(to + done), static_cast<const void*>(to),
                    std::min(block, count - done) * sizeof(CColor));
    }
}

void CScreen::Present() {
    if (pixels != nullptr) {
        sdl.UpdateTexture(texture, nullptr, pixels, width * static_cast<int>(sizeof(CColor)));
        sdl.RenderCopy(renderer, texture, nullptr, nullptr);
    }
    sdl.RenderPresent(renderer);
}
