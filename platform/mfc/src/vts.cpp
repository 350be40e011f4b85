// Packing of VTS_-typed argument lists into variants.
#include "mfc/vts.h"

namespace mfc {

// Frees just the strings that add() allocated. Interface pointers and copied VARIANTs stay the
// caller's and must outlive this object.
VariantArgs::~VariantArgs() {
    for (BSTR b : texts_) SysFreeString(b);
}

// Takes one argument off ap, which is passed by reference so that the next call goes on behind it.
// Variadic calls promote small integers to int and float to double, hence the types read here.
HRESULT VariantArgs::add(VARTYPE vt, va_list& ap) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    switch (vt) {
    case VT_I2: v.iVal = static_cast<SHORT>(va_arg(ap, int)); break;
    case VT_I4: v.lVal = static_cast<LONG>(va_arg(ap, int)); break;  // int or long: the low 32 bits
    case VT_R4: v.fltVal = static_cast<FLOAT>(va_arg(ap, double)); break;
    case VT_R8: v.dblVal = va_arg(ap, double); break;
    case VT_ERROR: v.scode = static_cast<SCODE>(va_arg(ap, int)); break;
    case VT_BOOL: v.boolVal = va_arg(ap, int) ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_UI1: v.bVal = static_cast<BYTE>(va_arg(ap, int)); break;
    case VT_DISPATCH: v.pdispVal = va_arg(ap, LPDISPATCH); break;
    case VT_UNKNOWN: v.punkVal = va_arg(ap, LPUNKNOWN); break;
    case VT_BSTR: {
        const OLECHAR* s = va_arg(ap, const OLECHAR*);
        v.bstrVal = nullptr;
        if (s) {
            // Making room first means push_back cannot throw and lose the new string.
            texts_.reserve(texts_.size() + 1);
            if (!(v.bstrVal = SysAllocString(s))) return E_OUTOFMEMORY;
            texts_.push_back(v.bstrVal);
        }
        break;
    }
    case VT_VARIANT: {
        const VARIANT* p = va_arg(ap, const VARIANT*);
        if (p) {
            v = *p;
        } else {
            // A null VARIANT pointer stands for an omitted optional argument.
            v.vt = VT_ERROR;
            v.scode = DISP_E_PARAMNOTFOUND;
        }
        break;
    }
    default: return E_INVALIDARG;
    }
    // Inserting at the front stores the last argument first, as IDispatch::Invoke expects: 1, 2, 3
    // become 3, 2, 1.
    args_.insert(args_.begin(), v);
    return S_OK;
}

HRESULT VariantArgs::add_all(const BYTE* info, va_list& ap) {
    if (!info) return S_OK;
    for (; *info; ++info)
        if (HRESULT hr = add(*info, ap); FAILED(hr)) return hr;
    return S_OK;
}

}  // namespace mfc
