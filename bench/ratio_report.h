// Console output of a benchmark program, with each benchmark's time kept for
// the ratio lines printed after the runs.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

// The console reporter that also keeps each benchmark's adjusted real time,
// in the benchmark's own unit, by its function name and arguments ("BM_Walk",
// "BM_Walk/32").
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.iterations > 0 && r.run_type == Run::RT_Iteration)
                times_[r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args)] =
                    r.GetAdjustedRealTime();
    }

    // 0 for a benchmark that did not run.
    double time(const std::string& name) const {
        auto it = times_.find(name);
        return it == times_.end() ? 0 : it->second;
    }

private:
    std::map<std::string, double> times_;
};

// Prints "<a_name> <a> ms, <b_name> <b> ms <what>; ratio <a/b>" when both
// figures are there; digits is the precision of the two figures.
inline void print_ratio(const std::string& a_name, double a, const std::string& b_name, double b,
                        const std::string& what, int digits = 2) {
    if (a > 0 && b > 0)
        std::printf("%s %.*f ms, %s %.*f ms %s; ratio %.2f\n", a_name.c_str(), digits, a, b_name.c_str(), digits, b,
                    what.c_str(), a / b);
}

// Runs the benchmarks the command line selects, then hands the reporter with
// their times to print_ratios.
template <class PrintRatios>
int run_benchmarks(int argc, char** argv, PrintRatios print_ratios) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(static_cast<const RatioReporter&>(reporter));
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
