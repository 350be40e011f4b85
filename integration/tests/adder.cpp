// A client process of the module for the concurrency tests: adds, in rounds,
// the version at "<prefix><round>" to the request DEF<round>, and prints one
// line per round: the round, the HRESULT and the description of a failure.
#include "TLVDInt.h"
#include "atl/comdef.h"
#include "tracklow.h"
#include "vdauto.h"
#include "win/objbase.h"
#include "core/utf.h"
#include "core/usage.h"

#include <cstdio>
#include <string>

namespace {

const char* const kUsage = "usage: tlvdint_adder rounds path-prefix\n";

}  // namespace

int main(int argc, char** argv) {
    if (core::print_usage_if_asked(argc, argv, kUsage)) return 0;
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    int rounds = std::atoi(argv[1]);
    std::string prefix = argv[2];
    if (FAILED(CoInitialize(nullptr))) return 3;
    int failures = 0;
    try {
        ITLVDIntegrationPtr integration;
        IVDApplicationPtr verdane;
        ILoginPtr login;
        if (FAILED(integration.CreateInstance(u"TLVDIntegration.TLVDIntegration")) ||
            FAILED(verdane.CreateInstance(CLSID_Application)) || FAILED(login.CreateInstance(CLSID_Login)))
            return 4;
        _variant_t m;
        m.vt = VT_ERROR;
        m.scode = DISP_E_PARAMNOTFOUND;
        IOAdSessionPtr session = login->Logon_(m, m, m, m, m, m, m, m)->GetSession();
        for (int r = 1; r <= rounds; ++r) {
            std::string path = prefix + std::to_string(r);
            char id[16];
            std::snprintf(id, sizeof id, "DEF%04d", r);
            HRESULT hr = S_OK;
            std::string why;
            try {
                IVDVersionPtr v = verdane->GetVersion(_variant_t(core::to_utf16(path)));
                IOAdEntityPtr e = session->GetEntity_(_bstr_t(u"defect"), _bstr_t(id));
                ICrmRequestSetPtr set = integration->GetRequestSet(v);
                set->AddRequest_(e, _bstr_t(core::to_utf16(path)), _bstr_t(u"v1"));
            } catch (const _com_error& e) {
                hr = e.Error();
                why = e.Description().str();
                ++failures;
            }
            for (char& c : why)
                if (c == '\n' || c == '\r') c = ' ';
            std::printf("%d %08X %s\n", r, static_cast<unsigned>(hr), why.c_str());
            std::fflush(stdout);
        }
    } catch (const _com_error& e) {
        std::printf("setup %08X %s\n", static_cast<unsigned>(e.Error()), e.Description().str().c_str());
        return 5;
    }
    CoUninitialize();
    return failures ? 1 : 0;
}
