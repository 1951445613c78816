#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

// A console reporter that also keeps the median CPU time per iteration, in nanoseconds, of every
// benchmark, for the side-by-side tables the benchmark programs print at the end.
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

// Starts Google Benchmark with defaults suited to a noisy two-core machine (15 repetitions in a
// random order, aggregates only, at least 0.05 s each), then `args` (the program's name first),
// whose --benchmark_* flags override them. False, once benchmark has said why, when an argument is
// not one of its own.
inline bool Initialize(const std::vector<char*>& args) {
    static std::string defaults[] = {
        "--benchmark_repetitions=15", "--benchmark_enable_random_interleaving=true",
        "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.05"};
    static std::vector<char*> all;
    all.assign(args.begin(), args.begin() + 1);
    for (std::string& d : defaults) {
        all.push_back(d.data());
    }
    all.insert(all.end(), args.begin() + 1, args.end());
    int count = static_cast<int>(all.size());
    benchmark::Initialize(&count, all.data());
    return !benchmark::ReportUnrecognizedArguments(count, all.data());
}

}  // namespace bench
