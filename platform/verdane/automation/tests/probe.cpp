// A trigger action for the tests: reads the trigger context and the version
// of the element through the automation server, late-bound by member name,
// and appends what it saw to the file named by VDAUTO_PROBE_LOG, one
// "key=value" line each, then "end". Arguments: "apply=TEXT" first applies a
// "CrmRequest" hyperlink (from text "defect", to text TEXT) on the version;
// "exit=N" ends with N.
#include "atl/comdef.h"
#include "core/usage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

const char* const kUsage =
    "usage: vdauto_probe [apply=TEXT] [exit=N]\n"
    "A trigger action: appends what it sees of the trigger context to the file\n"
    "named by VDAUTO_PROBE_LOG.\n";

std::ostringstream rec;

void note(const std::string& key, const std::function<std::string()>& read) {
    try {
        std::string value = read();
        rec << key << "=" << value << "\n";
    } catch (const _com_error& e) {
        char code[16];
        std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(e.Error()));
        rec << key << "!" << code << " " << e.Description().str() << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (core::print_usage_if_asked(argc, argv, kUsage)) return 0;
    const char* log = std::getenv("VDAUTO_PROBE_LOG");
    if (!log) return 99;
    int code = 0;
    std::string apply;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "exit=", 5) == 0) code = std::atoi(argv[i] + 5);
        if (std::strncmp(argv[i], "apply=", 6) == 0) apply = argv[i] + 6;
    }
    CoInitialize(nullptr);
    {
        _com_dispatch_t ctx, app, version;
        note("create", [&] {
            ctx = _com_dispatch_t::CreateObject(u"Verdane.TriggerContext");
            app = _com_dispatch_t::CreateObject(u"Verdane.Application");
            return std::string("ok");
        });
        std::string pn;
        note("Pathname", [&] { return pn = _bstr_t(ctx.Get(u"Pathname")).str(); });
        note("ExtendedPathname", [&] { return _bstr_t(ctx.Get(u"ExtendedPathname")).str(); });
        note("viewtag", [&] { return _bstr_t(ctx.Get(u"viewtag")).str(); });
        note("OpKind", [&] { return _bstr_t(ctx.Get(u"OpKind")).str(); });
        if (!pn.empty()) {
            note("version", [&] {
                version = _com_dispatch_t(app.Get(u"Version", {_variant_t(pn.c_str())}));
                return _bstr_t(version.Get(u"ExtendedPath")).str();
            });
            if (!apply.empty()) {
                note("apply", [&] {
                    _com_dispatch_t vob(version.Get(u"VOB"));
                    _com_dispatch_t type(vob.Get(u"HyperlinkType", {u"CrmRequest", 0}));
                    _com_dispatch_t h(type.Call(u"Apply", {_variant_t(version.GetInterfacePtr()), u"defect",
                                                           _variant_t(), apply.c_str(), 1, u""}));
                    return _bstr_t(h.Get(u"ToText")).str();
                });
            }
            note("oid", [&] { return _bstr_t(version.Get(u"OID")).str(); });
            note("checkedout", [&] { return std::to_string(static_cast<bool>(version.Get(u"IsCheckedOut"))); });
            note("hyperlinks", [&] {
                _com_dispatch_t links(version.Get(u"Hyperlinks", {u"CrmRequest"}));
                return std::to_string(static_cast<long>(links.Get(u"Count")));
            });
        }
    }
    CoUninitialize();
    rec << "end\n";
    std::ofstream out(log, std::ios::app);
    out << rec.str();
    return out ? code : 97;
}
