// Linked into the test programs that run SDL in-process: SDL gets its dummy video driver before
// any test starts. Nothing else is set: the dummy driver has no accelerated renderer, so the
// screen falls back to SDL's software renderer there by itself, as a headless program's does. The
// program itself never sets this. SDL_setenv writes the environment SDL reads on every platform
// (on Windows, the process's own, which the C library's copy is not).
#include <SDL.h>

namespace {

const bool kDummyVideo = [] {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    return true;
}();

}  // namespace
