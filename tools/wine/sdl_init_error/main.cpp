// sdl-init-error.exe: makes the program's first SDL call, SDL_Init for timer and video, with the
// same SDL and entry convention as the program, and prints SDL's error text for it on one line.
// trisel-wine-check compares the program's failure line with this text, so the check holds
// whatever wording the SDL in use has. Exits with 0 when SDL_Init failed (the text is printed),
// with 2 when it succeeded.
#include <SDL.h>

#include <cstdio>

int main(int /*argc*/, char* /*argv*/[]) {
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) == 0) {
        SDL_Quit();
        std::fprintf(stderr, "SDL_Init succeeded\n");
        return 2;
    }
    std::printf("%s\n", SDL_GetError());
    return 0;
}
