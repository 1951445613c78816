// A preloaded counter for the long runs of the real program (memcheck, soak): it passes
// SDL_RenderPresent and SDL_PollEvent through unchanged and keeps, in the file named by
// TRISEL_PROBE_FILE, one line "frames <presents> polls <calls> events <taken>" that it rewrites
// after every present and every event taken. The scripts read it to know how many frames really
// ran and how many events the program took, instead of guessing from the clock.
//
// Usage: LD_PRELOAD=libtrisel_frame_probe.so TRISEL_PROBE_FILE=/tmp/counts trisel
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

unsigned long frames = 0;
unsigned long polls = 0;
unsigned long events = 0;
int fd = -2;  // -2: not opened yet; -1: no file asked for or it cannot be opened

template <typename F>
F Next(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    if (symbol == nullptr) {
        std::fprintf(stderr, "frame probe: %s not found\n", name);
        std::abort();
    }
    F f;
    std::memcpy(&f, &symbol, sizeof f);
    return f;
}

void Write() {
    if (fd == -2) {
        const char* path = std::getenv("TRISEL_PROBE_FILE");
        fd = path == nullptr ? -1 : open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (fd < 0) {
        return;
    }
    char line[96];
    // Fixed width, so that a shorter line never leaves the end of a longer one behind.
    const int n = std::snprintf(line, sizeof line, "frames %12lu polls %12lu events %12lu\n",
                                frames, polls, events);
    if (n > 0 && pwrite(fd, line, static_cast<std::size_t>(n), 0) != n) {
        fd = -1;
    }
}

}  // namespace

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    static const auto real = Next<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
    real(renderer);
    ++frames;
    Write();
}

extern "C" int SDL_PollEvent(SDL_Event* event) {
    static const auto real = Next<int (*)(SDL_Event*)>("SDL_PollEvent");
    const int taken = real(event);
    ++polls;
    if (taken != 0 && event != nullptr) {
        ++events;
        Write();
    }
    return taken;
}
