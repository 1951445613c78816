// Linked into the test programs that run SDL in-process: SDL gets its dummy video driver, where
// only the software renderer can be created, before any test starts. The program itself never
// sets these.
#include <cstdlib>

namespace {

const bool kDummyVideo = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    return true;
}();

}  // namespace
