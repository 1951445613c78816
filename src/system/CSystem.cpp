#include "system/CSystem.h"

#include "sdl/CSDL.h"

CSystem sys;

void CSystem::Delay(Uint32 ms) {
    sdl.Delay(ms);
}

bool CSystem::Poll() {
    SDL_Event event;
    if (sdl.PollEvent(&event) == 0) {
        return false;
    }
    switch (event.type) {
        case SDL_QUIT:
            quit = true;
            break;
        case SDL_MOUSEMOTION:
            mouseX = event.motion.x;
            mouseY = event.motion.y;
            break;
        default:
            break;
    }
    return true;
}

void CSystem::Start() {
    startCount = sdl.GetPerformanceCounter();
}

float CSystem::ElapsedMs() const {
    const Uint64 ticks = sdl.GetPerformanceCounter() - startCount;
    return TicksToMs(ticks, sdl.GetPerformanceFrequency());  // the frequency is read second
}

float CSystem::TicksToMs(Uint64 ticks, Uint64 frequency) {
    const double scaled = static_cast<double>(static_cast<float>(ticks)) * 1000.0;
    return static_cast<float>(scaled / static_cast<double>(frequency));
}
