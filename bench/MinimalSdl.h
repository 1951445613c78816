#pragma once
// What the two plain SDL programs, minimal_sdl.cpp and latency_minimal.cpp, share, on SDL alone
// and nothing of the kit: trisel's window size, the check of SDL's results, and the window, the
// renderer and the ARGB8888 static texture trisel's screen makes, opened and closed.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace minimal {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// `handle`, or, when it is null, SDL's error printed and the program ended with status 1.
template <typename T>
T* Checked(T* handle, const char* what) {
    if (handle == nullptr) {
        std::printf("Error in %s : %s\n", what, SDL_GetError());
        std::exit(1);
    }
    return handle;
}

// The same for a call that returns 0 on success.
inline void Checked(int result, const char* what) {
    if (result != 0) {
        std::printf("Error in %s : %s\n", what, SDL_GetError());
        std::exit(1);
    }
}

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
};

// SDL's timer and video, a shown window of w x h with `flags` besides SDL_WINDOW_SHOWN, its
// accelerated renderer and a kWidth x kHeight ARGB8888 static texture.
inline Window Open(const char* title, int w, int h, Uint32 flags) {
    Checked(SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO), "SDL_Init");
    Window opened;
    opened.window =
        Checked(SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                                 SDL_WINDOW_SHOWN | flags),
                "SDL_CreateWindow");
    opened.renderer = Checked(SDL_CreateRenderer(opened.window, -1, SDL_RENDERER_ACCELERATED),
                              "SDL_CreateRenderer");
    opened.texture = Checked(SDL_CreateTexture(opened.renderer, SDL_PIXELFORMAT_ARGB8888,
                                               SDL_TEXTUREACCESS_STATIC, kWidth, kHeight),
                             "SDL_CreateTexture");
    return opened;
}

// The texture, the renderer and the window destroyed, then SDL ended.
inline void Close(const Window& opened) {
    SDL_DestroyTexture(opened.texture);
    SDL_DestroyRenderer(opened.renderer);
    SDL_DestroyWindow(opened.window);
    SDL_Quit();
}

}  // namespace minimal
