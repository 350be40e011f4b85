// cmd_findfixes over a VOB of 1,000 elements with 10 versions each, between
// two labels (6,000 versions found), and a walk over the 10,000 hyperlinks of
// a type, each beside the sqlite3 command-line tool selecting the same rows
// from the same VOB file as a process of its own.
#include "cmd.h"
#include "vob.h"

#include "ratio_report.h"
#include "sqlite3_tool.h"
#include "vdstore/store.h"
#include "verdane/vob_testing.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kElements = 1000;
constexpr int kVersions = 10;    // /main/0 to /main/9
// The label L1 itself is excluded and L2 included, so each element contributes /main/4 to /main/9,
// which is 6 versions, or 6,000 in all.
constexpr int kFound = kElements * (kVersions - 1 - 3);  // L1 on /main/3, L2 on /main/9

// lb gathers the labelled versions, and chain starts at each element's L2 version and follows
// predecessors until the next one would be the L1 version. For an element without L1, stop is
// NULL; IS NOT still holds then, where <> would yield NULL and end the walk at once.
const char* kSelect =
    "WITH RECURSIVE lb(el, v, lt) AS (SELECT b.element, l.version, t.name FROM labels l"
    " JOIN types t ON t.dbid = l.lbtype JOIN versions v ON v.dbid = l.version JOIN branches b ON b.dbid = v.branch"
    " WHERE t.mtype = 20 AND t.name IN ('L1', 'L2')),"
    " chain(el, v, stop) AS (SELECT f.el, f.v, (SELECT s.v FROM lb s WHERE s.el = f.el AND s.lt = 'L1') FROM lb f"
    " WHERE f.lt = 'L2' UNION ALL SELECT c.el, p.predecessor, c.stop FROM chain c JOIN versions p ON p.dbid = c.v"
    " WHERE p.predecessor <> 0 AND p.predecessor IS NOT c.stop)"
    " SELECT el, v FROM chain WHERE v IS NOT stop;";

constexpr int kLinks = 10000;
// Selects the hyperlink and its starting object, the same two values that BM_HyperlinkWalkOfAType
// reads for each link.
const char* kSelectLinks =
    "SELECT h.dbid, h.from_obj FROM hyperlinks h JOIN types t ON t.dbid = h.hltype"
    " WHERE t.mtype = 16 AND t.name = 'Link' ORDER BY h.dbid;";

// The site, built once through the store API.
struct Site {
    tlvd::testing::ScopedSite site;
    fs::path vob_file, vob_root, links_file;

    Site() {
        auto vob = vdstore::Vob::create("bench");
        vob_root = vdstore::View::create("v").root() / "bench";
        vob->make_type(VDSTORE_MT_LABEL_TYPE, "L1", "", false, false);
        vob->make_type(VDSTORE_MT_LABEL_TYPE, "L2", "", false, false);
        for (int i = 0; i < kElements; ++i) {
            auto e = vob->make_element("e" + std::to_string(i) + ".c", "file", "0\n", "");
            // The element starts with version 0, so nine rounds of checkout and checkin bring it
            // to /main/9. The labels go on the versions made in rounds 3 and 9; changing either
            // place changes kFound.
            for (int n = 1; n < kVersions; ++n) {
                auto v = vob->checkin(vob->checkout(e.dbid, "v", "").dbid, std::to_string(n) + "\n", "");
                if (n == 3) vob->make_label(v.dbid, "L1", false, "");
                if (n == kVersions - 1) vob->make_label(v.dbid, "L2", false, "");
            }
        }
        vob_file = vob->storage() / "vob.db";

        auto links = vdstore::Vob::create("links");
        links->make_type(VDSTORE_MT_HYPERLINK_TYPE, "Link", "", false, false);
        std::vector<int64_t> from;
        for (int i = 0; i < 100; ++i) from.push_back(links->make_element("f" + std::to_string(i), "file", "", "").dbid);
        // Spreads the links evenly: element i % 100 gets link i, so each of the 100 elements
        // starts 100 hyperlinks, each with its own number as text.
        for (int i = 0; i < kLinks; ++i) links->apply_hyperlink("Link", from[i % 100], "", 0, std::to_string(i), "");
        links_file = links->storage() / "vob.db";
    }
};

// Built on first use and shared by all four benchmarks, which only read it. Whichever runs first
// pays for the set-up, before its timed loop.
Site& site() {
    static Site s;
    return s;
}

// Called by cmd_findfixes for a version found; data is the address of the caller's counter.
int count_version(vob_handle_t, vob_dbid_t, vob_dbid_t, void* data) {
    ++*static_cast<int*>(data);
    return 0;
}

void BM_FindFixesBetweenLabels(benchmark::State& state) {
    const std::string root = site().vob_root.string();
    // Points into root, which therefore has to outlive the loop.
    const char* paths[] = {root.c_str()};
    int found = 0;
    for (auto _ : state) {
        // Reset for each iteration; otherwise the second would reach 12,000 and fail the check
        // against kFound.
        found = 0;
        // Value-initialisation zeroes every field that is not set below.
        cmd_findfixes_args_t a{};
        a.area = VDCL_HEAP_AREA;
        a.paths = paths;
        a.path_count = 1;
        a.whole_vob = 1;
        a.base_selector = "L1";
        a.final_selector = "L2";
        a.version = count_version;
        a.data = &found;
        if (cmd_findfixes(&a) != 0 || found != kFound) state.SkipWithError("wrong answer");
    }
    state.counters["versions"] = found;
}

using bench::sqlite3_tool;

// Passes kFound along as the number of rows expected, the same figure the cmd_findfixes benchmark
// checks itself against.
void BM_Sqlite3ToolSameRows(benchmark::State& state) {
    sqlite3_tool(state, site().vob_file, kSelect, kFound, "versions");
}

// The walk a listing of one hyperlink type makes: batches of 32, and the
// starting object and hyperlink of each.
void BM_HyperlinkWalkOfAType(benchmark::State& state) {
    // Called only for its effect: the site must exist before the VOB "links" can be resolved by
    // name.
    site();
    vob_handle_t vob = nullptr;
    vob_dbid_t type = 0;
    if (vob_resolve_vob("links", 0, &vob) != 0 || vob_obj_resolve(vob, VDSTORE_MT_HYPERLINK_TYPE, "Link", &type) != 0)
        state.SkipWithError("no VOB");
    int walked = 0;
    for (auto _ : state) {
        walked = 0;
        vob_cursor_t cursor = nullptr;
        vob_hlink_handle_t batch[VOB_MAX_BATCH];
        int n = 0;
        // A null cursor means both "start" and "finished", so the test has to come after the first
        // call. At 32 links a batch, 10,000 links take at least 313 calls.
        do {
            if (vob_hltype_next_hlinks(vob, type, &cursor, VOB_MAX_BATCH, batch, &n) != 0) {
                state.SkipWithError("walk failed");
                break;
            }
            // Only the first n handles of the batch are filled, and the last batch may be short.
            for (int i = 0; i < n; ++i) {
                vob_hlinkh_info_t info{};
                if (vob_hlink_hlinkh_get_info(vob, batch[i], &info) != 0) state.SkipWithError("info failed");
                // Using both fields keeps the compiler from discarding the values read.
                benchmark::DoNotOptimize(info.from + info.hlink);
            }
            walked += n;
        } while (cursor);
        // A walk that broke off early or skipped links is reported as an error instead of as a
        // fast time.
        if (walked != kLinks) state.SkipWithError("wrong answer");
    }
    state.counters["hyperlinks"] = walked;
}

void BM_Sqlite3ToolSameHyperlinks(benchmark::State& state) {
    sqlite3_tool(state, site().links_file, kSelectLinks, kLinks, "hyperlinks");
}

BENCHMARK(BM_FindFixesBetweenLabels)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Sqlite3ToolSameRows)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_HyperlinkWalkOfAType)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Sqlite3ToolSameHyperlinks)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    // The times are looked up by benchmark name, so these strings must follow any renaming of the
    // functions registered above.
    return bench::run_benchmarks(argc, argv, [](const bench::RatioReporter& r) {
        const std::string rows = "for the same " + std::to_string(kFound) + " rows";
        bench::print_ratio("cmd_findfixes", r.time("BM_FindFixesBetweenLabels"), "sqlite3 tool",
                           r.time("BM_Sqlite3ToolSameRows"), rows);
        const std::string links = "for the same " + std::to_string(kLinks) + " rows";
        bench::print_ratio("hyperlink walk", r.time("BM_HyperlinkWalkOfAType"), "sqlite3 tool",
                           r.time("BM_Sqlite3ToolSameHyperlinks"), links);
    });
}
