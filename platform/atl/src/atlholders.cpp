// CComBSTR, CComVariant and CComDispatchDriver.
#include "atl/atlbase.h"

#include "core/utf.h"

#include <vector>

// Converts, joins and compares counted UTF-16 strings, compares variants, and calls IDispatch
// objects by id or by name. Text given as char goes through core::to_utf16 before it is stored. In
// the driver, the by-name methods ask the object for the id with GetIDOfName and then hand over to
// their by-id twin, so the argument layout lives in one place. Names are looked up again on each
// call, and failures come back as HRESULTs.
CComBSTR::CComBSTR(LPCSTR psz) : m_str(nullptr) {
    if (!psz) return;
    std::u16string w = core::to_utf16(psz);
    m_str = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

CComBSTR::CComBSTR(REFGUID g) : m_str(nullptr) {
    std::u16string w = guid_to_string16(g);
    m_str = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

// n counts UTF-16 units. The new string is complete before m_str is freed, so a failed allocation
// leaves the old text in place, and s may point into this very string. With "ab" held and n 3,
// five units are allocated and s lands at index 2.
HRESULT CComBSTR::Append(LPCOLESTR s, int n) {
    if (n < 0) return E_INVALIDARG;
    UINT old = Length();
    BSTR b = SysAllocStringLen(nullptr, old + static_cast<UINT>(n));
    if (!b) return E_OUTOFMEMORY;
    if (old) std::char_traits<char16_t>::copy(b, m_str, old);
    if (n) std::char_traits<char16_t>::copy(b + old, s, static_cast<size_t>(n));
    b[old + n] = 0;
    SysFreeString(m_str);
    m_str = b;
    return S_OK;
}

HRESULT CComBSTR::Append(LPCSTR s) {
    std::u16string w = core::to_utf16(s);
    return Append(w.data(), static_cast<int>(w.size()));
}

bool CComBSTR::LoadString(HINSTANCE hInst, UINT nID) {
    const char16_t* text = nullptr;
    // A buffer length of 0 makes LoadStringW store a pointer to the resource text itself and
    // return its length. That text need not end in a null, hence the counted copy below.
    int n = ::LoadStringW(hInst, nID, reinterpret_cast<LPWSTR>(&text), 0);
    // The old string is dropped even when the load failed.
    Empty();
    if (n <= 0 || !text) return false;
    m_str = SysAllocStringLen(text, static_cast<UINT>(n));
    return m_str != nullptr;
}

// Changes ASCII letters only, in place: 'A' (65) becomes 'a' (97), while accented letters stay as
// they are.
HRESULT CComBSTR::ToLower() {
    for (UINT i = 0; i < Length(); ++i)
        if (m_str[i] >= u'A' && m_str[i] <= u'Z') m_str[i] = static_cast<char16_t>(m_str[i] + 32);
    return S_OK;
}

HRESULT CComBSTR::ToUpper() {
    for (UINT i = 0; i < Length(); ++i)
        if (m_str[i] >= u'a' && m_str[i] <= u'z') m_str[i] = static_cast<char16_t>(m_str[i] - 32);
    return S_OK;
}

// A null string equals an empty one here.
bool CComBSTR::operator==(const CComBSTR& s) const {
    return std::u16string_view(m_str ? m_str : u"", Length()) == std::u16string_view(s.m_str ? s.m_str : u"", s.Length());
}

// Null equals only null here, not an empty text. s is measured to its first null, so a held string
// with an embedded null never matches.
bool CComBSTR::operator==(LPCOLESTR s) const {
    if (!s || !m_str) return !s && !m_str;
    return std::u16string_view(m_str, Length()) == std::u16string_view(s);
}

// Orders by UTF-16 code unit, without locale or case folding: "Z" (90) comes before "a" (97).
bool CComBSTR::operator<(const CComBSTR& s) const {
    return std::u16string_view(m_str ? m_str : u"", Length()) < std::u16string_view(s.m_str ? s.m_str : u"", s.Length());
}

CComVariant::CComVariant(LPCSTR s) {
    VariantInit(this);
    std::u16string w = core::to_utf16(s);
    *this = w.c_str();
}

// Nothing is converted: a VT_I2 of 5 differs from a VT_I4 of 5. Objects are equal when their
// pointers are, and a null BSTR equals an empty one.
bool CComVariant::operator==(const VARIANT& v) const {
    if (vt != v.vt) return false;
    switch (vt) {
        case VT_EMPTY:
        case VT_NULL: return true;
        case VT_I2: return iVal == v.iVal;
        case VT_BOOL: return boolVal == v.boolVal;
        case VT_I4:
        case VT_ERROR: return lVal == v.lVal;
        case VT_R8:
        case VT_DATE: return dblVal == v.dblVal;
        case VT_BSTR:
            return std::u16string_view(bstrVal ? bstrVal : u"", SysStringLen(bstrVal)) ==
                   std::u16string_view(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal));
        case VT_UNKNOWN:
        case VT_DISPATCH: return punkVal == v.punkVal;
        default: return llVal == v.llVal;
    }
}

// ---- CComDispatchDriver
HRESULT CComDispatchDriver::GetIDOfName(IDispatch* disp, LPCOLESTR name, DISPID* pid) {
    if (!disp || !pid) return E_POINTER;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
    return disp->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, pid);
}

HRESULT CComDispatchDriver::GetProperty(IDispatch* disp, DISPID id, VARIANT* pVar) {
    if (!disp || !pVar) return E_POINTER;
    DISPPARAMS dp{nullptr, nullptr, 0, 0};
    return disp->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &dp, pVar, nullptr, nullptr);
}

HRESULT CComDispatchDriver::PutProperty(IDispatch* disp, DISPID id, VARIANT* pVar) {
    if (!disp || !pVar) return E_POINTER;
    // IDispatch wants the new value of a put passed as a named argument with this id.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS dp{pVar, &put, 1, 1};
    WORD flags = (pVar->vt == VT_DISPATCH || pVar->vt == VT_UNKNOWN) ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT;
    HRESULT hr = disp->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &dp, nullptr, nullptr, nullptr);
    // An object may offer only a plain put for an object value, so a refused put by reference is
    // tried once more that way.
    if (hr == DISP_E_MEMBERNOTFOUND && flags == DISPATCH_PROPERTYPUTREF)
        hr = disp->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &dp, nullptr, nullptr, nullptr);
    return hr;
}

HRESULT CComDispatchDriver::GetPropertyByName(LPCOLESTR name, VARIANT* pVar) {
    DISPID id;
    HRESULT hr = GetIDOfName(p, name, &id);
    return FAILED(hr) ? hr : GetProperty(p, id, pVar);
}

HRESULT CComDispatchDriver::PutPropertyByName(LPCOLESTR name, VARIANT* pVar) {
    DISPID id;
    HRESULT hr = GetIDOfName(p, name, &id);
    return FAILED(hr) ? hr : PutProperty(p, id, pVar);
}

HRESULT CComDispatchDriver::Invoke2(DISPID id, VARIANT* p1, VARIANT* p2, VARIANT* pvarRet) {
    if (!p1 || !p2) return E_POINTER;
    VARIANT args[2] = {*p1, *p2};
    return InvokeN(id, args, 2, pvarRet);
}

HRESULT CComDispatchDriver::Invoke2(LPCOLESTR name, VARIANT* p1, VARIANT* p2, VARIANT* pvarRet) {
    DISPID id;
    HRESULT hr = GetIDOfName(p, name, &id);
    return FAILED(hr) ? hr : Invoke2(id, p1, p2, pvarRet);
}

HRESULT CComDispatchDriver::InvokeN(DISPID id, VARIANT* pvarParams, int nParams, VARIANT* pvarRet) {
    if (!p) return E_POINTER;
    if (nParams < 0 || (nParams && !pvarParams)) return E_INVALIDARG;
    // Natural order in, last first for DISPPARAMS (copied shallowly).
    std::vector<VARIANT> rev(static_cast<size_t>(nParams));
    // With three arguments, rev[0] takes pvarParams[2] and rev[2] takes pvarParams[0]. The copies
    // are never cleared, so strings and objects stay owned by the caller.
    for (int i = 0; i < nParams; ++i) rev[static_cast<size_t>(i)] = pvarParams[nParams - 1 - i];
    DISPPARAMS dp{nParams ? rev.data() : nullptr, nullptr, static_cast<UINT>(nParams), 0};
    // Both flags let the object answer the id as a method or as a property read. No EXCEPINFO is
    // passed, so DISP_E_EXCEPTION arrives without its details.
    return p->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &dp, pvarRet, nullptr,
                     nullptr);
}

HRESULT CComDispatchDriver::InvokeN(LPCOLESTR name, VARIANT* pvarParams, int nParams, VARIANT* pvarRet) {
    DISPID id;
    HRESULT hr = GetIDOfName(p, name, &id);
    return FAILED(hr) ? hr : InvokeN(id, pvarParams, nParams, pvarRet);
}
