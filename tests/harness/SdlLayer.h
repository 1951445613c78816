#pragma once

#include <SDL.h>

namespace harness {

// Whether the SDL 2 in use is SDL 2's compatibility layer over SDL 3 (Debian unstable's
// libsdl2-dev), whose versions are numbered 2.x.50 and up. A few of its behaviours differ from
// SDL 2's own; the tests that meet them say which and why.
inline bool Sdl3sLayer() {
    SDL_version v;
    SDL_GetVersion(&v);
    return v.patch >= 50;
}

}  // namespace harness
