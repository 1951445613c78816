// The least an SDL program must do to show trisel's picture: the same window, renderer and
// ARGB8888 static texture, a frame buffer of the same size, and each frame nothing but upload,
// copy, present, the same 20 ms wait and polling until the queue is empty. It draws nothing after
// the first frame.
// The whole-process comparison runs trisel against it.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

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

int main(int /*argc*/, char* /*argv*/[]) {
    Checked(SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO), "SDL_Init");
    SDL_Window* window =
        Checked(SDL_CreateWindow("Trisel 7", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                 kWidth, kHeight, SDL_WINDOW_SHOWN),
                "SDL_CreateWindow");
    SDL_Renderer* renderer =
        Checked(SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED), "SDL_CreateRenderer");
    SDL_Texture* texture = Checked(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                     SDL_TEXTUREACCESS_STATIC, kWidth, kHeight),
                                   "SDL_CreateTexture");
    Uint32* pixels = new Uint32[kWidth * kHeight];
    for (int i = 0; i < kWidth * kHeight; ++i) {
        pixels[i] = 0xFF000000u;  // opaque black, as trisel clears to
    }

    bool quit = false;
    while (!quit) {
        Checked(
            SDL_UpdateTexture(texture, nullptr, pixels, kWidth * static_cast<int>(sizeof(Uint32))),
            "SDL_UpdateTexture");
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
