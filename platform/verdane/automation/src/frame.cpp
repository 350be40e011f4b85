// Texts, error reports and the fault plan of the members.
#include "frame.h"

#include "core/faultplan.h"
#include "core/utf.h"

#include <string>

// Builds messages from the module's string table and turns the failure of a member into COM error
// info of the thread. The frame around a member calls enter first, which may report a planned
// fault and stop the call. A failure thrown later by fail carries its finished text up to that
// frame, which passes it to report.
extern CComModule _Module;

namespace vdauto {

std::u16string text(UINT id, std::initializer_list<std::string> args) {
    const char16_t* res = nullptr;
    // With a buffer size of 0 LoadStringW stores a pointer to the resource itself. That text need
    // not end in a null, so its length n is used.
    int n = LoadStringW(_Module.GetResourceInstance(), id, reinterpret_cast<LPWSTR>(&res), 0);
    std::u16string pattern = n > 0 && res ? std::u16string(res, static_cast<size_t>(n)) : std::u16string();
    std::u16string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char16_t c = pattern[i];
        if (c == u'%' && i + 1 < pattern.size() && pattern[i + 1] >= u'1' && pattern[i + 1] <= u'9') {
            // "%2" gives k = 1. A number without an argument vanishes, and inserted text is not
            // scanned again, so a "%1" inside an argument stays as it is.
            size_t k = static_cast<size_t>(pattern[i + 1] - u'1');
            if (k < args.size()) out += core::to_utf16(*(args.begin() + k));
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

void fail(HRESULT hr, UINT id, std::initializer_list<std::string> args) { throw Failure{hr, text(id, args), false}; }

HRESULT report(const Member& m, HRESULT hr, const std::u16string& description) {
    ICreateErrorInfo* cei = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&cei)) && cei) {
        cei->SetGUID(m.iid);
        std::u16string source = m.source;
        cei->SetSource(source.data());
        std::u16string d = description;
        cei->SetDescription(d.data());
        IErrorInfo* ei = nullptr;
        if (SUCCEEDED(cei->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&ei))) && ei) {
            SetErrorInfo(0, ei);
            ei->Release();
        }
        cei->Release();
    }
    return hr;
}

bool enter(const Member& m, HRESULT* hr) {
    static core::faultplan::Names faults(VDAUTO_FAULT_PREFIX);
    const char* name = faults(m.name);
    int code = 0;
    if (tlvd_fault_enter(name, &code) == 0) return true;
    *hr = report(m, code < 0 ? static_cast<HRESULT>(code) : E_FAIL, text(IDS_PLANNED, {name}));
    return false;
}

HRESULT put_string(BSTR* out, const std::string& s) {
    std::u16string w = core::to_utf16(s);
    *out = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
    // The frame's run turns this into E_OUTOFMEMORY.
    if (!*out) throw std::bad_alloc();
    return S_OK;
}

}  // namespace vdauto
