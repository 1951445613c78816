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

}  // namespace bench
