// The member frame and the conversions shared by the automation objects.
#include "common.h"

#include "core/faultplan.h"
#include "core/utf.h"

#include <string>

namespace tlauto {

HRESULT report(const CLSID& source, const IID& iid, HRESULT hr, const std::string& text) {
    // A success code here would tell the caller that the member worked, so it is turned into
    // E_FAIL.
    if (SUCCEEDED(hr)) hr = E_FAIL;
    std::u16string d = core::to_utf16(text);
    return AtlReportError(source, d.c_str(), iid, hr);
}

HRESULT enter_member(const CLSID& source, const IID& iid, const char* member) {
    static core::faultplan::Names faults("tracklow.");
    int code = 0;
    if (!tlvd_fault_enter(faults(member), &code)) return S_OK;
    HRESULT hr = static_cast<HRESULT>(code);
    // A planned code of 5, for example, is a success as an HRESULT and is answered as E_FAIL.
    if (SUCCEEDED(hr)) hr = E_FAIL;
    return report(source, iid, hr, std::string("Planned fault of ") + member + ".");
}

HRESULT store_failure(const CLSID& source, const IID& iid, const tlstore::Error& e) {
    // Store codes are small positive numbers; a planned fault may carry an
    // HRESULT, which is answered as it is.
    HRESULT hr = e.code() < 0 ? static_cast<HRESULT>(e.code()) : DISP_E_EXCEPTION;
    return report(source, iid, hr, e.what());
}

std::string utf8(const OLECHAR* s) { return core::to_utf8(s); }

// ORs all bytes together to learn in one pass whether the text was plain ASCII. "é" is C3 A9 in
// UTF-8, which gives EB, so the widened string is dropped and the text converted properly. The
// caller owns the result.
BSTR bstr(const std::string& s) {
    // ASCII is widened straight into the string; other text is converted.
    BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(s.size()));
    if (!b) throw std::bad_alloc();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    unsigned char high = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        high |= p[i];
        b[i] = p[i];
    }
    if (high < 0x80) return b;
    SysFreeString(b);
    const std::u16string w = core::to_utf16(s);
    b = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
    if (!b) throw std::bad_alloc();
    return b;
}

// Follows only references to whole variants; a typed one such as VT_BYREF | VT_BSTR is returned as
// it stands. The result lies in the caller's data and is not a copy.
const VARIANT& deref(const VARIANT& v) {
    const VARIANT* p = &v;
    while (p->vt == (VT_BYREF | VT_VARIANT) && p->pvarVal) p = p->pvarVal;
    return *p;
}

bool omitted(const VARIANT& v) {
    const VARIANT& d = deref(v);
    return d.vt == VT_EMPTY || (d.vt == VT_ERROR && d.scode == DISP_E_PARAMNOTFOUND);
}

std::string variant_text(const VARIANT& v, const char* what) {
    const VARIANT& d = deref(v);
    if (omitted(d) || d.vt == VT_NULL) return {};
    // Objects are refused before the conversion, which could otherwise ask them for their default
    // value. The type mask drops VT_BYREF, so references to them are refused too.
    if ((d.vt & VT_ARRAY) || (d.vt & VT_TYPEMASK) == VT_DISPATCH || (d.vt & VT_TYPEMASK) == VT_UNKNOWN ||
        (d.vt & VT_TYPEMASK) == VT_ERROR)
        fail(E_INVALIDARG, std::string("The ") + what + " is not a text.");
    CComVariant t;
    HRESULT hr = VariantChangeType(&t, &d, 0, VT_BSTR);
    if (FAILED(hr)) fail(E_INVALIDARG, std::string("The ") + what + " is not a text.");
    return utf8(t.bstrVal);
}

std::vector<std::string> variant_texts(const VARIANT& v, const char* what) {
    const VARIANT& d = deref(v);
    std::vector<std::string> out;
    if (omitted(d) || d.vt == VT_NULL) return out;
    if (!(d.vt & VT_ARRAY)) {
        // One text makes a list of one entry, even when it is "", while an omitted value makes an
        // empty list.
        out.push_back(variant_text(d, what));
        return out;
    }
    SAFEARRAY* sa = (d.vt & VT_BYREF) ? (d.pparray ? *d.pparray : nullptr) : d.parray;
    VARTYPE elem = d.vt & VT_TYPEMASK;
    if (!sa) return out;
    if (SafeArrayGetDim(sa) != 1 || (elem != VT_BSTR && elem != VT_VARIANT))
        fail(E_INVALIDARG, std::string("The ") + what + " is not a one-dimensional array of texts.");
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(sa, 1, &lo);
    SafeArrayGetUBound(sa, 1, &hi);
    // The bounds come from the array, so one running from 1 to 3 is read in full; an empty array
    // has its upper bound below the lower and is skipped.
    for (LONG i = lo; i <= hi; ++i) {
        if (elem == VT_BSTR) {
            // SafeArrayGetElement hands out a copy of the string, which has to be freed here.
            BSTR s = nullptr;
            if (FAILED(SafeArrayGetElement(sa, &i, &s)))
                fail(E_INVALIDARG, std::string("The ") + what + " cannot be read.");
            out.push_back(utf8(s));
            SysFreeString(s);
        } else {
            CComVariant e;
            if (FAILED(SafeArrayGetElement(sa, &i, &e)))
                fail(E_INVALIDARG, std::string("The ") + what + " cannot be read.");
            out.push_back(variant_text(e, what));
        }
    }
    return out;
}

void list_variant(const std::vector<std::string>& items, VARIANT* out) {
    VariantInit(out);
    if (items.empty()) return;
    SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(items.size()));
    if (!sa) throw std::bad_alloc();
    // The elements are made in place; the array owns each text as it is set.
    VARIANT* data = nullptr;
    if (FAILED(SafeArrayAccessData(sa, reinterpret_cast<void**>(&data)))) {
        SafeArrayDestroy(sa);
        throw std::bad_alloc();
    }
    try {
        for (size_t i = 0; i < items.size(); ++i) {
            // The text is set before the type: if bstr throws, the element is still VT_EMPTY and
            // destroying the array frees only the texts already made.
            data[i].bstrVal = bstr(items[i]);
            data[i].vt = VT_BSTR;
        }
    } catch (...) {
        // A locked array cannot be destroyed, so the access ends first.
        SafeArrayUnaccessData(sa);
        SafeArrayDestroy(sa);
        throw;
    }
    SafeArrayUnaccessData(sa);
    // The result is filled in only once the array is complete; the caller then owns it.
    out->vt = VT_ARRAY | VT_VARIANT;
    out->parray = sa;
}

}  // namespace tlauto
