// The object library resolving 10,000 objects by selector (a new object
// handle from each selector text, its VOB opened through the library) beside
// the client library's own resolve of the same selectors in the same run.
#include "vdl_vob_object.h"
#include "vob.h"

#include "vdstore/store.h"
#include "verdane/vob_testing.h"

#include "ratio_report.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kObjects = 10000;

struct Site {
    tlvd::testing::ScopedSite site;
    std::vector<std::string> selectors;
    // Parsed once during setup, so the library's timed loop starts from ready selectors while the
    // client's starts from the text.
    std::vector<VDL_ObjectSelector> parsed;

    Site() {
        auto v = vdstore::Vob::create("objs");
        for (int i = 0; i < kObjects; ++i) {
            const std::string name = "L" + std::to_string(i);
            v->make_type(VDSTORE_MT_LABEL_TYPE, name, "", false, false);
            // For 42 this gives lbtype:L42@objs; the part after the @ must be the name the VOB was
            // created with.
            selectors.push_back("lbtype:" + name + "@objs");
            GCL_Status status;
            // The status is not looked at here; a selector that does not resolve shows up as a
            // wrong count in the benchmark.
            parsed.emplace_back(status, GCL_String(selectors.back().c_str()));
        }
    }
};

Site& site() {
    static Site s;
    return s;
}

void BM_LibraryResolve(benchmark::State& state) {
    Site& s = site();
    size_t resolved = 0;
    for (auto _ : state) {
        resolved = 0;
        for (const VDL_ObjectSelector& sel : s.parsed) {
            GCL_Status status;
            // The constructor does the resolving, so building the object is the work being timed.
            const VDL_VobObject object(status, sel);
            if (status.is_ok() && object.dbid() != 0) ++resolved;
        }
        if (resolved != size_t(kObjects)) state.SkipWithError("wrong answer");
    }
    state.counters["objects"] = double(resolved);
}

void BM_ClientResolve(benchmark::State& state) {
    Site& s = site();
    size_t resolved = 0;
    for (auto _ : state) {
        resolved = 0;
        for (const std::string& sel : s.selectors) {
            // The results are reset for each selector, so an id left from the one before cannot
            // pass the test for a nonzero dbid.
            vob_handle_t vob = nullptr;
            vob_dbid_t dbid = 0;
            int mtype = 0;
            if (vob_resolve_general(sel.c_str(), VOB_OBJSEL_LBTYPE, nullptr, 0, &vob, &dbid, nullptr, &mtype, nullptr,
                                    nullptr, nullptr) == 0 &&
                dbid != 0)
                ++resolved;
        }
        if (resolved != size_t(kObjects)) state.SkipWithError("wrong answer");
    }
    state.counters["objects"] = double(resolved);
}

// Both benchmarks need the millisecond unit, because print_ratio labels its figures ms and divides
// them as they are.
BENCHMARK(BM_LibraryResolve)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ClientResolve)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_benchmarks(argc, argv, [](const bench::RatioReporter& r) {
        // Neither benchmark takes arguments, so the plain function names are the reporter's keys;
        // if either did not run, its time is 0 and no ratio is printed.
        bench::print_ratio("library resolve", r.time("BM_LibraryResolve"), "client calls", r.time("BM_ClientResolve"),
                           "for the same " + std::to_string(kObjects) + " selectors");
    });
}
