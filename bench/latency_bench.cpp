// Input latency on the X display named by $DISPLAY (scripts/bench.sh starts an Xvfb): from a real
// click, sent through XTest (press and release in one flush), to the first moment the clicked
// pixel shows white in the window, read back with XGetImage. Measured for the sketch example
// (examples/sketch.cpp, built here on the kit from the same source) and for latency_minimal, the
// least SDL program that answers the click the same way in the same frame structure (present,
// 20 ms wait, events).
//
// Each click goes to a pixel of its own; before it the pointer is moved there and left 30 ms, then
// a random 0-20 ms pause puts the click at a random point of the frame. The pixel is read about
// every 0.2 ms. Programs run in alternating order, `rounds` runs of `events` clicks each; each run
// ends with SIGTERM. The frame period is counted by the frame probe (tools/frame-probe), preloaded
// into both: presents during the clicks over the time they took.
//
// Usage: latency_bench [--events N] [--rounds R]   (defaults 30 and 2)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchFiles.h"
#include "harness/Process.h"
#include "harness/XView.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Run {
    std::vector<double> ms;  // one latency per click
    double periodMs = 0;
    std::string problem;
};

bool White(Display* display, Window w, int x, int y) {
    XImage* image = XGetImage(display, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return (p & 0xFFFFFFul) == 0xFFFFFFul;
}

Run Measure(Display* display, const std::string& exe, int events, std::mt19937& rng) {
    Run run;
    const bench::ProbeFile probe("trisel-latency");
    if (!probe.Made()) {
        run.problem = "mkstemp failed";
        return run;
    }
    std::optional<harness::Process> program;
    program.emplace(std::vector<std::string>{exe}, probe.Environment(FRAME_PROBE_LIB));
    harness::XView view("");
    const harness::WindowId w = view.WaitForWindow(program->Pid(), 10s);
    if (w == 0) {
        run.problem = "no window";
    } else {
        std::this_thread::sleep_for(1s);  // the first frames
        int originX = 0;
        int originY = 0;
        Window child = 0;
        XTranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, &originX, &originY,
                              &child);
        std::uniform_int_distribution<int> phaseUs(0, 20000);
        const long long framesBefore = probe.Count("frames");
        const auto started = Clock::now();
        for (int i = 0; i < events && run.problem.empty(); ++i) {
            // A pixel of its own for each click, clear of the sketch's swatch and margin.
            const int x = 20 + (i % 30) * 20;
            const int y = 20 + (i / 30) * 20;
            XTestFakeMotionEvent(display, DefaultScreen(display), originX + x, originY + y,
                                 CurrentTime);
            XSync(display, False);
            std::this_thread::sleep_for(30ms + std::chrono::microseconds(phaseUs(rng)));
            const auto clicked = Clock::now();
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            XFlush(display);
            while (!White(display, w, x, y)) {
                if (Clock::now() - clicked > 2s) {
                    run.problem = "click " + std::to_string(i) + " showed nothing within 2 s";
                    break;
                }
                std::this_thread::sleep_for(200us);
            }
            run.ms.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - clicked).count());
        }
        const double tookMs =
            std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        const long long frames = probe.Count("frames") - framesBefore;
        run.periodMs = frames > 0 ? tookMs / static_cast<double>(frames) : 0;
    }
    if (harness::WaitForHandler(program->Pid(), SIGTERM, 2s)) {
        program->Signal(SIGTERM);
    }
    if (!program->Wait(10s)) {
        program->Kill();
    }
    return run;
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    // Nearest rank.
    const auto rank =
        static_cast<size_t>(std::max(1.0, std::ceil(p * static_cast<double>(v.size()))));
    return v[std::min(rank, v.size()) - 1];
}

}  // namespace

int main(int argc, char* argv[]) {
    int events = 30;
    int rounds = 2;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--events") == 0) {
            events = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::atoi(argv[i + 1]);
        }
    }
    struct Program {
        const char* name;
        const char* exe;
        std::vector<double> ms;
        std::vector<double> periods;
    };
    Program programs[] = {{"sketch", SKETCH_EXE, {}, {}}, {"latency_minimal", MINIMAL_EXE, {}, {}}};
    // One connection for the whole run: an X server resets when its last client leaves, and
    // would not take the next program's connection while it does.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::printf("cannot open display %s\n", XDisplayName(nullptr));
        return 1;
    }
    std::mt19937 rng(20261217);
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            Program& p = programs[(round + k) % 2];  // alternating which goes first
            const Run run = Measure(display, p.exe, events, rng);
            if (!run.problem.empty()) {
                std::printf("%s, round %d: %s\n", p.name, round + 1, run.problem.c_str());
                return 1;
            }
            p.ms.insert(p.ms.end(), run.ms.begin(), run.ms.end());
            p.periods.push_back(run.periodMs);
            std::printf("%s, round %d: %zu clicks, median %.2f ms, frame period %.2f ms\n", p.name,
                        round + 1, run.ms.size(), Percentile(run.ms, 0.5), run.periodMs);
        }
    }
    std::printf("\n%-16s %6s %9s %9s %9s %9s %9s\n", "program", "clicks", "min ms", "median", "p95",
                "max", "period");
    for (const Program& p : programs) {
        std::printf("%-16s %6zu %9.2f %9.2f %9.2f %9.2f %9.2f\n", p.name, p.ms.size(),
                    Percentile(p.ms, 0.0), Percentile(p.ms, 0.5), Percentile(p.ms, 0.95),
                    Percentile(p.ms, 1.0), Percentile(p.periods, 0.5));
    }
    XCloseDisplay(display);
    const Program& sketch = programs[0];
    const Program& minimal = programs[1];
    const double ratio = Percentile(sketch.ms, 0.5) / Percentile(minimal.ms, 0.5);
    // One present: the least latency the minimal program showed, a click that came just before
    // its events were taken, so nearly all of it is the upload, copy and present.
    const double bound = Percentile(sketch.periods, 0.5) + Percentile(minimal.ms, 0.0);
    std::printf("\nmedian, sketch / minimal: %.3f (target <= 1.05: %s)\n", ratio,
                ratio <= 1.05 ? "met" : "missed");
    std::printf("p95 of the sketch: %.2f ms; one frame period plus one present: %.2f ms (%s)\n",
                Percentile(sketch.ms, 0.95), bound,
                Percentile(sketch.ms, 0.95) < bound ? "met" : "missed");
    return 0;
}
