#include <SDL.h>

#include <cstdio>

// Prints the name of the video driver SDL picks in this environment, as the program's own
// SDL_Init would pick it, or "none: <SDL's error>" when it picks none.
int main(int, char**) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::printf("none: %s\n", SDL_GetError());
        return 1;
    }
    std::printf("%s\n", SDL_GetCurrentVideoDriver());
    SDL_Quit();
    return 0;
}
