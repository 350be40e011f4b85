// A late-bound property get (member id looked up once, then Invoke) against
// the same call made early through the dual interface, on the sample server
// loaded through the registry of a throwaway site.
#include "atl/comdef.h"
#include "sample.h"
#include "win/module.h"
#include "win/objbase.h"
#include "core/utf.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

ISampleServer* g_server = nullptr;
IDispatch* g_disp = nullptr;
DISPID g_counterId = 0, g_cellId = 0;
BSTR g_column = nullptr;

// The loops, shared by the timed benchmarks and the fixed-count runs that
// instruction counters (callgrind) measure. Each runs n calls.
__attribute__((noinline)) void EarlyCounterLoop(long n) {
    LONG v = 0;
    for (long i = 0; i < n; ++i) {
        g_server->get_Counter(&v);
        benchmark::DoNotOptimize(v);
    }
}

__attribute__((noinline)) void LateCounterLoop(long n) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    for (long i = 0; i < n; ++i) {
        g_disp->Invoke(g_counterId, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                       nullptr);
        benchmark::DoNotOptimize(result.lVal);
        VariantClear(&result);
    }
}

// A property get with two arguments and a string result.
__attribute__((noinline)) void EarlyCellLoop(long n) {
    for (long i = 0; i < n; ++i) {
        BSTR r = nullptr;
        g_server->get_Cell(2, g_column, &r);
        benchmark::DoNotOptimize(r);
        SysFreeString(r);
    }
}

__attribute__((noinline)) void LateCellLoop(long n) {
    VARIANT args[2];
    args[0].vt = VT_BSTR;  // last argument first
    args[0].bstrVal = g_column;
    args[1].vt = VT_I4;
    args[1].lVal = 2;
    DISPPARAMS dp{args, nullptr, 2, 0};
    VARIANT result;
    VariantInit(&result);
    for (long i = 0; i < n; ++i) {
        g_disp->Invoke(g_cellId, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &dp, &result, nullptr, nullptr);
        benchmark::DoNotOptimize(result.bstrVal);
        VariantClear(&result);
    }
}

struct Case {
    const char* name;
    void (*loop)(long);
};
const Case kCases[] = {
    {"EarlyCounter", EarlyCounterLoop},
    {"LateCounter", LateCounterLoop},
    {"EarlyCell", EarlyCellLoop},
    {"LateCell", LateCellLoop},
};

void Timed(benchmark::State& state, void (*loop)(long)) {
    while (state.KeepRunningBatch(state.max_iterations)) loop(state.max_iterations);
}

// The only code an instruction counter needs to see:
//   valgrind --tool=callgrind --toggle-collect='*Measured*' bench_dispatch --calls=N --case=NAME
// collects the instructions of N calls (bench/dispatch_callgrind.sh divides).
__attribute__((noinline)) void Measured(void (*loop)(long), long n) { loop(n); }

class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for the case, else the single run.
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            ns[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> ns;
};

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/tlvd-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    fs::path site = tmpl;
    setenv("TLVD_SITE", tmpl, 1);

    CoInitialize(nullptr);
    std::u16string module = core::to_utf16(SAMPLE_MODULE);
    HMODULE m = LoadLibraryW(module.c_str());
    auto reg = m ? reinterpret_cast<LPFNREGISTERSERVER>(reinterpret_cast<void*>(GetProcAddress(m, "DllRegisterServer")))
                 : nullptr;
    if (!reg || FAILED(reg())) {
        std::fprintf(stderr, "bench_dispatch: cannot register %s\n", SAMPLE_MODULE);
        return 1;
    }
    if (FAILED(CoCreateInstance(CLSID_SampleServer, nullptr, CLSCTX_INPROC_SERVER, IID_ISampleServer,
                                reinterpret_cast<void**>(&g_server))) ||
        FAILED(g_server->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&g_disp)))) {
        std::fprintf(stderr, "bench_dispatch: cannot create the sample server\n");
        return 1;
    }
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"Counter"), const_cast<LPOLESTR>(u"Cell")};
    g_disp->GetIDsOfNames(GUID_NULL, &names[0], 1, LOCALE_USER_DEFAULT, &g_counterId);
    g_disp->GetIDsOfNames(GUID_NULL, &names[1], 1, LOCALE_USER_DEFAULT, &g_cellId);
    g_column = SysAllocString(u"B");

    long calls = 0;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--calls=", 0) == 0) calls = std::atol(a.c_str() + 8);
        else if (a.rfind("--case=", 0) == 0) only = a.substr(7);
    }
    Collector collector;
    if (calls > 0) {
        for (const Case& c : kCases) {
            if (!only.empty() && only != c.name) continue;
            c.loop(100);  // warm: type information loaded, caches filled
            Measured(c.loop, calls);
        }
    } else {
        for (const Case& c : kCases) benchmark::RegisterBenchmark(c.name, Timed, c.loop);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks(&collector);
    }

    auto ratio = [&](const char* late, const char* early) {
        if (!collector.ns.count(late) || !collector.ns.count(early)) return;
        double l = collector.ns[late], e = collector.ns[early];
        std::printf("%-12s late %8.1f ns/call, early %8.1f ns/call, ratio %.1f (goal <= 10)\n", late + 4, l, e,
                    e > 0 ? l / e : 0.0);
    };
    ratio("LateCounter", "EarlyCounter");
    ratio("LateCell", "EarlyCell");

    SysFreeString(g_column);
    g_disp->Release();
    g_server->Release();
    CoUninitialize();
    FreeLibrary(m);
    fs::remove_all(site);
    return 0;
}
