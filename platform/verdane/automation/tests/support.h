// Shared pieces of the automation tests.
#pragma once

#include "atl/comdef.h"
#include "vdauto.h"
#include "verdane/automation_testing.h"
#include "vdauto/vdauto.h"

#include <string>
#include <vector>

namespace vdauto_test {

using Automation = vdauto::testing::AutomationTest;

inline std::string str(const _bstr_t& b) { return b.str(); }
inline std::string str(const _variant_t& v) { return _bstr_t(v).str(); }

// A variant holding a one-dimensional array of strings (VT_BSTR elements,
// or VT_VARIANT elements holding strings), lower bound lo.
inline _variant_t string_array(const std::vector<std::string>& items, bool variants = false, LONG lo = 0) {
    SAFEARRAY* sa = SafeArrayCreateVector(variants ? VT_VARIANT : VT_BSTR, lo, static_cast<ULONG>(items.size()));
    for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i) {
        LONG at = lo + i;
        _variant_t v(items[static_cast<size_t>(i)].c_str());
        if (variants) SafeArrayPutElement(sa, &at, &v);
        else SafeArrayPutElement(sa, &at, v.bstrVal);
    }
    VARIANT out;
    VariantInit(&out);
    out.vt = VT_ARRAY | (variants ? VT_VARIANT : VT_BSTR);
    out.parray = sa;
    return _variant_t(out, false);
}

// The variants an enumerator yields, read n at a time.
inline std::vector<_variant_t> drain(IUnknown* unk, ULONG n = 1) {
    std::vector<_variant_t> out;
    IEnumVARIANTPtr e(unk);
    if (!e) return out;
    std::vector<VARIANT> batch(n);
    for (;;) {
        for (auto& v : batch) VariantInit(&v);
        ULONG got = 0;
        HRESULT hr = e->Next(n, batch.data(), &got);
        for (ULONG i = 0; i < got; ++i) out.emplace_back(batch[i], false);
        if (hr != S_OK) break;
    }
    return out;
}

// The HRESULT, description and source of the failure a call throws.
struct Caught {
    HRESULT hr = S_OK;
    std::string description, source;
    GUID guid{};
};
template <class F>
Caught caught(F&& f) {
    Caught c;
    try {
        f();
    } catch (const _com_error& e) {
        c.hr = e.Error();
        c.description = e.Description().str();
        c.source = e.Source().str();
        c.guid = e.Guid();
    }
    return c;
}

}  // namespace vdauto_test
