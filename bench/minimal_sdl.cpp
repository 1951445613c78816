// The least an SDL program must do to show trisel's picture: the same window, renderer and
// ARGB8888 static texture, a frame buffer of the same size, and each frame nothing but upload,
// copy, present, the same 20 ms wait and polling until the queue is empty. It draws nothing after
// the first frame.
// With `--scale N` it shows the buffer the way trisel's scaled window does: a window N times the
// size, HiDPI drawing, SDL's logical size at whole scales with nearest sampling, and the target
// cleared to black before each copy for the bars.
// The whole-process comparison runs trisel against it.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

template <typename T>
T* Checked(T* handle, const char* what) {
    if (handle == nullptr) {
        std::printf("Error in %s : %s\n", what, SDL_GetError());
        std::exit(1);
    }
    return handle;
}

void Checked(int result, const char* what) {
    if (result != 0) {
        std::printf("Error in %s : %s\n", what, SDL_GetError());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    const int scale = argc == 3 && std::strcmp(argv[1], "--scale") == 0 ? std::atoi(argv[2]) : 0;
    Checked(SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO), "SDL_Init");
    SDL_Window* window = Checked(
        SDL_CreateWindow("Trisel 7", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         kWidth * (scale > 0 ? scale : 1), kHeight * (scale > 0 ? scale : 1),
                         SDL_WINDOW_SHOWN | (scale > 0 ? Uint32{SDL_WINDOW_ALLOW_HIGHDPI} : 0u)),
        "SDL_CreateWindow");
    SDL_Renderer* renderer =
        Checked(SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED), "SDL_CreateRenderer");
    SDL_Texture* texture = Checked(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                     SDL_TEXTUREACCESS_STATIC, kWidth, kHeight),
                                   "SDL_CreateTexture");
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
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
