/*
 * Holds the one resource object of a trigger program and wraps COM calls and variants in plain C++
 * types. load_resources must succeed before res can return texts; until then, and after
 * release_resources, res gives empty strings. text and the array helpers convert between variants
 * and UTF-16 strings. Failed COM calls surface as _com_error, which description turns into a
 * message, while res swallows them.
 */
#include "trigger_common.h"

#include "LoadResources.h"
#include "win/objbase.h"
#include "win/winuser.h"

namespace trigger {

IVDVBResources* g_resources = nullptr;
std::u16string g_crlf;

bool load_resources(const std::string& programName) {
    return LoadResourceObject(programName, &g_resources) == VARIANT_FALSE;
}

// Setting the pointer to null makes a repeated call do nothing and lets res notice that the object
// is gone.
void release_resources() {
    if (g_resources) g_resources->Release();
    g_resources = nullptr;
}

std::u16string res(long id) {
    if (!g_resources) return {};
    try {
        Late r(static_cast<IDispatch*>(g_resources));
        return text(r.Call(u"ResString", {_variant_t(id)}));
    } catch (const _com_error&) {
        return {};
    }
}

void show(const std::u16string& text, const std::u16string& caption) {
    MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK);
}

std::u16string description(const _com_error& e) {
    _bstr_t d = e.Description();
    const OLECHAR* p = static_cast<const OLECHAR*>(d);
    if (p && *p) return p;
    const OLECHAR* m = e.ErrorMessage();
    return m ? m : u"";
}

std::u16string text(const _variant_t& v) {
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) return {};
    // The stored length is used, so nulls inside the text survive.
    if (v.vt == VT_BSTR) return v.bstrVal ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : std::u16string();
    _variant_t copy;
    HRESULT hr = VariantChangeType(&copy, &v, 0, VT_BSTR);
    if (FAILED(hr)) _com_issue_error(hr);
    return copy.bstrVal ? std::u16string(copy.bstrVal, SysStringLen(copy.bstrVal)) : std::u16string();
}

bool is_object(const _variant_t& v) {
    return (v.vt == VT_DISPATCH && v.pdispVal) || (v.vt == VT_UNKNOWN && v.punkVal);
}

std::vector<_variant_t> elements(const _variant_t& v) {
    std::vector<_variant_t> out;
    if (!is_array(v)) return out;
    SAFEARRAY* sa = (v.vt & VT_BYREF) ? *v.pparray : v.parray;
    if (!sa || SafeArrayGetDim(sa) != 1) return out;
    // These start values describe an empty range.
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(sa, 1, &lo);
    SafeArrayGetUBound(sa, 1, &hi);
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(sa, &vt);
    for (LONG i = lo; i <= hi; ++i) {
        _variant_t item;
        if (vt == VT_VARIANT) {
            SafeArrayGetElement(sa, &i, &item);
        } else if (vt == VT_BSTR) {
            BSTR b = nullptr;
            SafeArrayGetElement(sa, &i, &b);
            item.vt = VT_BSTR;
            // The item takes over the string returned by SafeArrayGetElement and frees it; out
            // receives its own copy.
            item.bstrVal = b;
        } else if (vt == VT_DISPATCH) {
            IDispatch* d = nullptr;
            SafeArrayGetElement(sa, &i, &d);
            item.vt = VT_DISPATCH;
            item.pdispVal = d;
        }
        // Other element types are added as empty variants, so positions still match the array.
        out.push_back(item);
    }
    return out;
}

_variant_t string_array(const std::vector<std::u16string>& items) {
    SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(items.size()));
    if (!sa) _com_issue_error(E_OUTOFMEMORY);
    for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i) {
        _variant_t s(items[i].c_str());
        // The array stores a copy, so s may free its own string.
        SafeArrayPutElement(sa, &i, &s);
    }
    _variant_t v;
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = sa;
    return v;
}

// Every failure on the way to a running object falls through to creating a new one.
Late attach_or_create(const char16_t* progid) {
    CLSID clsid;
    if (SUCCEEDED(CLSIDFromProgID(progid, &clsid))) {
        IUnknown* running = nullptr;
        if (SUCCEEDED(GetActiveObject(clsid, nullptr, &running)) && running) {
            IDispatch* d = nullptr;
            HRESULT hr = running->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d));
            running->Release();
            // false hands over the reference from QueryInterface without adding another.
            if (SUCCEEDED(hr) && d) return Late(IDispatchPtr(d, false));
        }
    }
    return Late::CreateObject(progid);
}

}  // namespace trigger
