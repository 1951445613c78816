// Clear, Line, the canvas's fills and blits, and the whole redraw, each beside the reference it is
// judged against, all in one process on the same 640 x 480 buffer. Repetitions run in random
// interleaved order, and the table at the end compares medians of CPU time, so a busy machine slows
// every row alike.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/FrameLoop.h"
#include "app/Subdivide.h"
#include "gfx/CCanvas.h"
#include "gfx/CImage.h"
#include "gfx/CScreen.h"
#include "harness/ReferenceLine.h"

namespace {

constexpr std::size_t kPixels = std::size_t{kWidth} * kHeight;
constexpr std::size_t kBytes = kPixels * sizeof(CColor);
constexpr CColor kWhite(255, 255, 255, 255);

// The frame buffer every benchmark draws into, allocated like the program's.
std::vector<CColor> buffer(kPixels);

CScreen BufferScreen() {
    CScreen s;
    s.width = kWidth;
    s.height = kHeight;
    s.pixels = buffer.data();
    return s;
}

// An ARGB8888 SDL surface over the same memory.
SDL_Surface* BufferSurface() {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        buffer.data(), kWidth, kHeight, 32, kWidth * static_cast<int>(sizeof(CColor)),
        SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) {
        std::printf("SDL_CreateRGBSurfaceWithFormatFrom: %s\n", SDL_GetError());
        std::exit(1);
    }
    return surface;
}

// ---- Clear ----------------------------------------------------------------------------------

void ClearDone(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kBytes));
}

void BM_Clear_CScreen(benchmark::State& state) {
    CScreen s = BufferScreen();
    for (auto _ : state) {
        s.Clear(kBackground);
        benchmark::ClobberMemory();
    }
    ClearDone(state);
}

void BM_Clear_Memset(benchmark::State& state) {
    for (auto _ : state) {
        std::memset(static_cast<void*>(buffer.data()), 0, kBytes);
        benchmark::ClobberMemory();
    }
    ClearDone(state);
}

void BM_Clear_PerPixelLoop(benchmark::State& state) {
    CScreen s = BufferScreen();
    for (auto _ : state) {
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                s.PutPixel(x, y, kBackground);
            }
        }
        benchmark::ClobberMemory();
    }
    ClearDone(state);
}

void BM_Clear_SDLFillRect(benchmark::State& state) {
    SDL_Surface* surface = BufferSurface();
    for (auto _ : state) {
        SDL_FillRect(surface, nullptr, kBackground.Argb());
        benchmark::ClobberMemory();
    }
    ClearDone(state);
    SDL_FreeSurface(surface);
}

BENCHMARK(BM_Clear_CScreen);
BENCHMARK(BM_Clear_Memset);
BENCHMARK(BM_Clear_PerPixelLoop);
BENCHMARK(BM_Clear_SDLFillRect);

// ---- Line -----------------------------------------------------------------------------------

struct Segment {
    int x0, y0, x1, y1;
};

// 40 lines in each of the eight octants, end points drawn uniformly over the buffer from a fixed
// seed (raw generator output, so the set is the same with every standard library).
std::vector<Segment> OctantLines() {
    std::mt19937 rng(20240605);
    std::vector<Segment> lines;
    int perOctant[8] = {};
    while (lines.size() < 8 * 40) {
        const Segment l{static_cast<int>(rng() % kWidth), static_cast<int>(rng() % kHeight),
                        static_cast<int>(rng() % kWidth), static_cast<int>(rng() % kHeight)};
        const int dx = l.x1 - l.x0;
        const int dy = l.y1 - l.y0;
        if (dx == 0 || dy == 0) {
            continue;
        }
        const int octant = (dx < 0) * 4 + (dy < 0) * 2 + (std::abs(dx) < std::abs(dy));
        if (perOctant[octant] < 40) {
            ++perOctant[octant];
            lines.push_back(l);
        }
    }
    return lines;
}

// The horizontal runs the picture draws at depths 0 to 5, read back from its redraws: the pieces
// never touch, so each lit run of row 240 is one call of Line.
std::vector<Segment> PictureRuns() {
    std::vector<Segment> runs;
    screen = BufferScreen();
    for (int depth = 0; depth <= kMaxDepth; ++depth) {
        depthLimit = depth;
        Redraw(CVector2(0.0f, 240.0f), CVector2(639.0f, 240.0f));
        for (int x = 0; x < kWidth; ++x) {
            if (screen.GetPixel(x, 240) == kWhite) {
                const int from = x;
                while (x + 1 < kWidth && screen.GetPixel(x + 1, 240) == kWhite) {
                    ++x;
                }
                runs.push_back({from, 240, x, 240});
            }
        }
    }
    screen = CScreen();
    return runs;
}

// 2,000 lines with both end points drawn uniformly over the whole buffer from a fixed seed, as
// they come: about three in five shallow, and the odd horizontal, vertical or single point.
std::vector<Segment> RandomLines() {
    std::mt19937 rng(20261216);
    std::vector<Segment> lines(2000);
    for (Segment& l : lines) {
        l = {static_cast<int>(rng() % kWidth), static_cast<int>(rng() % kHeight),
             static_cast<int>(rng() % kWidth), static_cast<int>(rng() % kHeight)};
    }
    return lines;
}

enum LineSet { kMixed, kOctantsOnly, kRunsOnly, kRandom };

const std::vector<Segment>& Lines(LineSet set) {
    static const std::vector<Segment> octants = OctantLines();
    static const std::vector<Segment> runs = PictureRuns();
    static const std::vector<Segment> mixed = [] {
        std::vector<Segment> all = octants;
        all.insert(all.end(), runs.begin(), runs.end());
        return all;
    }();
    static const std::vector<Segment> random = RandomLines();
    switch (set) {
        case kMixed:
            return mixed;
        case kOctantsOnly:
            return octants;
        case kRunsOnly:
            return runs;
        default:
            return random;
    }
}

void LineDone(benchmark::State& state, const std::vector<Segment>& lines) {
    double pixels = 0;
    for (const Segment& l : lines) {
        pixels += std::max(std::abs(l.x1 - l.x0), std::abs(l.y1 - l.y0)) + 1;
    }
    state.counters["pixels"] = benchmark::Counter(pixels * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

void BM_Line_CScreen(benchmark::State& state) {
    const std::vector<Segment>& lines = Lines(static_cast<LineSet>(state.range(0)));
    CScreen s = BufferScreen();
    for (auto _ : state) {
        for (const Segment& l : lines) {
            s.Line(l.x0, l.y0, l.x1, l.y1, kWhite);
        }
        benchmark::ClobberMemory();
    }
    LineDone(state, lines);
}

void BM_Line_PlainBresenham(benchmark::State& state) {
    const std::vector<Segment>& lines = Lines(static_cast<LineSet>(state.range(0)));
    CScreen s = BufferScreen();
    for (auto _ : state) {
        for (const Segment& l : lines) {
            ReferenceLine(s, l.x0, l.y0, l.x1, l.y1, kWhite);
        }
        benchmark::ClobberMemory();
    }
    LineDone(state, lines);
}

// SDL's software renderer on a surface over the same buffer, flushed every pass so that the
// queued lines are really drawn.
void BM_Line_SDLRenderer(benchmark::State& state) {
    const std::vector<Segment>& lines = Lines(static_cast<LineSet>(state.range(0)));
    SDL_Surface* surface = BufferSurface();
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (renderer == nullptr) {
        state.SkipWithError(SDL_GetError());
        SDL_FreeSurface(surface);
        return;
    }
    SDL_SetRenderDrawColor(renderer, kWhite.r, kWhite.g, kWhite.b, kWhite.a);
    for (auto _ : state) {
        for (const Segment& l : lines) {
            SDL_RenderDrawLine(renderer, l.x0, l.y0, l.x1, l.y1);
        }
        SDL_RenderFlush(renderer);
        benchmark::ClobberMemory();
    }
    LineDone(state, lines);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

void LineSets(benchmark::internal::Benchmark* b) {
    b->ArgName("set")->Arg(kMixed)->Arg(kOctantsOnly)->Arg(kRunsOnly)->Arg(kRandom);
}
BENCHMARK(BM_Line_CScreen)->Apply(LineSets);
BENCHMARK(BM_Line_PlainBresenham)->Apply(LineSets);
BENCHMARK(BM_Line_SDLRenderer)->Apply(LineSets);

// ---- Canvas ---------------------------------------------------------------------------------

// A filled rectangle over the whole buffer, a row at a time, against the screen's one fill.
void BM_FillRect_Copy(benchmark::State& state) {
    CCanvas c = BufferScreen().Canvas();
    for (auto _ : state) {
        c.FillRect(0, 0, kWidth, kHeight, kBackground);
        benchmark::ClobberMemory();
    }
    ClearDone(state);
}

// The same with half-transparent ink: a read, the blend and a store per pixel.
void BM_FillRect_Alpha(benchmark::State& state) {
    CCanvas c = BufferScreen().Canvas();
    c.blend = CBlend::Alpha;
    for (auto _ : state) {
        c.FillRect(0, 0, kWidth, kHeight, CColor(200, 100, 50, 128));
        benchmark::ClobberMemory();
    }
    ClearDone(state);
}

void BM_FillRect_SDLBlend(benchmark::State& state) {
    SDL_Surface* surface = BufferSurface();
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (renderer == nullptr) {
        state.SkipWithError(SDL_GetError());
        SDL_FreeSurface(surface);
        return;
    }
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 200, 100, 50, 128);
    const SDL_Rect all{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        SDL_RenderFillRect(renderer, &all);
        SDL_RenderFlush(renderer);
        benchmark::ClobberMemory();
    }
    ClearDone(state);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

// A whole-buffer image blitted as it is: one copy per row.
void BM_Blit_Copy(benchmark::State& state) {
    CImage image(kWidth, kHeight);
    CCanvas c = BufferScreen().Canvas();
    for (auto _ : state) {
        c.Blit(image, 0, 0);
        benchmark::ClobberMemory();
    }
    ClearDone(state);
}

void BM_Blit_Memcpy(benchmark::State& state) {
    CImage image(kWidth, kHeight);
    for (auto _ : state) {
        std::memcpy(static_cast<void*>(buffer.data()), static_cast<const void*>(image.Pixels()),
                    kBytes);
        benchmark::ClobberMemory();
    }
    ClearDone(state);
}

// A line from (-2^30, 5) to (2^30, 7), clipped to its 640 visible pixels, against the 640-pixel
// line on the buffer: the length outside costs nothing.
void BM_Line_FarOffBuffer(benchmark::State& state) {
    CCanvas c = BufferScreen().Canvas();
    for (auto _ : state) {
        c.Line(-(1 << 30), 5, 1 << 30, 7, kWhite);
        benchmark::ClobberMemory();
    }
}

void BM_Line_OnBuffer(benchmark::State& state) {
    CCanvas c = BufferScreen().Canvas();
    for (auto _ : state) {
        c.Line(0, 6, kWidth - 1, 6, kWhite);
        benchmark::ClobberMemory();
    }
}

// Discs of radius 200 and triangles of the same size: spans, so near the store floor too.
void BM_FillCircle(benchmark::State& state) {
    CCanvas c = BufferScreen().Canvas();
    for (auto _ : state) {
        c.FillCircle(320, 240, 200, kWhite);
        benchmark::ClobberMemory();
    }
}

void BM_FillTriangle(benchmark::State& state) {
    CCanvas c = BufferScreen().Canvas();
    for (auto _ : state) {
        c.FillTriangle(120, 40, 520, 240, 120, 440, kWhite);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_FillRect_Copy);
BENCHMARK(BM_FillRect_Alpha);
BENCHMARK(BM_FillRect_SDLBlend);
BENCHMARK(BM_Blit_Copy);
BENCHMARK(BM_Blit_Memcpy);
BENCHMARK(BM_Line_FarOffBuffer);
BENCHMARK(BM_Line_OnBuffer);
BENCHMARK(BM_FillCircle);
BENCHMARK(BM_FillTriangle);

// ---- Redraw ---------------------------------------------------------------------------------

// The frame loop's redraw, clear plus subdivision, on the global screen over the buffer.
void BM_Redraw(benchmark::State& state) {
    screen = BufferScreen();
    depthLimit = static_cast<int>(state.range(0));
    const CVector2 a(0.0f, 240.0f);
    const CVector2 b(639.0f, 240.0f);
    for (auto _ : state) {
        Redraw(a, b);
        benchmark::ClobberMemory();
    }
    screen = CScreen();
    depthLimit = 0;
}
BENCHMARK(BM_Redraw)->ArgName("depth")->DenseRange(0, kMaxDepth);

// ---- The table ------------------------------------------------------------------------------

// Keeps the median CPU time per iteration, in nanoseconds, of every benchmark.
class MedianCollector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> medianNs;

    MedianCollector() : ConsoleReporter(OO_None) {}  // plain text: the output goes to logs

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medianNs[run.run_name.str()] = run.GetAdjustedCPUTime() * ToNs(run.time_unit);
            }
        }
    }

private:
    static double ToNs(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kSecond:
                return 1e9;
            case benchmark::kMillisecond:
                return 1e6;
            case benchmark::kMicrosecond:
                return 1e3;
            default:
                return 1.0;
        }
    }
};

struct Row {
    const char* what;
    const char* name;
    const char* reference;
    bool throughput;     // ratio = reference time / time (higher is better), else time / reference
    const char* target;  // "" for rows shown for context
};

// clang-format off
const Row kRows[] = {
    {"Clear, CScreen::Clear",              "BM_Clear_CScreen",              "BM_Clear_Memset",              true,  ">= 0.90"},
    {"Clear, per-pixel PutPixel loop",     "BM_Clear_PerPixelLoop",         "BM_Clear_Memset",              true,  ""},
    {"Clear, SDL_FillRect",                "BM_Clear_SDLFillRect",          "BM_Clear_Memset",              true,  ""},
    {"Line, CScreen::Line, 2000 random",   "BM_Line_CScreen/set:3",         "BM_Line_SDLRenderer/set:3",    true,  ">= 3.00"},
    {"Line, plain Bresenham, 2000 random", "BM_Line_PlainBresenham/set:3",  "BM_Line_SDLRenderer/set:3",    true,  ""},
    {"Line, CScreen::Line, all lines",     "BM_Line_CScreen/set:0",         "BM_Line_SDLRenderer/set:0",    true,  ">= 2.50"},
    {"Line, plain Bresenham, all lines",   "BM_Line_PlainBresenham/set:0",  "BM_Line_SDLRenderer/set:0",    true,  ""},
    {"Line, CScreen::Line, octant lines",  "BM_Line_CScreen/set:1",         "BM_Line_SDLRenderer/set:1",    true,  ""},
    {"Line, CScreen::Line, picture runs",  "BM_Line_CScreen/set:2",         "BM_Line_SDLRenderer/set:2",    true,  ""},
    {"FillRect, whole buffer, Copy",       "BM_FillRect_Copy",              "BM_Clear_CScreen",             true,  ">= 0.90"},
    {"FillRect, whole buffer, Alpha",      "BM_FillRect_Alpha",             "BM_FillRect_SDLBlend",         true,  ">= 1.00"},
    {"Blit, whole buffer, plain",          "BM_Blit_Copy",                  "BM_Blit_Memcpy",               true,  ">= 0.90"},
    {"Line, 2^31 long, 640 px visible",    "BM_Line_FarOffBuffer",          "BM_Line_OnBuffer",             false, "<= 2.00"},
    {"FillCircle, r 200",                  "BM_FillCircle",                 "BM_Clear_Memset",              false, ""},
    {"FillTriangle, 400 x 400",            "BM_FillTriangle",               "BM_Clear_Memset",              false, ""},
    {"Redraw, depth 0",                    "BM_Redraw/depth:0",             "BM_Clear_CScreen",             false, ""},
    {"Redraw, depth 1",                    "BM_Redraw/depth:1",             "BM_Clear_CScreen",             false, ""},
    {"Redraw, depth 2",                    "BM_Redraw/depth:2",             "BM_Clear_CScreen",             false, ""},
    {"Redraw, depth 3",                    "BM_Redraw/depth:3",             "BM_Clear_CScreen",             false, ""},
    {"Redraw, depth 4",                    "BM_Redraw/depth:4",             "BM_Clear_CScreen",             false, ""},
    {"Redraw, depth 5",                    "BM_Redraw/depth:5",             "BM_Clear_CScreen",             false, "<= 1.10"},
};
// clang-format on

void PrintTable(const std::map<std::string, double>& medianNs) {
    std::printf("\n%-36s %12s  %-28s %7s  %-8s %s\n", "row", "median CPU", "reference", "ratio",
                "target", "");
    for (const Row& row : kRows) {
        const auto it = medianNs.find(row.name);
        const auto ref = medianNs.find(row.reference);
        if (it == medianNs.end() || ref == medianNs.end()) {
            continue;  // filtered out
        }
        const double ratio = row.throughput ? ref->second / it->second : it->second / ref->second;
        const char* verdict = "";
        if (row.target[0] != '\0') {
            const double bound = std::atof(row.target + 3);
            const bool met = row.throughput ? ratio >= bound : ratio <= bound;
            verdict = met ? "met" : "MISSED";
        }
        std::printf("%-36s %9.1f us  %-28s %7.2f  %-8s %s\n", row.what, it->second / 1e3,
                    row.reference, ratio, row.target, verdict);
    }
}

}  // namespace

// Defaults suited to a noisy two-core machine; any --benchmark_* flag given overrides them.
int main(int argc, char** argv) {
    std::vector<char*> args = {argv[0]};
    std::string defaults[] = {
        "--benchmark_repetitions=15", "--benchmark_enable_random_interleaving=true",
        "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.05"};
    for (std::string& d : defaults) {
        args.push_back(d.data());
    }
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    MedianCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintTable(reporter.medianNs);
    benchmark::Shutdown();
    return 0;
}
