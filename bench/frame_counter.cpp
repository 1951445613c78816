// Preloaded (LD_PRELOAD) into a program to count the frames it presents: it stands in for
// SDL_RenderPresent, counts the call, notes the process's CPU time and hands the call on to SDL
// unchanged. At exit it writes "<frames> <CPU ns from the first to the last present>" to the file
// named by TRISEL_FRAME_COUNT_FILE.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

struct SDL_Renderer;  // opaque here: only handed on

namespace {

long presented = 0;
long long firstCpuNs = 0;
long long lastCpuNs = 0;

long long ProcessCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

using PresentFn = void (*)(SDL_Renderer*);

PresentFn RealPresent() {
    static const PresentFn real = [] {
        void* symbol = dlsym(RTLD_NEXT, "SDL_RenderPresent");
        if (symbol == nullptr) {
            std::fprintf(stderr, "frame_counter: no SDL_RenderPresent to hand on to\n");
            std::abort();
        }
        PresentFn fn = nullptr;
        std::memcpy(&fn, &symbol, sizeof fn);  // object to function pointer, as POSIX allows
        return fn;
    }();
    return real;
}

struct WriteCountAtExit {
    ~WriteCountAtExit() {
        const char* path = std::getenv("TRISEL_FRAME_COUNT_FILE");
        if (path == nullptr) {
            return;
        }
        if (std::FILE* f = std::fopen(path, "w")) {
            std::fprintf(f, "%ld %lld\n", presented, lastCpuNs - firstCpuNs);
            std::fclose(f);
        }
    }
} writeCountAtExit;

}  // namespace

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    lastCpuNs = ProcessCpuNs();
    if (presented++ == 0) {
        firstCpuNs = lastCpuNs;
    }
    RealPresent()(renderer);
}
