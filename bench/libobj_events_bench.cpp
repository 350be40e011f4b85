// The object library's walk over the 10,000 events of one object, with the
// information of each event fetched, beside the client library's own calls
// doing the same walk in the same run.
#include "vdl_event.h"
#include "vob.h"

#include "vdstore/store.h"
#include "verdane/vob_testing.h"

#include "ratio_report.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Must stay even: the setup makes one creation event, lock and unlock pairs, and one last lock,
// and both walks check their count against this.
constexpr int kEvents = 10000;

struct Site {
    tlvd::testing::ScopedSite site;
    vob_handle_t vob = nullptr;
    vob_dbid_t object = 0;

    Site() {
        auto v = vdstore::Vob::create("events");
        object = v->make_type(VDSTORE_MT_LABEL_TYPE, "L", "made", false, false).dbid;
        // Creating the type counts as one event, so (10000 - 1) / 2 = 4999 pairs bring the total
        // to 9999 and the lock after the loop makes it 10,000.
        for (int i = 0; i < (kEvents - 1) / 2; ++i) {
            v->lock(object, false, {}, "lock " + std::to_string(i));
            v->unlock(object, "unlock " + std::to_string(i));
        }
        v->lock(object, false, {}, "last");
        vob_resolve_vob("events", 0, &vob);
    }
};

// Built on the first call and then shared, so the events are made once, before either timed loop
// starts.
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
    // The list is new in each pass, so its growth is timed too: 10,000 events take 313 chunks of
    // 32 but only 10 of 1024.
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
        // A null cursor both starts and ends the walk, hence the test at the bottom; events
        // delivered with the call that clears it still count.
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
            // Comes after the batch's times were read, and keeps the area from growing over the
            // whole walk.
            stg_free_area(area, 1);
        } while (cursor);
        if (walked != size_t(kEvents)) state.SkipWithError("wrong answer");
    }
    stg_delete_area(&area);
    state.counters["events"] = double(walked);
}

BENCHMARK(BM_LibraryEventWalk)->Arg(32)->Arg(1024)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ClientEventWalk)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_benchmarks(argc, argv, [](const bench::RatioReporter& r) {
        // These strings must match the Arg values above, since the reporter's keys end in them; an
        // unknown key gives 0 and print_ratio then prints nothing.
        for (const std::string chunk : {"32", "1024"})
            bench::print_ratio("library event walk (list chunk " + chunk + ")", r.time("BM_LibraryEventWalk/" + chunk),
                               "client calls", r.time("BM_ClientEventWalk"),
                               "for the same " + std::to_string(kEvents) + " events");
    });
}
