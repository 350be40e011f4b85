// The object library listing the "CrmRequest" hyperlinks of 10,000 versions
// (a version handle for each, a composite for each of its hyperlinks and
// the request id its destination text carries) beside the client library's
// own walk and information calls over the same versions in the same run.
#include "vdl_hyperlink.h"
#include "vdl_version.h"
#include "vob.h"

#include "vdstore/store.h"
#include "verdane/vob_testing.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kVersions = 10000;
// Real times by benchmark function name, in the unit each benchmark was registered with, which is
// milliseconds for both here.
std::map<std::string, double> g_seconds;

struct Site {
    // Declared first, so the site is in place before the constructor body creates the VOB, and is
    // destroyed after the other members.
    tlvd::testing::ScopedSite site;
    std::vector<vob_dbid_t> versions;
    // The raw handle serves the client calls and walk(); vob below wraps the same handle for the
    // library's classes.
    vob_handle_t handle = nullptr;
    vob_dbid_t hltype = 0;
    VDL_Vob vob;

    Site() {
        auto v = vdstore::Vob::create("links");
        hltype = v->make_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest", "", false, false).dbid;
        char id[16];
        for (int i = 0; i < kVersions; ++i) {
            const vdstore::ElementRec e = v->make_element("f" + std::to_string(i) + ".c", "file", "x\n", "");
            const int64_t version = v->versions(e.dbid).front().dbid;
            // Five padded digits make every id 8 characters long, as DEF00042 for 42; both
            // benchmarks test for that length. One link per version lets the number of links be
            // checked against kVersions.
            std::snprintf(id, sizeof id, "DEF%05d", i);
            v->apply_hyperlink("CrmRequest", version, "", 0, id, "");
            versions.push_back(version);
        }
        vob_resolve_vob("links", 0, &handle);
        GCL_Status status;
        vob = VDL_Vob(status, handle);
    }
};

Site& site() {
    static Site s;
    return s;
}

// The hyperlink handles of the type from the object.
template <class Each>
bool walk(vob_handle_t vob, vob_dbid_t object, vob_dbid_t type, Each each) {
    // Null asks for the first batch; the client library then keeps its position here between
    // calls.
    vob_cursor_t cursor = nullptr;
    for (;;) {
        vob_hlink_handle_t batch[VOB_MAX_BATCH];
        int count = 0;
        // The callers do not look at the false returned here; links lost to a failed call show up
        // as a count below kVersions.
        if (vob_obj_next_hlinks(vob, object, type, 0, &cursor, VOB_MAX_BATCH, batch, &count) != 0) return false;
        // Tested before the batch is used, so handles count only while the cursor is set. A
        // version with one hyperlink therefore takes at least two calls, one for the link and one
        // to learn that there are no more.
        if (!cursor) return true;
        for (int i = 0; i < count; ++i) each(batch[i]);
    }
}

// Finds the links with the same walk() as the client benchmark, so the two differ in how a version
// is opened and how a link's text is fetched.
void BM_LibraryHyperlinks(benchmark::State& state) {
    Site& s = site();
    size_t listed = 0;
    for (auto _ : state) {
        listed = 0;
        for (vob_dbid_t dbid : s.versions) {
            GCL_Status status;
            const VDL_Version version(status, s.vob, dbid);
            if (!status.is_ok()) continue;
            walk(s.handle, version.dbid(), s.hltype, [&](vob_hlink_handle_t h) {
                // One status serves both the construction and to_text, and is tested once after
                // the two.
                GCL_Status own;
                const VDL_HyperlinkComposite link(own, s.vob, h);
                GCL_String text;
                link.to_text(own, text);
                if (own.is_ok() && text.length() == 8) ++listed;
            });
        }
        if (listed != size_t(kVersions)) state.SkipWithError("wrong answer");
    }
    state.counters["hyperlinks"] = double(listed);
}

void BM_ClientHyperlinks(benchmark::State& state) {
    Site& s = site();
    size_t listed = 0;
    // One area serves every information call and is freed after the timed loop, so each text is
    // still there when its length is taken.
    stg_area_t area = stg_create_area(4096);
    for (auto _ : state) {
        listed = 0;
        for (vob_dbid_t dbid : s.versions) {
            int mtype = 0;
            // The type itself is not used; the call only has to succeed for the version to be
            // walked.
            if (vob_obj_get_mtype(s.handle, dbid, &mtype) != 0) continue;
            walk(s.handle, dbid, s.hltype, [&](vob_hlink_handle_t h) {
                vob_handle_t hv = nullptr;
                vob_dbid_t hlink = 0;
                vob_hlink_info_s info{};
                // Two steps, in this order: the handle gives a VOB and an object id, and the
                // information is then asked of that VOB, not of s.handle.
                if (vob_hlink_hlinkh_get_hlink(s.handle, h, &hv, &hlink) == 0 &&
                    vob_hlink_get_info(hv, hlink, area, &info) == 0 && info.to_text && std::strlen(info.to_text) == 8)
                    ++listed;
            });
        }
        if (listed != size_t(kVersions)) state.SkipWithError("wrong answer");
    }
    stg_free_area(area, 0);
    state.counters["hyperlinks"] = double(listed);
}

BENCHMARK(BM_LibraryHyperlinks)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ClientHyperlinks)->Unit(benchmark::kMillisecond)->MinTime(2.0);

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // Aggregates and runs without iterations are left out; with repetitions the last run's
        // time stays.
        for (const Run& r : runs)
            if (r.iterations > 0 && r.run_type == Run::RT_Iteration)
                g_seconds[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double a = g_seconds["BM_LibraryHyperlinks"];
    const double b = g_seconds["BM_ClientHyperlinks"];
    // A benchmark left out by the command line reads as 0 from the map, so the line is printed
    // only when both ran.
    if (a > 0 && b > 0)
        std::printf("library listing %.2f ms, client calls %.2f ms for the CrmRequest hyperlinks of the same %d "
                    "versions; ratio %.2f\n",
                    a, b, kVersions, a / b);
    benchmark::Shutdown();
    return 0;
}
