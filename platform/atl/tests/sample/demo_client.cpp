// A late-bound client of the sample server for the demo: binds every member
// by name, as scripts do, and prints what it does.
#include "atl/comdef.h"
#include "core/utf.h"
#include "core/usage.h"

#include <cstdio>

namespace {

// Talks to the server through member names alone and prints each step with its result, so the
// output reads as a transcript. main has two try blocks: the first covers the life of the server
// object, the second asks for a class that is meant to be missing. Both report errors through
// show_error. The exit code becomes 1 when a call throws unexpectedly or when one of the two calls
// meant to fail succeeds.
const char* const kUsage =
    "usage: atl_sample_client\n"
    "Calls the registered sample server late-bound, by member name, and prints\n"
    "what it does (the site of TLVD_SITE).\n";

std::string text(const _variant_t& v) { return static_cast<_bstr_t>(v).str(); }

// The error info's description and source; without error info, the text of the code.
void show_error(const _com_error& e) {
    if (e.Description().length() == 0) {
        std::printf("  -> error 0x%08X: %s\n", static_cast<unsigned>(e.Error()), core::to_utf8(e.ErrorMessage()).c_str());
        return;
    }
    std::printf("  -> error 0x%08X: \"%s\" (source \"%s\")\n", static_cast<unsigned>(e.Error()),
                e.Description().str().c_str(), e.Source().str().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (core::print_usage_if_asked(argc, argv, kUsage)) return 0;
    CoInitialize(nullptr);
    int rc = 0;
    // The smart pointers live inside this block, so they are released before CoUninitialize below,
    // also when a call throws.
    try {
        std::printf("CreateObject(\"Tlvd.SampleServer\")\n");
        _com_dispatch_t server = _com_dispatch_t::CreateObject(u"Tlvd.SampleServer");
        std::printf("  Greeting = \"%s\"\n", text(server.Get(u"Greeting")).c_str());
        std::printf("  greeting = \"Bonjour\"\n");
        server.Put(u"greeting", u"Bonjour");
        std::printf("  GREETING = \"%s\"\n", text(server.Get(u"GREETING")).c_str());
        std::printf("  Cell(2, \"B\") = \"%s\"\n", text(server.Get(u"Cell", {2, u"B"})).c_str());
        std::printf("  Sum(3, 4) = %d\n", static_cast<int>(server.Call(u"Sum", {3, 4})));
        std::printf("  Sum(3) = %d\n", static_cast<int>(server.Call(u"Sum", {3})));

        _com_dispatch_t items(server.Get(u"Items", {3}));
        std::printf("  Items(3).Count = %d\n", static_cast<int>(items.Get(u"Count")));
        IEnumVARIANTPtr e(static_cast<const VARIANT&>(items.Get(u"_NewEnum")));
        std::printf("  For Each item In Items(3):");
        VARIANT batch[2];
        ULONG fetched = 0;
        HRESULT hr;
        do {
            // Next answers S_OK only for a full batch, so the items are handled before hr is
            // tested. Three items come as 2 with S_OK, then 1 with S_FALSE, and that last one must
            // still be printed.
            hr = e->Next(2, batch, &fetched);
            for (ULONG i = 0; i < fetched; ++i) {
                std::printf(" %s", text(_com_dispatch_t(batch[i]).Get(u"Name")).c_str());
                VariantClear(&batch[i]);
            }
        } while (hr == S_OK);
        std::printf("\n");

        std::printf("  Cell(9, \"A\")\n");
        // Row 9 is meant to fail. The inner handler keeps the error from the outer one, which
        // would set rc to 1.
        try {
            server.Get(u"Cell", {9, u"A"});
            std::printf("  -> no error\n");
            rc = 1;
        } catch (const _com_error& err) {
            show_error(err);
        }
    } catch (const _com_error& err) {
        show_error(err);
        rc = 1;
    }
    std::printf("CreateObject(\"Tlvd.NotRegistered\")\n");
    try {
        _com_dispatch_t::CreateObject(u"Tlvd.NotRegistered");
        rc = 1;
    } catch (const _com_error& err) {
        show_error(err);
    }
    CoUninitialize();
    return rc;
}
