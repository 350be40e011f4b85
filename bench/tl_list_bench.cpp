// Adding one entry to a list field and committing, on a list of 10 and of
// 10,000 entries (the entry is taken out again outside the timing, so the
// list keeps its length); reading such a list, as a process does that reads
// it once, and again after one entry was added.
#include "site_fixture.h"
#include "tlstore/store.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Site {
    Site() {
        tlstore::create_database("bench");
        db = tlstore::Database::open("bench");
        db->import_package(tlstore::parse_package("package verdane 1\n"
                                                  "recordtype vd_vob_object\n field object_oid short_text\n"
                                                  " field dbid dbid\n action Modify\nend\n"
                                                  "recordtype vd_change_set\n field objects reference_list vd_vob_object\n"
                                                  " action Add\n action Remove\nend\n"
                                                  "requestfield vd_change_set reference vd_change_set\n"),
                           "defect", "defect");
        session = db->admin_session();
    }
    ~Site() {
        session.reset();
        db.reset();
    }
    std::string version(const std::string& oid) {
        auto v = session->create_entity("vd_vob_object");
        v->set_field("object_oid", oid);
        v->commit();
        return v->display_name();
    }
    tlvd::testing::ScopedSite site;  // first made, last removed
    std::shared_ptr<tlstore::Database> db;
    std::shared_ptr<tlstore::Session> session;
};

Site& site() {
    static Site s;
    return s;
}

void BM_AddToListAndCommit(benchmark::State& state) {
    auto& s = site();
    const auto n = state.range(0);
    auto cs = s.session->create_entity("vd_change_set");
    for (int64_t i = 0; i < n; ++i) cs->add_to_list("objects", s.version("o" + std::to_string(i)));
    if (!cs->commit().empty()) state.SkipWithError("setup commit failed");
    const auto extra = s.version("extra");
    for (auto _ : state) {
        s.session->edit_entity(*cs, "Add");
        cs->add_to_list("objects", extra);
        if (!cs->commit().empty()) state.SkipWithError("commit failed");
        state.PauseTiming();
        s.session->edit_entity(*cs, "Remove");
        cs->delete_from_list("objects", extra);
        cs->commit();
        state.ResumeTiming();
    }
    state.counters["entries"] = double(n);
}

BENCHMARK(BM_AddToListAndCommit)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

std::shared_ptr<tlstore::Entity> filled_list(Site& s, int64_t n) {
    auto cs = s.session->create_entity("vd_change_set");
    for (int64_t i = 0; i < n; ++i) cs->add_to_list("objects", s.version("r" + std::to_string(i)));
    cs->commit();
    return cs;
}

// A fresh database connection per read: nothing of the list is known yet.
void BM_ReadListCold(benchmark::State& state) {
    auto& s = site();
    const auto cs = filled_list(s, state.range(0));
    const auto name = cs->display_name();
    for (auto _ : state) {
        state.PauseTiming();
        auto db = tlstore::Database::open("bench");
        auto e = db->admin_session()->get_entity("vd_change_set", name);
        state.ResumeTiming();
        benchmark::DoNotOptimize(e->field("objects").list.size());
        state.PauseTiming();
        e.reset();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["entries"] = double(state.range(0));
}
BENCHMARK(BM_ReadListCold)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One connection that has read the list once: the list grows by one entry
// before each of 50 reads.
void BM_ReadListGrowing(benchmark::State& state) {
    auto& s = site();
    const auto cs = filled_list(s, state.range(0));
    benchmark::DoNotOptimize(cs->field("objects").list.size());
    for (auto _ : state) {
        state.PauseTiming();
        const auto v = s.version("g");
        s.session->edit_entity(*cs, "Add");
        cs->add_to_list("objects", v);
        cs->commit();
        state.ResumeTiming();
        benchmark::DoNotOptimize(cs->field("objects").list.size());
    }
    state.counters["entries"] = double(state.range(0));
}
BENCHMARK(BM_ReadListGrowing)->Arg(10)->Arg(10000)->Iterations(50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
