// The frame probe: preloaded (LD_PRELOAD) into a program to count what it does from outside. It
// stands in for SDL_RenderPresent and SDL_PollEvent and hands every call on to SDL unchanged,
// counting presents, polls and the events taken, and reading the process's CPU clock as each
// present comes in. It keeps one line in the file named by TRISEL_PROBE_FILE:
//
//   frames <presents> polls <calls> events <taken> cpu_ns <CPU>
//
// where <CPU> is the process's CPU time (all threads) from the first present to the last, in ns.
// TRISEL_PROBE_WRITE says when the line is written:
//   live (the default)  after every present and every event taken, and at exit: for the scripts
//                       that watch a long run (memcheck, soak) and need the counts as they go;
//   exit                once, at exit: the whole-process benchmark, where the probe must do no
//                       more between two presents than read the clock.
//
// Usage: LD_PRELOAD=libtrisel_frame_probe.so TRISEL_PROBE_FILE=/tmp/counts trisel
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

unsigned long frames = 0;
unsigned long polls = 0;
unsigned long events = 0;
long long firstCpuNs = 0;
long long lastCpuNs = 0;
int fd = -2;  // -2: not opened yet; -1: no file asked for or it cannot be opened

bool WritesLive() {
    static const bool live = [] {
        const char* when = std::getenv("TRISEL_PROBE_WRITE");
        return when == nullptr || std::strcmp(when, "exit") != 0;
    }();
    return live;
}

long long ProcessCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

template <typename F>
F Next(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    if (symbol == nullptr) {
        std::fprintf(stderr, "frame probe: %s not found\n", name);
        std::abort();
    }
    F f;
    std::memcpy(&f, &symbol, sizeof f);  // object to function pointer, as POSIX allows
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
    char line[128];
    // Fixed width, so that a shorter line never leaves the end of a longer one behind.
    const int n =
        std::snprintf(line, sizeof line, "frames %12lu polls %12lu events %12lu cpu_ns %20lld\n",
                      frames, polls, events, lastCpuNs - firstCpuNs);
    if (n > 0 && pwrite(fd, line, static_cast<std::size_t>(n), 0) != n) {
        fd = -1;
    }
}

// Only in a process that called SDL: the probe is preloaded into wrappers such as timeout too, and
// their exit must not overwrite the program's line.
struct WriteAtExit {
    ~WriteAtExit() {
        if (frames != 0 || polls != 0) {
            Write();
        }
    }
} writeAtExit;

}  // namespace

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    lastCpuNs = ProcessCpuNs();
    static const auto real = Next<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
    if (frames == 0) {
        firstCpuNs = lastCpuNs;
    }
    real(renderer);
    ++frames;
    if (WritesLive()) {
        Write();
    }
}

extern "C" int SDL_PollEvent(SDL_Event* event) {
    static const auto real = Next<int (*)(SDL_Event*)>("SDL_PollEvent");
    const int taken = real(event);
    ++polls;
    if (taken != 0 && event != nullptr) {
        ++events;
        if (WritesLive()) {
            Write();
        }
    }
    return taken;
}
