// A checkin through the trigger programs, against the same checkin without a
// trigger and against the floor of starting a trivial program plus one
// SQLite commit; and a checkin of 100 elements answered once in the dialog.
// Prints the figures and their ratios.
#include "cmdsyn.h"
#include "imsg.h"
#include "module_entry.h"
#include "site_fixture.h"
#include "tracklow_testing.h"
#include "verdane/automation_testing.h"
#include "vdstore/store.h"
#include "vdstore/trigger_env.h"
#include "core/process.h"
#include "win/registry.h"
#include "core/utf.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::map<std::string, double> g_ms;  // benchmark function -> median milliseconds per iteration

fs::path build_dir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

HRESULT register_module(const std::string& path) { return tlvd::testing::call_module_entry(path, "DllRegisterServer"); }

int quiet(void*, const char*) { return 0; }

// One site for the whole run: both stand-ins and the integration
// registered, "vob1" configured for the integration (checkin policy on, no
// checkout trigger), "vob2" with no trigger at all.
struct Site {
    tlvd::testing::ScopedSite site;
    fs::path script, log;
    fs::path root1, root2;
    int serial = 0;

    Site() {
        imsg_redirect_proc_t procs[IMSG_KIND_COUNT];
        for (auto& p : procs) p = quiet;
        imsg_set_redirect_procs(procs, IMSG_KIND_COUNT, nullptr);
        CoInitialize(nullptr);
        setenv("TLVD_BUILD_DIR", build_dir().c_str(), 1);
        if (vdauto::testing::register_module() != S_OK || tracklow::testing::call_module() != S_OK ||
            register_module(TLVDINT_MODULE) != S_OK || register_module(COCI_RESOURCES_MODULE) != S_OK)
            std::abort();
        vdauto::testing::install_build_tree();
        tracklow::testing::make_database();
        vdstore::Vob::create("vob1");
        vdstore::Vob::create("vob2");
        fs::path view = vdstore::View::create("v1").root();
        root1 = view / "vob1";
        root2 = view / "vob2";
        const char* cmds[] = {
            "mkhltype -shared -c \"Tracklow Integration\" CrmRequest@vob1",
            "mktrtype -c \"Tracklow Integration\" -element -all -preop checkin -execwin \"tltrigger_coci.exe "
            "-entitydef defect\" -execunix \"tlvd_trigger -entitydef defect\" tl_ci_trigger@vob1",
        };
        for (const char* c : cmds)
            if (cmdsyn_exec(c, nullptr) != 0) std::abort();
        script = site.path() / "answers.txt";
        log = site.path() / "ui.log";
        setenv("TLVD_UI", "script", 1);
        setenv("TLVD_UI_SCRIPT", script.c_str(), 1);
        setenv("TLVD_UI_LOG", log.c_str(), 1);
    }
    ~Site() { CoUninitialize(); }

    void answer(const std::string& line) {
        fs::remove(fs::path(script.string() + ".pos"));
        std::ofstream(script, std::ios::trunc) << line << "\n";
    }
    // New checked-out elements in the VOB's root.
    std::vector<std::string> checked_out(const fs::path& root, int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            std::string p = (root / ("e" + std::to_string(serial++) + ".c")).string();
            std::ofstream(p) << "content\n";
            out.push_back(p);
        }
        std::vector<std::string> mk = {"mkelem", "-nc"}, co = {"checkout", "-nc"};
        mk.insert(mk.end(), out.begin(), out.end());
        co.insert(co.end(), out.begin(), out.end());
        if (vd(mk) != 0 || vd(co) != 0) std::abort();
        return out;
    }
    static int vd(const std::vector<std::string>& args) {
        core::ProcessOptions spec(build_dir() / "bin" / "vd", args);
        spec.capture_output = true;
        return core::run_process(spec).exit_code;
    }
};

Site& site() {
    static Site s;
    return s;
}

void checkin(benchmark::State& state, bool trigger, int elements) {
    Site& s = site();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> files = s.checked_out(trigger ? s.root1 : s.root2, elements);
        s.answer(elements > 1 ? R"({"button": "series", "values": {"records": ["DEF0001"]}})"
                              : R"({"button": "ok", "values": {"records": ["DEF0001"]}})");
        std::vector<std::string> args = {"checkin", "-nc"};
        args.insert(args.end(), files.begin(), files.end());
        state.ResumeTiming();
        if (Site::vd(args) != 0) state.SkipWithError("checkin failed");
    }
}

void BM_CheckinWithTrigger(benchmark::State& state) { checkin(state, true, 1); }
void BM_CheckinNoTrigger(benchmark::State& state) { checkin(state, false, 1); }
void BM_Series100(benchmark::State& state) { checkin(state, true, 100); }

// Starting a trivial program and one SQLite commit.
void BM_TrivialFloor(benchmark::State& state) {
    Site& s = site();
    sqlite3* db = nullptr;
    sqlite3_open((s.site.path() / "floor.db").c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE IF NOT EXISTS t(x)", nullptr, nullptr, nullptr);
    for (auto _ : state) {
        core::ProcessOptions spec("/bin/true");
        core::run_process(spec);
        sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO t VALUES(1); COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
}

// Starting one program of this build that does no work (vd printing its
// usage): what any process with the C++ runtime and the platform libraries
// costs before it does anything. A checkin with a trigger starts two.
void BM_BuildProcessStart(benchmark::State& state) {
    for (auto _ : state) {
        core::ProcessOptions spec(build_dir() / "bin" / "vd", {"--help"});
        spec.capture_output = true;
        if (core::run_process(spec).exit_code != 0) state.SkipWithError("vd --help failed");
    }
}

// Starting a C++ program that does nothing: the C++ runtime alone.
void BM_CxxProcessStart(benchmark::State& state) {
    for (auto _ : state) {
        core::ProcessOptions spec(CXX_NOOP);
        if (core::run_process(spec).exit_code != 0) state.SkipWithError("the trivial C++ program failed");
    }
}

class Collect : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                g_ms[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

// Medians of repetitions; the figures below are made of the medians.
BENCHMARK(BM_TrivialFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(7);
BENCHMARK(BM_CxxProcessStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(7);
BENCHMARK(BM_BuildProcessStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(7);
BENCHMARK(BM_CheckinNoTrigger)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10)->Repetitions(5);
BENCHMARK(BM_CheckinWithTrigger)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10)->Repetitions(5);
BENCHMARK(BM_Series100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Collect reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double floor = g_ms["BM_TrivialFloor"];
    double none = g_ms["BM_CheckinNoTrigger"];
    double one = g_ms["BM_CheckinWithTrigger"];
    double series = g_ms["BM_Series100"];
    if (floor > 0 && none > 0 && one > 0) {
        std::printf("one element with the trigger: %.1f ms; without: %.1f ms; trivial floor: %.1f ms\n", one, none,
                    floor);
        std::printf("ratio to the floor: %.2f (goal <= 5); trigger's own cost: %.1f ms, %.2f x the floor\n",
                    one / floor, one - none, (one - none) / floor);
    }
    const double cxx = g_ms["BM_CxxProcessStart"];
    if (floor > 0 && cxx > 0)
        std::printf("a C++ program doing nothing: %.1f ms = %.2f x the floor\n", cxx, cxx / floor);
    const double start = g_ms["BM_BuildProcessStart"];
    if (floor > 0 && start > 0)
        std::printf("one process of this build doing nothing: %.1f ms; two of them (vd and the trigger program): "
                    "%.1f ms = %.2f x the floor\n",
                    start, 2 * start, 2 * start / floor);
    if (series > 0) std::printf("series of 100 answered once: %.1f ms, %.1f ms per element\n", series, series / 100);
    benchmark::Shutdown();
    return 0;
}
