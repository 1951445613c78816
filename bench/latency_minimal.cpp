// The least an SDL program must do to answer a click the way the sketch example answers it, in the
// same frame structure: each frame uploads the whole buffer, copies it over the window, presents,
// waits 20 ms, then takes every pending event; a left-button press sets the pixel under the
// pointer (clamped like the sketch's points) to white, which the next frame shows. Used by
// latency_bench as the reference for the sketch's input latency. The window, renderer and texture
// come from MinimalSdl.h, which minimal_sdl.cpp shares: SDL alone, as here.
#include <SDL.h>

#include "MinimalSdl.h"

namespace {

using minimal::kHeight;
using minimal::kWidth;
constexpr int kMargin = 4;

int Clamp(int v, int low, int high) {
    return v < low ? low : v > high ? high : v;
}

}  // namespace

int main(int /*argc*/, char* /*argv*/[]) {
    const minimal::Window opened = minimal::Open("Trisel latency minimal", kWidth, kHeight, 0);
    SDL_Renderer* renderer = opened.renderer;
    SDL_Texture* texture = opened.texture;
    Uint32* pixels = new Uint32[kWidth * kHeight];
    for (int i = 0; i < kWidth * kHeight; ++i) {
        pixels[i] = 0xFF000000u;
    }

    bool quit = false;
    while (!quit) {
        SDL_UpdateTexture(texture, nullptr, pixels, kWidth * static_cast<int>(sizeof(Uint32)));
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        SDL_Delay(20);
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            quit = quit || event.type == SDL_QUIT;
            if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
                const int x = Clamp(event.button.x, kMargin, kWidth - 1 - kMargin);
                const int y = Clamp(event.button.y, kMargin, kHeight - 1 - kMargin);
                pixels[y * kWidth + x] = 0xFFFFFFFFu;
            }
        }
    }

    delete[] pixels;
    minimal::Close(opened);
    return 0;
}
