// The query wizard's search over a VOB of 1,000 elements with 10 versions
// each and 2,000 "CrmRequest" associations, between two labels (9,000
// versions, every association found), beside the client library's own
// cmd_findfixes walk of the same elements with a callback that only counts.
#include "QueryApp.h"
#include "Search.h"

#include "cmd.h"
#include "vdclient.h"
#include "vdstore/store.h"
#include "verdane/vob_testing.h"

#include "ratio_report.h"

#include <benchmark/benchmark.h>

#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kElements = 1000;
constexpr int kVersions = 10;  // /main/0 to /main/9
constexpr int kLinks = 2000;   // on /main/4 and /main/7 of each element
constexpr int kFound = kElements * (kVersions - 1);

struct Site {
    tlvd::testing::ScopedSite site;
    std::string root;

    Site() {
        auto vob = vdstore::Vob::create("bench");
        root = (vdstore::View::create("v").root() / "bench").string();
        vob->make_type(VDSTORE_MT_LABEL_TYPE, "L1", "", false, false);
        vob->make_type(VDSTORE_MT_LABEL_TYPE, "L2", "", false, false);
        vob->make_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest", "", false, false);
        for (int i = 0; i < kElements; ++i) {
            auto e = vob->make_element("e" + std::to_string(i) + ".c", "file", "0\n", "");
            vob->make_label(vob->version_by_path(e.dbid, "/main/0")->dbid, "L1", false, "");
            for (int n = 1; n < kVersions; ++n) {
                auto v = vob->checkin(vob->checkout(e.dbid, "v", "").dbid, std::to_string(n) + "\n", "");
                if (n == 4 || n == 7)
                    vob->apply_hyperlink("CrmRequest", v.dbid, "defect", 0, "DEF" + std::to_string((i * 2 + n) % 1500),
                                         "");
                if (n == kVersions - 1) vob->make_label(v.dbid, "L2", false, "");
            }
        }
        InitVobStorage();
    }
    ~Site() { FreeVobStorage(); }
};

Site& site() {
    static Site s;
    return s;
}

int count_version(vob_handle_t, vob_dbid_t, vob_dbid_t, void* data) {
    ++*static_cast<int*>(data);
    return 0;
}

// The wizard's search of one element, the VOB's root: every request id of
// every version between the labels.
void BM_WizardSearch(benchmark::State& state) {
    const CStringA root(site().root.c_str());
    size_t found = 0;
    for (auto _ : state) {
        std::vector<CString> ids;
        if (RunFindFixesForPath(root, 1, "L1", "L2", ids) != 0) state.SkipWithError("search failed");
        found = ids.size();
        if (found != size_t(kLinks)) state.SkipWithError("wrong answer");
    }
    state.counters["ids"] = double(found);
}

// The client library's own walk of the same versions.
void BM_FindFixesWalk(benchmark::State& state) {
    const std::string& root = site().root;
    const char* paths[] = {root.c_str()};
    int found = 0;
    for (auto _ : state) {
        found = 0;
        cmd_findfixes_args_t a{};
        a.area = VDCL_HEAP_AREA;
        a.paths = paths;
        a.path_count = 1;
        a.whole_vob = 1;
        a.recurse = 1;
        a.base_selector = "L1";
        a.final_selector = "L2";
        a.version = count_version;
        a.data = &found;
        if (cmd_findfixes(&a) != 0 || found != kFound) state.SkipWithError("wrong answer");
    }
    state.counters["versions"] = found;
}

BENCHMARK(BM_WizardSearch)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FindFixesWalk)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_benchmarks(argc, argv, [](const bench::RatioReporter& r) {
        bench::print_ratio("wizard search", r.time("BM_WizardSearch"), "cmd_findfixes walk",
                           r.time("BM_FindFixesWalk"),
                           "over the same " + std::to_string(kFound) + " versions (" + std::to_string(kLinks) +
                               " associations)");
    });
}
