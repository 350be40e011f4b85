// The integration module's AddRequest into change sets of 10 and of 10,000
// versions, and RequestList of a version with 1 and with 500 request
// hyperlinks, through both stand-ins in a private site. Every repetition of
// AddRequest works on a request of its own, so each starts from a change set
// of exactly the named size.
#include "TLVDInt.h"
#include "atl/comdef.h"
#include "module_entry.h"
#include "site_fixture.h"
#include "tracklow.h"
#include "tracklow_testing.h"
#include "vdauto.h"
#include "verdane/automation_testing.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

// Serves as both the iteration count of BM_AddRequest and the number of files it prepares, so each
// timed call adds a file that no earlier iteration has used.
const int kAdds = 20;
// Size of the request database and the upper limit for World::fill. Each call of BM_AddRequest
// uses up one request, so with its two sizes 64 requests last for 32 repetitions.
const int kRequests = 64;

// State shared by the benchmarks. The site is the first member, so it is in place before the
// constructor body creates the VOB, the database and the COM objects.
struct World {
    tlvd::testing::ScopedSite site;
    std::shared_ptr<vdstore::Vob> vob;
    std::filesystem::path root;
    ITLVDIntegrationPtr integration;
    IVDApplicationPtr verdane;
    IOAdSessionPtr session;
    int files = 0;
    int requests = 0;  // requests given a change set so far
    std::FILE* quiet = std::fopen("/dev/null", "w");

    // The order matters: COM is initialised first, each module is registered before an object of
    // it is created, and the database is made before the session logs on to it.
    World() {
        CoInitialize(nullptr);
        vdauto::testing::register_module();
        vob = vdstore::Vob::create("vob1");
        // BM_RequestList looks this hyperlink type up by name, so the two spellings must agree.
        vob->make_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest", "", false, false);
        root = vdstore::View::create("v1").root();
        tracklow::testing::call_module();
        tracklow::testing::DatabaseSetup setup;
        setup.requests = kRequests;
        tracklow::testing::make_database(setup);
        tlvd::testing::call_module_entry(TLVDINT_MODULE, "DllRegisterServer");
        integration.CreateInstance(u"TLVDIntegration.TLVDIntegration");
        verdane.CreateInstance(CLSID_Application);
        ILoginPtr login;
        login.CreateInstance(CLSID_Login);
        _variant_t x;
        // VT_ERROR with DISP_E_PARAMNOTFOUND is how COM marks an omitted optional argument, so
        // Logon_ is called with all eight arguments left out.
        x.vt = VT_ERROR;
        x.scode = DISP_E_PARAMNOTFOUND;
        session = login->Logon_(x, x, x, x, x, x, x, x)->GetSession();
    }
    std::string new_file() {
        std::string p = (root / "vob1" / ("f" + std::to_string(++files) + ".c")).string();
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before mkelem reads the file.
        std::ofstream(p) << p << "\n";
        vdstore::run_command({"mkelem", "-nc", p}, quiet);
        return p;
    }
    IVDVersionPtr version(const std::string& p) { return verdane->GetVersion(_variant_t(core::to_utf16(p))); }
    IOAdEntityPtr request(int n) {
        return session->GetEntity_(_bstr_t(u"defect"), _bstr_t(tracklow::testing::request_id(n)));
    }
    // Gives an unused request a change set of count versions (one real, the
    // rest records of other object ids) and answers its number.
    int fill(int count) {
        // Tested before the increment, so the numbers handed out run from 1 to 64 and the next
        // call throws instead of reusing a change set.
        if (requests == kRequests) throw std::runtime_error("bench_tlvdint: out of requests");
        const int n = ++requests;
        std::string p = new_file();
        integration->GetRequestSet(version(p))->AddRequest_(request(n), _bstr_t(core::to_utf16(p)), _bstr_t(u"v1"));
        std::string uuid = std::string(_bstr_t(version(p)->GetFamilyUUID()));
        // The real add above supplies one entry and this call the rest: a count of 10 gives 9
        // fillers, a count of 10,000 gives 9,999. They carry the family UUID of the real file's
        // version.
        tracklow::testing::add_change_set_entries(tracklow::testing::request_id(n), count - 1, uuid, "filler-");
        return n;
    }
};

// Built by the first benchmark that asks for it and never deleted, so no COM pointer is released
// during static destruction.
World& world() {
    static World* w = new World();
    return *w;
}

void BM_AddRequest(benchmark::State& state) {
    World& w = world();
    const int n = w.fill(static_cast<int>(state.range(0)));
    std::vector<std::string> paths;
    for (int i = 0; i < kAdds; ++i) paths.push_back(w.new_file());
    size_t next = 0;
    IOAdEntityPtr request = w.request(n);
    for (auto _ : state) {
        state.PauseTiming();
        // With kAdds iterations the index runs from 0 to 19 and does not wrap. The modulo only
        // keeps it in range should the iteration count be raised alone.
        const std::string& p = paths[next++ % paths.size()];
        // Finding the version and its request set happens while the clock is paused, so only
        // AddRequest_ and the building of its string arguments are timed.
        ICrmRequestSetPtr set = w.integration->GetRequestSet(w.version(p));
        state.ResumeTiming();
        set->AddRequest_(request, _bstr_t(core::to_utf16(p)), _bstr_t(u"v1"));
    }
}
// The fixed iteration count keeps the library from choosing its own, which would outrun the
// prepared files.
BENCHMARK(BM_AddRequest)->Arg(10)->Arg(10000)->Iterations(kAdds)->Unit(benchmark::kMillisecond);

void BM_RequestList(benchmark::State& state) {
    World& w = world();
    IVDVersionPtr v = w.version(w.new_file());
    IVDHyperlinkTypePtr type = v->GetVOB()->GetHyperlinkType(_bstr_t(u"CrmRequest"), _variant_t(0L));
    // All the hyperlinks start from the same version and name the same request, so the list grows
    // only in length between the two sizes.
    for (int i = 0; i < state.range(0); ++i)
        type->Apply_(v, _bstr_t(u"defect"), _variant_t(), _bstr_t(u"DEF0003"), 1, _bstr_t(u""));
    ICrmRequestSetPtr set = w.integration->GetRequestSet(v);
    _variant_t s(static_cast<IDispatch*>(w.session.GetInterfacePtr()));
    for (auto _ : state) {
        _variant_t list = set->GetRequestList(s);
        benchmark::DoNotOptimize(list.parray);
    }
    // Counts hyperlinks, not calls, so the rates for 1 and for 500 can be compared directly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RequestList)->Arg(1)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
