// The object library's walk over the 10,000 events of one object, with the
// information of each event fetched, beside the client library's own calls
// doing the same walk in the same run.
#include "vdl_event.h"
#include "vob.h"

#include "vdstore/store.h"
#include "verdane/vob_testing.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kEvents = 10000;
std::map<std::string, double> g_seconds;

struct Site {
    tlvd::testing::ScopedSite site;
    vob_handle_t vob = nullptr;
    vob_dbid_t object = 0;

    Site() {
        auto v = vdstore::Vob::create("events");
        object = v->make_type(VDSTORE_MT_LABEL_TYPE, "L", "made", false, false).dbid;
        for (int i = 0; i < (kEvents - 1) / 2; ++i) {
            v->lock(object, false, {}, "lock " + std::to_string(i));
            v->unlock(object, "unlock " + std::to_string(i));
        }
        v->lock(object, false, {}, "last");
        vob_resolve_vob("events", 0, &vob);
    }
};

Site& site() {
    static Site s;
    return s;
}

void BM_LibraryEventWalk(benchmark::State& state) {
    Site& s = site();
    VDL_EventTarget target;
    target.vob_handle = s.vob;
    target.dbid = s.object;
    size_t walked = 0;
    for (auto _ : state) {
        // The caller's list grows by its chunk size.
        VDL_EventList list(uint32_t(state.range(0)));
        GCL_Status status;
        vdl_obj_events(status, target, list, -1, 0);
        walked = list.Length();
        for (uint32_t i = 0; i < list.Length(); ++i) {
            GCL_Status is;
            benchmark::DoNotOptimize(list[i].info(is).record()->time);
        }
        if (!status.is_ok() || walked != size_t(kEvents)) state.SkipWithError("wrong answer");
    }
    state.counters["events"] = double(walked);
}

void BM_ClientEventWalk(benchmark::State& state) {
    Site& s = site();
    stg_area_t area = stg_create_area(4096);
    size_t walked = 0;
    for (auto _ : state) {
        walked = 0;
        vob_cursor_t cursor = nullptr;
        vob_event_handle_t batch[VOB_MAX_BATCH];
        int n = 0;
        do {
            if (vob_obj_next_evenths(s.vob, s.object, 0, &cursor, VOB_MAX_BATCH, batch, &n) != 0) {
                state.SkipWithError("walk failed");
                break;
            }
            for (int i = 0; i < n; ++i) {
                vob_event_info_t info;
                if (vob_event_get_info(s.vob, batch[i], area, &info) != 0) state.SkipWithError("info failed");
                benchmark::DoNotOptimize(info.time);
            }
            walked += size_t(n);
            stg_free_area(area, 1);
        } while (cursor);
        if (walked != size_t(kEvents)) state.SkipWithError("wrong answer");
    }
    stg_delete_area(&area);
    state.counters["events"] = double(walked);
}

BENCHMARK(BM_LibraryEventWalk)->Arg(32)->Arg(1024)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ClientEventWalk)->Unit(benchmark::kMillisecond)->MinTime(2.0);

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.iterations > 0 && r.run_type == Run::RT_Iteration)
                g_seconds[r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args)] =
                    r.GetAdjustedRealTime();
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double b = g_seconds["BM_ClientEventWalk"];
    for (const char* chunk : {"32", "1024"}) {
        const double a = g_seconds[std::string("BM_LibraryEventWalk/") + chunk];
        if (a > 0 && b > 0)
            std::printf("library event walk (list chunk %s) %.2f ms, client calls %.2f ms for the same %d events; "
                        "ratio %.2f\n", chunk, a, b, kEvents, a / b);
    }
    benchmark::Shutdown();
    return 0;
}
