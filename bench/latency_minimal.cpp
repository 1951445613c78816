// The least an SDL program must do to answer a click the way the sketch example answers it, in the
// same frame structure: each frame uploads the whole buffer, copies it over the window, presents,
// waits 20 ms, then takes every pending event; a left-button press sets the pixel under the
// pointer (clamped like the sketch's points) to white, which the next frame shows. Used by
// latency_bench as the reference for the sketch's input latency.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kMargin = 4;

template <typename T>
T* Checked(T* handle, const char* what) {
    if (handle == nullptr) {
        std::printf("Error in %s : %s\n", what, SDL_GetError());
        std::exit(1);
    }
    return handle;
}

int Clamp(int v, int low, int high) {
    return v < low ? low : v > high ? high : v;
}

}  // namespace

int main(int /*argc*/, char* /*argv*/[]) {
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0) {
        std::printf("Error in SDL_Init : %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        Checked(SDL_CreateWindow("Trisel latency minimal", SDL_WINDOWPOS_UNDEFINED,
                                 SDL_WINDOWPOS_UNDEFINED, kWidth, kHeight, SDL_WINDOW_SHOWN),
                "SDL_CreateWindow");
    SDL_Renderer* renderer =
        Checked(SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED), "SDL_CreateRenderer");
    SDL_Texture* texture = Checked(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                     SDL_TEXTUREACCESS_STATIC, kWidth, kHeight),
                                   "SDL_CreateTexture");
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
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
