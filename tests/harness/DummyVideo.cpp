// Linked into the test programs that run SDL in-process: SDL gets its dummy video driver, and the
// software renderer by name, before any test starts. The name is not needed for the screen to
// open (without an accelerated renderer it falls back to the software one), but it keeps the
// tests' read-back pictures the software renderer's everywhere: SDL for Windows makes a direct3d11
// renderer on the dummy driver under Wine. The program itself never sets these. SDL_setenv writes
// the environment SDL reads on every platform (on Windows, the process's own, which the C
// library's copy is not).
#include <SDL.h>

namespace {

const bool kDummyVideo = [] {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_setenv("SDL_RENDER_DRIVER", "software", 1);
    return true;
}();

}  // namespace
