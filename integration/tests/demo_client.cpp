// The integration step of the demo: in the site of TLVD_SITE, a VOB with a
// file element and a tracking database with the integration's record types;
// then, through the registered module, a request is associated with the
// file's version and the version's requests are listed, late-bound as the
// trigger programs call.
#include "atl/comdef.h"
#include "tracklow_testing.h"
#include "verdane/automation_testing.h"
#include "core/usage.h"

#include <cstdio>
#include <fstream>

namespace {

const char* const kUsage =
    "usage: tlvdint_demo_client\n"
    "Makes a VOB and a tracking database in the site of TLVD_SITE, associates a\n"
    "request with a file's version through the integration module and lists\n"
    "the version's requests.\n";

}  // namespace

int main(int argc, char** argv) {
    if (core::print_usage_if_asked(argc, argv, kUsage)) return 0;
    if (FAILED(CoInitialize(nullptr))) return 1;
    int rc = 0;
    try {
        if (FAILED(vdauto::testing::register_module()) || FAILED(tracklow::testing::call_module())) {
            std::fprintf(stderr, "cannot register the stand-ins' modules\n");
            return 1;
        }
        auto vob = vdstore::Vob::create("demo_vob");
        vob->make_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest", "", false, false);
        auto root = vdstore::View::create("demo_view").root();
        std::string file = (root / "demo_vob" / "hello.c").string();
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before mkelem runs on it.
        std::ofstream(file) << "int main() { return 0; }\n";
        if (vdstore::run_command({"mkelem", "-nc", file}) != 0) return 1;
        tracklow::testing::make_database();
        std::printf("made the VOB demo_vob with %s and the tracking database with DEF0001..DEF0003\n", file.c_str());

        _com_dispatch_t verdane = _com_dispatch_t::CreateObject(u"Verdane.Application");
        _variant_t version = verdane.Get(u"Version", {_variant_t(file.c_str())});
        _com_dispatch_t tracker = _com_dispatch_t::CreateObject(u"Tracklow.Application2");
        _com_dispatch_t logon(tracker.Call(u"Logon", {_variant_t(u"TLQuery")}));
        _variant_t session = logon.Get(u"Session");
        _variant_t request = _com_dispatch_t(session).Call(u"GetEntity", {_variant_t(u"defect"), _variant_t(u"DEF0002")});

        _com_dispatch_t integration = _com_dispatch_t::CreateObject(u"TLVDIntegration.TLVDIntegration");
        _com_dispatch_t requests(integration.Get(u"RequestSet", {version}));
        requests.Call(u"AddRequest", {request, _variant_t(file.c_str()), _variant_t(u"demo_view")});
        std::printf("AddRequest DEF0002 to %s\n", std::string(_bstr_t(_com_dispatch_t(version).Get(u"ExtendedPath"))).c_str());
        _variant_t list = requests.Get(u"RequestList", {session});
        // These bounds describe an empty list: if no variant array comes back, the count is -1 - 0
        // + 1 = 0 and the loop does not run.
        LONG lo = 0, hi = -1;
        if (list.vt == (VT_ARRAY | VT_VARIANT)) {
            SafeArrayGetLBound(list.parray, 1, &lo);
            SafeArrayGetUBound(list.parray, 1, &hi);
        }
        std::printf("RequestList: %ld request(s)\n", static_cast<long>(hi - lo + 1));
        for (LONG i = lo; i <= hi; ++i) {
            _variant_t e;
            // SafeArrayGetElement takes an index within the array's own bounds, hence the loop
            // from lo, and copies the element, so e holds its own reference to the entity.
            SafeArrayGetElement(list.parray, &i, static_cast<VARIANT*>(&e));
            _com_dispatch_t entity(e);
            std::printf("  %s %s\n", std::string(_bstr_t(entity.Call(u"GetEntityDefName"))).c_str(),
                        std::string(_bstr_t(entity.Call(u"GetDisplayName"))).c_str());
        }
    } catch (const _com_error& e) {
        std::fprintf(stderr, "failed: %08X %s\n", static_cast<unsigned>(e.Error()), e.Description().str().c_str());
        rc = 1;
    }
    // The dispatch pointers and variants live inside the try block, so they are released before
    // COM is shut down.
    CoUninitialize();
    return rc;
}
