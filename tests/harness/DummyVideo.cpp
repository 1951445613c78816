// Linked into the test programs that run SDL in-process: SDL gets its dummy video driver, where
// only the software renderer can be created, before any test starts. The program itself never
// sets these. SDL_setenv writes the environment SDL reads on every platform (on Windows, the
// process's own, which the C library's copy is not).
#include <SDL.h>

namespace {

const bool kDummyVideo = [] {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_setenv("SDL_RENDER_DRIVER", "software", 1);
    return true;
}();

}  // namespace
