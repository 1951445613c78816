// trisel against minimal_sdl as whole processes, on whatever video and render drivers the
// environment selects: each runs for the same wall time, in alternating order round after round,
// and is then asked to quit with SIGTERM, which SDL turns into a quit event.
//
// For each run: the frames presented and the CPU time from the first present to the last, from
// the preloaded frame probe (tools/frame-probe), which writes them at exit; the whole process's CPU
// time (user + system, all threads) and peak resident set from wait4. CPU per frame is given both
// ways: steady state (first to last present, over the frames between) and whole process
// (everything, start-up and shut-down included, over all frames presented).
//
// Usage: process_bench [--seconds S] [--rounds R] [--label TEXT] [--scale N]
//   --scale N   both programs run with --scale N (trisel's scaled window, and minimal_sdl the
//               same logical-size scaling)
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchFiles.h"
#include "harness/Process.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
    bool ok = false;
    std::string problem;
    long frames = 0;
    double steadyCpuMs = 0;  // first present to last present
    double totalCpuMs = 0;   // the whole process, from wait4
    double wallMs = 0;
    long maxRssKiB = 0;

    double SteadyUsPerFrame() const { return steadyCpuMs * 1e3 / static_cast<double>(frames - 1); }
    double TotalUsPerFrame() const { return totalCpuMs * 1e3 / static_cast<double>(frames); }
};

double Ms(const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

// Runs `exe` for `seconds` of wall time, then sends SIGTERM; a process that has not ended 10 s
// later is killed. The process is always reaped.
Sample Run(const std::vector<std::string>& argv, double seconds) {
    Sample s;
    const bench::ProbeFile probe("trisel-frames");
    if (!probe.Made()) {
        s.problem = "mkstemp failed";
        return s;
    }

    const auto start = Clock::now();
    std::optional<harness::Process> process;
    try {
        // The programs' standard error (SDL's and the libraries' chatter) is discarded.
        std::vector<std::string> environment = probe.Environment(FRAME_PROBE_LIB);
        environment.push_back("TRISEL_PROBE_WRITE=exit");  // nothing written while measured
        process.emplace(argv, environment);
    } catch (const std::exception& e) {
        s.problem = e.what();
        return s;
    }

    const auto wall = std::chrono::duration<double>(seconds);
    process->Wait(std::chrono::duration_cast<std::chrono::milliseconds>(wall));
    std::this_thread::sleep_until(start + wall);
    if (harness::WaitForHandler(process->Pid(), SIGTERM, std::chrono::milliseconds(0))) {
        process->Signal(SIGTERM);
    } else {
        s.problem = "never caught SIGTERM (still starting, or ended early)";
        process->Kill();
    }
    if (!process->Wait(std::chrono::seconds(10))) {
        s.problem = "did not end within 10 s of SIGTERM";
        process->Kill();
    }
    const rusage& usage = process->Usage();
    s.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    s.totalCpuMs = Ms(usage.ru_utime) + Ms(usage.ru_stime);
    s.maxRssKiB = usage.ru_maxrss;

    s.frames = static_cast<long>(probe.Count("frames"));
    s.steadyCpuMs = static_cast<double>(probe.Count("cpu_ns")) / 1e6;
    if (s.problem.empty()) {
        if (!process->Exited() || process->ExitCode() != 0) {
            s.problem = "ended with " + process->Describe();
        } else if (s.frames < 2) {
            s.problem = "presented fewer than two frames";
        }
    }
    s.ok = s.problem.empty();
    return s;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 5.5;  // past the last redraw, at frame 250
    int rounds = 5;
    std::string label = "environment's drivers";
    std::vector<std::string> args;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--seconds") {
            seconds = std::atof(argv[i + 1]);
        } else if (flag == "--rounds") {
            rounds = std::atoi(argv[i + 1]);
        } else if (flag == "--label") {
            label = argv[i + 1];
        } else if (flag == "--scale") {
            args = {"--scale", argv[i + 1]};
        }
    }

    struct Program {
        const char* name;
        const char* exe;
        std::vector<Sample> samples;
    };
    Program programs[2] = {{"trisel", TRISEL_EXE, {}}, {"minimal_sdl", MINIMAL_EXE, {}}};

    std::printf("Whole process on %s: %.1f s per run, %d rounds, order alternating\n",
                label.c_str(), seconds, rounds);
    std::printf("%-12s %6s %8s %13s %13s %13s %10s\n", "program", "frames", "wall ms",
                "steady CPU ms", "steady us/fr", "total us/fr", "peak KiB");
    bool allOk = true;
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            Program& p = programs[(round + k) % 2];
            std::vector<std::string> command = {p.exe};
            command.insert(command.end(), args.begin(), args.end());
            const Sample s = Run(command, seconds);
            if (!s.ok) {
                std::printf("%-12s failed: %s\n", p.name, s.problem.c_str());
                allOk = false;
                continue;
            }
            std::printf("%-12s %6ld %8.0f %13.1f %13.1f %13.1f %10ld\n", p.name, s.frames, s.wallMs,
                        s.steadyCpuMs, s.SteadyUsPerFrame(), s.TotalUsPerFrame(), s.maxRssKiB);
            p.samples.push_back(s);
        }
    }
    if (!allOk || programs[0].samples.empty() || programs[1].samples.empty()) {
        std::printf("some runs failed; no comparison\n");
        return 1;
    }

    // Per program: the median over rounds of each per-frame figure, and the largest peak.
    struct Summary {
        double steady, total, peakKiB;
    };
    Summary sum[2];
    for (int k = 0; k < 2; ++k) {
        std::vector<double> steady, total;
        double peak = 0;
        for (const Sample& s : programs[k].samples) {
            steady.push_back(s.SteadyUsPerFrame());
            total.push_back(s.TotalUsPerFrame());
            peak = std::max(peak, static_cast<double>(s.maxRssKiB));
        }
        sum[k] = {Median(steady), Median(total), peak};
    }
    const double steadyRatio = sum[0].steady / sum[1].steady;
    const double totalRatio = sum[0].total / sum[1].total;
    const double extraMiB = (sum[0].peakKiB - sum[1].peakKiB) / 1024.0;
    std::printf("\n%-36s %12s %12s %9s  %-10s %s\n", "row", "trisel", "minimal_sdl", "ratio",
                "target", "");
    std::printf("%-36s %9.1f us %9.1f us %9.3f  %-10s %s\n", "CPU per frame, steady state",
                sum[0].steady, sum[1].steady, steadyRatio, "<= 1.05",
                steadyRatio <= 1.05 ? "met" : "MISSED");
    std::printf("%-36s %9.1f us %9.1f us %9.3f  %-10s %s\n", "CPU per frame, whole process",
                sum[0].total, sum[1].total, totalRatio, "<= 1.05",
                totalRatio <= 1.05 ? "met" : "MISSED");
    std::printf("%-36s %8.0f KiB %8.0f KiB %+8.2f MiB  %-10s %s\n", "peak resident set",
                sum[0].peakKiB, sum[1].peakKiB, extraMiB, "<= +1.5",
                extraMiB <= 1.5 ? "met" : "MISSED");
    return 0;
}
