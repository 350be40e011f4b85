// linkdump listing the 10,000 "CrmRequest" hyperlinks of a VOB (100 versions,
// 100 hyperlinks each) into a file, beside the sqlite3 command-line tool
// selecting the same rows, with the same fields, from the VOB's store file;
// both run as processes of their own.
#include "ratio_report.h"
#include "sqlite3_tool.h"

#include "vdstore/store.h"
#include "verdane/vob_testing.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kLinks = 10000;

// Per hyperlink: the starting version's element path and branch path, its
// object id, the two texts, its last event's time, the hyperlink's creation
// time and its name.
const char* kSelect =
    "SELECT e.path, br.name, hex(o.oid), h.from_text, h.to_text,"
    " (SELECT max(time) FROM events WHERE object = h.from_obj),"
    " (SELECT min(time) FROM events WHERE object = h.dbid), t.name, h.dbid"
    " FROM hyperlinks h JOIN types t ON t.dbid = h.hltype JOIN objects o ON o.dbid = h.from_obj"
    " JOIN versions v ON v.dbid = h.from_obj JOIN branches b ON b.dbid = v.branch"
    " JOIN types br ON br.dbid = b.brtype JOIN elements e ON e.dbid = b.element"
    " WHERE t.mtype = 16 AND t.name = 'CrmRequest' ORDER BY h.dbid;";

struct Site {
    tlvd::testing::ScopedSite site;
    fs::path storage, file, out;

    Site() {
        auto vob = vdstore::Vob::create("links");
        vdstore::View::create("v");
        vob->make_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest", "", false, false);
        for (int i = 0; i < 100; ++i) {
            const int64_t e = vob->make_element("f" + std::to_string(i) + ".c", "file", "", "").dbid;
            const int64_t v = vob->version_by_path(e, "/main/0")->dbid;
            for (int j = 0; j < kLinks / 100; ++j)
                vob->apply_hyperlink("CrmRequest", v, "defect", 0, "DEF" + std::to_string(i * 100 + j), "");
        }
        storage = vob->storage();
        file = storage / "vob.db";
        out = site.path() / "links.txt";
    }
};

Site& site() {
    static Site s;
    return s;
}

void BM_LinkdumpListing(benchmark::State& state) {
    Site& s = site();
    core::ProcessOptions o(fs::path(TLVD_BIN_DIR) / "linkdump",
                           {"-v", s.storage.string(), "-n", "CrmRequest", "-f", s.out.string(), "-t", "v"});
    o.capture_output = true;
    size_t lines = 0;
    for (auto _ : state) {
        core::ProcessResult r = core::run_process(o);
        state.PauseTiming();
        std::ifstream in(s.out);
        lines = 0;
        for (std::string l; std::getline(in, l);) lines += l.find("CrmRequest@") != std::string::npos;
        if (r.exit_code != 0 || lines != size_t(kLinks)) state.SkipWithError("wrong answer");
        state.ResumeTiming();
    }
    state.counters["hyperlinks"] = double(lines);
}

void BM_Sqlite3ToolSameHyperlinks(benchmark::State& state) {
    bench::sqlite3_tool(state, site().file, kSelect, kLinks, "hyperlinks");
}

BENCHMARK(BM_LinkdumpListing)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Sqlite3ToolSameHyperlinks)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::run_benchmarks(argc, argv, [](const bench::RatioReporter& r) {
        bench::print_ratio("linkdump", r.time("BM_LinkdumpListing"), "sqlite3 tool",
                           r.time("BM_Sqlite3ToolSameHyperlinks"),
                           "for the same " + std::to_string(kLinks) + " hyperlinks");
    });
}
