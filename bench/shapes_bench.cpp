// The canvas's polygon and flood fill against what they must not cost much more than: FillPolygon
// of a 400 x 400 convex polygon against the same area as its fan of FillTriangles, and FloodFill
// of a whole 640 x 480 buffer against Clear of it. Each pair prints its ratio of median CPU times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "draw/CCanvas.h"

namespace {

constexpr int kW = 640;
constexpr int kH = 480;

struct Buffer {
    std::vector<CColor> pixels = std::vector<CColor>(static_cast<std::size_t>(kW) * kH, CColor(0u));
    CCanvas canvas{pixels.data(), kW, kH};
};

// A convex 32-gon inscribed in the 400 x 400 square at (120, 40): its points, rounded to
// integers, turn the same way at every vertex.
std::vector<int> Polygon() {
    std::vector<int> xy;
    constexpr int kPoints = 32;
    for (int i = 0; i < kPoints; ++i) {
        const double a = 2 * 3.14159265358979323846 * i / kPoints;
        xy.push_back(320 + static_cast<int>(std::lround(200 * std::cos(a))));
        xy.push_back(240 + static_cast<int>(std::lround(200 * std::sin(a))));
    }
    return xy;
}

void BM_FillPolygon_400x400(benchmark::State& state) {
    Buffer b;
    const std::vector<int> xy = Polygon();
    for (auto _ : state) {
        b.canvas.FillPolygon(xy.data(), static_cast<int>(xy.size() / 2), CColor(0xFF2040C0u));
        benchmark::ClobberMemory();
    }
}

void BM_FillPolygon_AsTriangleFan(benchmark::State& state) {
    Buffer b;
    const std::vector<int> xy = Polygon();
    const std::size_t n = xy.size() / 2;
    for (auto _ : state) {
        for (std::size_t i = 1; i + 1 < n; ++i) {
            b.canvas.FillTriangle(xy[0], xy[1], xy[2 * i], xy[2 * i + 1], xy[2 * i + 2],
                                  xy[2 * i + 3], CColor(0xFF2040C0u));
        }
        benchmark::ClobberMemory();
    }
}

// The fill alternates two colours, so each run fills the whole buffer again.
void BM_FloodFill_Whole(benchmark::State& state) {
    Buffer b;
    bool odd = false;
    for (auto _ : state) {
        b.canvas.FloodFill(17, 23, odd ? CColor(0xFF000000u) : CColor(0xFFFFFFFFu));
        odd = !odd;
        benchmark::ClobberMemory();
    }
}

void BM_FloodFill_AsClear(benchmark::State& state) {
    Buffer b;
    for (auto _ : state) {
        b.canvas.Clear(CColor(0xFFFFFFFFu));
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_FillPolygon_400x400);
BENCHMARK(BM_FillPolygon_AsTriangleFan);
BENCHMARK(BM_FloodFill_Whole);
BENCHMARK(BM_FloodFill_AsClear);

// Runs the benchmarks, then prints each pair's ratio of median CPU times.
int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    benchmark::Initialize(&argc, argv);
    class Medians : public benchmark::ConsoleReporter {
    public:
        std::vector<std::pair<std::string, double>> cpu;
        void ReportRuns(const std::vector<Run>& runs) override {
            ConsoleReporter::ReportRuns(runs);
            for (const Run& r : runs) {
                if (r.aggregate_name == "median" || r.repetitions <= 1) {
                    cpu.emplace_back(r.benchmark_name(), r.GetAdjustedCPUTime());
                }
            }
        }
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto find = [&](const char* prefix) {
        for (const auto& [name, t] : reporter.cpu) {
            if (name.rfind(prefix, 0) == 0) {
                return t;
            }
        }
        return 0.0;
    };
    const double polygon = find("BM_FillPolygon_400x400");
    const double fan = find("BM_FillPolygon_AsTriangleFan");
    const double flood = find("BM_FloodFill_Whole");
    const double clear = find("BM_FloodFill_AsClear");
    if (fan > 0 && clear > 0) {
        std::printf("FillPolygon / its triangle fan: %.2fx (target 1.2x)\n", polygon / fan);
        std::printf("FloodFill of the whole buffer / Clear: %.2fx (target 3x)\n", flood / clear);
    }
    benchmark::Shutdown();
    return 0;
}
