// The least an SDL program must do to show trisel's picture: the same window, renderer and
// ARGB8888 static texture, a frame buffer of the same size, and each frame nothing but upload,
// copy, present, the same 20 ms wait and polling until the queue is empty. It draws nothing after
// the first frame.
// With `--scale N` it shows the buffer the way trisel's scaled window does: a window N times the
// size, HiDPI drawing, SDL's logical size at whole scales with nearest sampling, and the target
// cleared to black before each copy for the bars.
// The whole-process comparison runs trisel against it. The window, renderer and texture come from
// MinimalSdl.h, which latency_minimal.cpp shares: SDL alone, as here.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "MinimalSdl.h"

namespace {

using minimal::Checked;
using minimal::kHeight;
using minimal::kWidth;

}  // namespace

int main(int argc, char* argv[]) {
    const int scale = argc == 3 && std::strcmp(argv[1], "--scale") == 0 ? std::atoi(argv[2]) : 0;
    const minimal::Window opened = minimal::Open("Trisel 7", kWidth * (scale > 0 ? scale : 1),
                                                 kHeight * (scale > 0 ? scale : 1),
                                                 scale > 0 ? Uint32{SDL_WINDOW_ALLOW_HIGHDPI} : 0u);
    SDL_Renderer* renderer = opened.renderer;
    SDL_Texture* texture = opened.texture;
    if (scale > 0) {
        Checked(SDL_RenderSetLogicalSize(renderer, kWidth, kHeight), "SDL_RenderSetLogicalSize");
        Checked(SDL_RenderSetIntegerScale(renderer, SDL_TRUE), "SDL_RenderSetIntegerScale");
        Checked(SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest), "SDL_SetTextureScaleMode");
    }
    Uint32* pixels = new Uint32[kWidth * kHeight];
    for (int i = 0; i < kWidth * kHeight; ++i) {
        pixels[i] = 0xFF000000u;  // opaque black, as trisel clears to
    }

    bool quit = false;
    while (!quit) {
        Checked(
            SDL_UpdateTexture(texture, nullptr, pixels, kWidth * static_cast<int>(sizeof(Uint32))),
            "SDL_UpdateTexture");
        if (scale > 0) {
            Checked(SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255), "SDL_SetRenderDrawColor");
            Checked(SDL_RenderClear(renderer), "SDL_RenderClear");
        }
        Checked(SDL_RenderCopy(renderer, texture, nullptr, nullptr), "SDL_RenderCopy");
        SDL_RenderPresent(renderer);
        SDL_Delay(20);
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            quit = quit || event.type == SDL_QUIT;
        }
    }

    delete[] pixels;
    minimal::Close(opened);
    return 0;
}
