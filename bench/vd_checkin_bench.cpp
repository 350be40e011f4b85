// Checkin of 100 elements in one vd command, without triggers and with a
// trivial before-checkin trigger (a program that only exits). Reports the
// cost per element and the ratio of the two.
#include "vdstore/cmd.h"
#include "vdstore/store.h"
#include "verdane/vob_testing.h"

#include "imsg.h"

#include "ratio_report.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Number of files in each command, and the divisor for the cost per element here and in main.
constexpr int kElements = 100;

int quiet(void*, const char*) { return 0; }

// A fresh site with one VOB and its elements. The two benchmarks differ only in whether the
// constructor also adds the trigger type.
struct Site {
    tlvd::testing::ScopedSite site;
    std::vector<std::string> paths;
    std::FILE* devnull = nullptr;

    explicit Site(bool trigger) {
        imsg_redirect_proc_t procs[IMSG_KIND_COUNT];
        for (auto& p : procs) p = quiet;
        imsg_set_redirect_procs(procs, IMSG_KIND_COUNT, nullptr);
        devnull = std::fopen("/dev/null", "w");
        // The build tree is the installation: bin/ holds this program and the no-op.
        verdane::testing::install_build_tree(fs::read_symlink("/proc/self/exe").parent_path().parent_path());
        vdstore::Vob::create("bench");
        const fs::path root = vdstore::View::create("v").root() / "bench";
        for (int i = 0; i < kElements; ++i) {
            paths.push_back((root / ("e" + std::to_string(i) + ".c")).string());
            std::ofstream(paths.back()) << "element " << i << "\n";
        }
        // One mkelem command takes all the paths, as the later checkouts and checkins do.
        run(with({"mkelem", "-nc"}));
        if (trigger)
            run({"mktrtype", "-element", "-all", "-preop", "checkin", "-execwin", "vd_bench_noop.exe", "noop@bench"});
    }
    ~Site() { std::fclose(devnull); }
    // Takes the words by value and appends every path to that copy, so the caller's list is left
    // alone.
    std::vector<std::string> with(std::vector<std::string> words) const {
        words.insert(words.end(), paths.begin(), paths.end());
        return words;
    }
    // A failed command aborts the whole program, since times taken after it would measure
    // something other than 100 checkins.
    void run(const std::vector<std::string>& words) const {
        if (vdstore::run_command(words, devnull) != 0) {
            std::fprintf(stderr, "command failed: %s\n", words[0].c_str());
            std::abort();
        }
    }
};

// The site is built anew on each call, outside the timed loop. The library may call this several
// times while it settles on an iteration count, and each call then starts with new elements.
void checkin_100(benchmark::State& state, bool trigger) {
    Site site(trigger);
    const auto co = site.with({"checkout", "-nc"});
    const auto ci = site.with({"checkin", "-nc"});
    for (auto _ : state) {
        state.PauseTiming();
        // A checkin needs checked-out elements, so each iteration checks them out again with the
        // clock paused.
        site.run(co);
        state.ResumeTiming();
        site.run(ci);
    }
    // The invariant rate gives elements per second over all iterations, and kInvert turns that
    // into seconds per element: 200 ms for one checkin of 100 shows as 2 ms.
    state.counters["per_element"] =
        benchmark::Counter(double(kElements), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CheckinNoTrigger(benchmark::State& state) { checkin_100(state, false); }
void BM_CheckinTrivialBeforeTrigger(benchmark::State& state) { checkin_100(state, true); }

BENCHMARK(BM_CheckinNoTrigger)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CheckinTrivialBeforeTrigger)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_benchmarks(argc, argv, [](const bench::RatioReporter& r) {
        // Both times are divided by the same count, which changes the printed costs but not their
        // ratio.
        bench::print_ratio("checkin with a trivial before-trigger", r.time("BM_CheckinTrivialBeforeTrigger") / kElements,
                           "without triggers", r.time("BM_CheckinNoTrigger") / kElements, "per element", 3);
    });
}
