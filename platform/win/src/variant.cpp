// VARIANT: init, clear, copy and type conversion.
#include "win/oleauto.h"

#include <charconv>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr VARTYPE kBaseMask = VT_TYPEMASK;

// A by-value view of src: a BYREF variant becomes the value it points at
// (VT_VARIANT|VT_BYREF is followed to the inner variant, once more if that
// is itself BYREF). The view owns nothing.
HRESULT dereference(const VARIANT* src, VARIANT* out) {
    // A plain struct copy: out shares the strings, arrays and objects of src, so it must not be
    // cleared.
    if (!(src->vt & VT_BYREF)) {
        *out = *src;
        return S_OK;
    }
    if (!src->byref) return E_INVALIDARG;
    VARIANT v;
    VariantInit(&v);
    // Only the BYREF bit goes: VT_I4|VT_BYREF becomes a VT_I4 holding the number pointed at, and
    // an array keeps its VT_ARRAY bit and element type.
    const VARTYPE base = src->vt & ~VT_BYREF;
    v.vt = base;
    if (base & VT_ARRAY) {
        v.parray = *src->pparray;
        *out = v;
        return S_OK;
    }
    switch (base) {
        case VT_I1: v.cVal = *reinterpret_cast<const CHAR*>(src->byref); break;
        case VT_UI1: v.bVal = *src->pbVal; break;
        case VT_I2: v.iVal = *src->piVal; break;
        case VT_UI2: v.uiVal = *reinterpret_cast<const USHORT*>(src->byref); break;
        case VT_BOOL: v.boolVal = *src->pboolVal; break;
        case VT_I4: v.lVal = *src->plVal; break;
        case VT_UI4: v.ulVal = *reinterpret_cast<const ULONG*>(src->byref); break;
        case VT_INT: v.intVal = *reinterpret_cast<const INT*>(src->byref); break;
        case VT_UINT: v.uintVal = *reinterpret_cast<const UINT*>(src->byref); break;
        case VT_ERROR: v.scode = *src->pscode; break;
        case VT_R4: v.fltVal = *src->pfltVal; break;
        case VT_I8: v.llVal = *src->pllVal; break;
        case VT_UI8: v.ullVal = *reinterpret_cast<const ULONGLONG*>(src->byref); break;
        case VT_R8: v.dblVal = *src->pdblVal; break;
        case VT_CY: v.llVal = *src->pllVal; break;
        case VT_DATE: v.date = *src->pdate; break;
        case VT_BSTR: v.bstrVal = *src->pbstrVal; break;
        case VT_UNKNOWN: v.punkVal = *src->ppunkVal; break;
        case VT_DISPATCH: v.pdispVal = *src->ppdispVal; break;
        case VT_VARIANT: {
            const VARIANT* inner = src->pvarVal;
            // Refusing a second VT_VARIANT|VT_BYREF limits the recursion to one level, so variants
            // pointing at each other cannot loop. An inner VT_I4|VT_BYREF is still followed.
            if (inner->vt == (VT_VARIANT | VT_BYREF)) return E_INVALIDARG;
            return dereference(inner, out);
        }
        default: return DISP_E_BADVARTYPE;
    }
    *out = v;
    return S_OK;
}

// Copies by bytes, not characters, so embedded NULs and odd byte lengths survive. Null stays null,
// which is why callers compare with the source before they report lack of memory.
BSTR copy_bstr(BSTR s) {
    return s ? SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s)) : nullptr;
}

// Deep copy of a by-value or BYREF variant into the uninitialised dst.
HRESULT copy_into(VARIANT* dst, const VARIANT* src) {
    // The bitwise copy is already complete for numbers and for BYREF variants, whose copy points
    // at the same storage. Below, only owned payloads are duplicated or given a reference. dst is
    // written last, so a failure leaves it untouched.
    VARIANT v = *src;
    if (!(src->vt & VT_BYREF)) {
        if (src->vt & VT_ARRAY) {
            v.parray = nullptr;
            if (src->parray) {
                HRESULT hr = SafeArrayCopy(src->parray, &v.parray);
                if (FAILED(hr)) return hr;
            }
        } else {
            switch (src->vt) {
                case VT_BSTR:
                    v.bstrVal = copy_bstr(src->bstrVal);
                    if (src->bstrVal && !v.bstrVal) return E_OUTOFMEMORY;
                    break;
                case VT_UNKNOWN:
                case VT_DISPATCH:
                    // Both types keep their pointer in the same union slot and IDispatch derives
                    // from IUnknown, so punkVal serves for either.
                    if (src->punkVal) src->punkVal->AddRef();
                    break;
                default: break;
            }
        }
    }
    *dst = v;
    return S_OK;
}

// ---- Conversion.

// A numeric value on its way from one type to another.
struct Number {
    // Tells which of i, u and d holds the value; to_integer fills both i and u on success.
    enum Kind { Signed, Unsigned, Real } kind = Signed;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    bool from_bool = false;  // VARIANT_TRUE fills every bit of an unsigned target
    bool single = false;     // came from a VT_R4: printed with 7 digits
};

// The types that number_of can read and store_number can write. VT_EMPTY is not among them;
// convert admits it separately, as a source only.
bool is_numeric(VARTYPE vt) {
    switch (vt) {
        case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
        case VT_I8: case VT_UI8: case VT_R4: case VT_R8: case VT_BOOL:
            return true;
        default:
            return false;
    }
}

// Integers other than VT_UI8 fit int64_t, even VT_UI4 and VT_UINT, so they travel as Signed
// whatever their own type.
Number number_of(const VARIANT& v) {
    Number n;
    switch (v.vt) {
        case VT_I1: n.i = v.cVal; break;
        case VT_UI1: n.i = v.bVal; break;
        case VT_I2: n.i = v.iVal; break;
        case VT_UI2: n.i = v.uiVal; break;
        case VT_I4: n.i = v.lVal; break;
        case VT_UI4: n.i = v.ulVal; break;
        case VT_INT: n.i = v.intVal; break;
        case VT_UINT: n.i = v.uintVal; break;
        case VT_I8: n.i = v.llVal; break;
        case VT_UI8: n.kind = Number::Unsigned; n.u = v.ullVal; break;
        case VT_R4: n.kind = Number::Real; n.d = v.fltVal; n.single = true; break;
        case VT_R8: n.kind = Number::Real; n.d = v.dblVal; break;
        // Any non-zero boolVal counts as true and becomes -1, the numeric value of VARIANT_TRUE.
        case VT_BOOL: n.i = v.boolVal ? -1 : 0; n.from_bool = true; break;
        // A default Number is a signed zero, which is what an empty variant counts as.
        case VT_EMPTY: break;
        default: break;
    }
    return n;
}

// The value as an integer in [lo, hi]; reals are rounded half to even.
HRESULT to_integer(const Number& n, int64_t lo, uint64_t hi, bool is_unsigned, Number* out) {
    out->kind = is_unsigned ? Number::Unsigned : Number::Signed;
    // True gives 255 for VT_UI1 and 65535 for VT_UI2, where a plain -1 would overflow. Signed
    // targets take the normal path and get -1.
    if (n.from_bool && is_unsigned) {
        out->u = n.i ? hi : 0;
        return S_OK;
    }
    switch (n.kind) {
        case Number::Signed:
            // The sign is tested before the cast, since a negative i would turn into a huge
            // unsigned number.
            if (n.i < lo || (n.i >= 0 && uint64_t(n.i) > hi)) return DISP_E_OVERFLOW;
            out->i = n.i;
            out->u = uint64_t(n.i);
            return S_OK;
        case Number::Unsigned:
            if (n.u > hi) return DISP_E_OVERFLOW;
            out->i = int64_t(n.u);
            out->u = n.u;
            return S_OK;
        case Number::Real: {
            // NaN and the infinities have to go before the integer casts below, which are
            // undefined for them.
            if (!std::isfinite(n.d)) return DISP_E_OVERFLOW;
            // nearbyint obeys the current rounding mode, so that is set for this one call and then
            // put back for the rest of the thread. 2.5 gives 2 and 3.5 gives 4; for VT_UI1, 254.5
            // gives 254 while 255.5 becomes 256 and overflows.
            const int saved = std::fegetround();
            std::fesetround(FE_TONEAREST);
            const double r = std::nearbyint(n.d);
            std::fesetround(saved);
            // 2^63 and 2^64 are exact doubles; compare against them, not against hi.
            if (r < double(lo) || r >= 18446744073709551616.0) return DISP_E_OVERFLOW;
            if (is_unsigned) {
                if (r < 0) return DISP_E_OVERFLOW;
                // The bounds above make this cast defined; the comparison with hi is then exact,
                // between integers.
                const uint64_t u = uint64_t(r);
                if (u > hi) return DISP_E_OVERFLOW;
                out->u = u;
                out->i = int64_t(u);
            } else {
                // INT64_MAX as a double rounds up to 2^63, so a test for "greater than hi" would
                // let 2^63 itself through to the cast.
                if (r >= 9223372036854775808.0) return DISP_E_OVERFLOW;
                const int64_t i = int64_t(r);
                if (i < lo || (i >= 0 && uint64_t(i) > hi)) return DISP_E_OVERFLOW;
                out->i = i;
                out->u = uint64_t(i);
            }
            return S_OK;
        }
    }
    return DISP_E_TYPEMISMATCH;
}

double to_double(const Number& n) {
    switch (n.kind) {
        case Number::Signed: return double(n.i);
        case Number::Unsigned: return double(n.u);
        case Number::Real: return n.d;
    }
    return 0;
}

bool is_zero(const Number& n) {
    switch (n.kind) {
        case Number::Signed: return n.i == 0;
        case Number::Unsigned: return n.u == 0;
        case Number::Real: return n.d == 0;
    }
    return true;
}

// out stays VT_EMPTY until the value is known to fit. After an overflow its payload may have been
// written, but with that type VariantClear finds nothing to free.
HRESULT store_number(const Number& n, VARTYPE vt, VARIANT* out) {
    Number r;
    HRESULT hr = S_OK;
    VariantInit(out);
    switch (vt) {
        case VT_I1: hr = to_integer(n, INT8_MIN, INT8_MAX, false, &r); out->cVal = CHAR(r.i); break;
        case VT_UI1: hr = to_integer(n, 0, UINT8_MAX, true, &r); out->bVal = BYTE(r.u); break;
        case VT_I2: hr = to_integer(n, INT16_MIN, INT16_MAX, false, &r); out->iVal = SHORT(r.i); break;
        case VT_UI2: hr = to_integer(n, 0, UINT16_MAX, true, &r); out->uiVal = USHORT(r.u); break;
        case VT_I4: hr = to_integer(n, INT32_MIN, INT32_MAX, false, &r); out->lVal = LONG(r.i); break;
        case VT_INT: hr = to_integer(n, INT32_MIN, INT32_MAX, false, &r); out->intVal = INT(r.i); break;
        case VT_UI4: hr = to_integer(n, 0, UINT32_MAX, true, &r); out->ulVal = ULONG(r.u); break;
        case VT_UINT: hr = to_integer(n, 0, UINT32_MAX, true, &r); out->uintVal = UINT(r.u); break;
        case VT_I8: hr = to_integer(n, INT64_MIN, INT64_MAX, false, &r); out->llVal = r.i; break;
        case VT_UI8: hr = to_integer(n, 0, UINT64_MAX, true, &r); out->ullVal = r.u; break;
        case VT_R8: out->dblVal = to_double(n); break;
        case VT_R4: {
            const double d = to_double(n);
            // Only a finite value can overflow, such as 1e39; infinity and NaN pass through as
            // floats.
            if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
            out->fltVal = float(d);
            break;
        }
        // Tests the unrounded value, so 0.4 becomes true although it is 0 as an integer.
        case VT_BOOL: out->boolVal = is_zero(n) ? VARIANT_FALSE : VARIANT_TRUE; break;
        default: return DISP_E_TYPEMISMATCH;
    }
    if (FAILED(hr)) return hr;
    out->vt = vt;
    return S_OK;
}

// to_chars ignores the locale, so the decimal sign is a point. Limiting the digits hides the
// binary tail: a VT_R4 of 0.1 prints as "0.1", where 15 digits would show 0.100000001490116. A
// large value such as 1e20 prints as "1E+20".
std::string number_text(const Number& n) {
    char buf[64];
    std::to_chars_result res{};
    switch (n.kind) {
        case Number::Signed: res = std::to_chars(buf, buf + sizeof buf, n.i); break;
        case Number::Unsigned: res = std::to_chars(buf, buf + sizeof buf, n.u); break;
        case Number::Real:
            if (std::isnan(n.d)) return "NaN";
            if (std::isinf(n.d)) return n.d > 0 ? "INF" : "-INF";
            res = std::to_chars(buf, buf + sizeof buf, n.d == 0 ? 0.0 : n.d, std::chars_format::general,
                                n.single ? 7 : 15);  // no "-0"
            break;
    }
    std::string s(buf, res.ptr);
    for (char& c : s)
        if (c == 'e') c = 'E';
    return s;
}

// Folds only A to Z. Both strings must end together, so neither "tru" nor "true1" equals "true".
bool ascii_iequal(std::u16string_view a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char16_t c = a[i];
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
        char d = b[i];
        if (d >= 'A' && d <= 'Z') d = char(d - 'A' + 'a');
        if (c != char16_t(d)) return false;
    }
    return i == a.size() && !b[i];
}

bool is_space(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Decimal text (optional sign, digits, fraction, exponent) to a number.
HRESULT parse_number(BSTR s, Number* out) {
    // A null BSTR has length 0 and is read as empty text, which is refused below as no number.
    std::u16string_view text(s ? s : u"", SysStringLen(s));
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    std::string ascii;
    for (char16_t c : text) {
        if (c > 0x7F) return DISP_E_TYPEMISMATCH;
        ascii.push_back(char(c));
    }
    // from_chars takes a leading minus but no leading plus, so one plus is removed here.
    if (!ascii.empty() && ascii[0] == '+') ascii.erase(0, 1);
    if (ascii.empty() || ascii[0] == '+') return DISP_E_TYPEMISMATCH;
    // Keeps out words such as "inf" and "nan", which from_chars would accept as doubles. Only the
    // characters are checked here; their order is left to the parser.
    for (char c : ascii)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'))
            return DISP_E_TYPEMISMATCH;
    const char* b = ascii.data();
    const char* e = b + ascii.size();
    int64_t i = 0;
    // Integers are tried before double to keep every digit: 9007199254740993 has no exact double.
    // The parser must also reach the end, so "1.5" stops at the point and falls through to the
    // real case.
    if (auto r = std::from_chars(b, e, i); r.ec == std::errc() && r.ptr == e) {
        out->kind = Number::Signed;
        out->i = i;
        return S_OK;
    }
    uint64_t u = 0;
    // Catches what is too large for int64_t but fits 64 bits unsigned, such as
    // 18446744073709551615.
    if (auto r = std::from_chars(b, e, u); r.ec == std::errc() && r.ptr == e) {
        out->kind = Number::Unsigned;
        out->u = u;
        return S_OK;
    }
    double d = 0;
    auto rd = std::from_chars(b, e, d, std::chars_format::general);
    if (rd.ptr != e) return DISP_E_TYPEMISMATCH;
    if (rd.ec == std::errc::result_out_of_range) {
        // Too small is as good as zero; too large does not fit anything.
        const size_t x = ascii.find_first_of("eE");
        // from_chars reports both cases with the same code and leaves d alone, so the sign of the
        // exponent decides: "1e-400" becomes 0 and "1e400" overflows.
        if (x == std::string::npos || x + 1 >= ascii.size() || ascii[x + 1] != '-') return DISP_E_OVERFLOW;
        d = 0;
    } else if (rd.ec != std::errc()) {
        return DISP_E_TYPEMISMATCH;
    }
    out->kind = Number::Real;
    out->d = d;
    return S_OK;
}

// Widens character by character, which is right for ASCII only. The type is set after the
// allocation succeeds, so on E_OUTOFMEMORY out is still an empty variant.
HRESULT make_bstr(const std::string& ascii, VARIANT* out) {
    std::u16string w(ascii.begin(), ascii.end());
    VariantInit(out);
    out->bstrVal = SysAllocStringLen(w.data(), UINT(w.size()));
    if (!out->bstrVal) return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    return S_OK;
}

HRESULT convert(const VARIANT& v, USHORT flags, VARTYPE vt, VARIANT* out, int depth);

// The value property (DISPID_VALUE) of an object, converted to vt.
HRESULT value_property(IDispatch* disp, USHORT flags, VARTYPE vt, VARIANT* out, int depth) {
    // depth counts objects whose value is again an object. It starts at 0 and is refused above 4,
    // so at most five objects in a chain are asked and a cycle ends in DISP_E_TYPEMISMATCH.
    if (!disp || (flags & VARIANT_NOVALUEPROP) || depth > 4) return DISP_E_TYPEMISMATCH;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = disp->Invoke(DISPID_VALUE, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value,
                              nullptr, nullptr);
    // Whatever error the object gave, the caller sees a type mismatch. The clear covers anything
    // Invoke stored before it failed.
    if (FAILED(hr)) {
        VariantClear(&value);
        return DISP_E_TYPEMISMATCH;
    }
    VARIANT plain;
    // The property may come back BYREF. plain only borrows from value, so value has to outlive
    // convert, which gives out its own copy or reference.
    hr = dereference(&value, &plain);
    if (SUCCEEDED(hr)) hr = convert(plain, flags, vt, out, depth + 1);
    VariantClear(&value);
    return hr;
}

// Converts the by-value v to vt into the uninitialised out.
HRESULT convert(const VARIANT& v, USHORT flags, VARTYPE vt, VARIANT* out, int depth) {
    if (vt & VT_BYREF) return DISP_E_TYPEMISMATCH;
    // The same type means a deep copy. This comes before the array test because it is the one way
    // an array gets through; element types are not converted.
    if (v.vt == vt) return copy_into(out, &v);
    if ((vt & VT_ARRAY) || (v.vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
    VariantInit(out);
    if (vt == VT_EMPTY) return S_OK;
    // An object stands for its value property, unless VT_UNKNOWN is wanted; that case goes to
    // QueryInterface below. VT_DISPATCH to itself was already copied above.
    if (v.vt == VT_DISPATCH && vt != VT_UNKNOWN) return value_property(v.pdispVal, flags, vt, out, depth);

    switch (vt) {
        case VT_NULL:
            if (v.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
            out->vt = VT_NULL;
            return S_OK;
        case VT_BSTR:
            if (v.vt == VT_EMPTY) return make_bstr("", out);
            if (v.vt == VT_BOOL) {
                // True gives "True" with VARIANT_ALPHABOOL and "-1" without it.
                if (flags & VARIANT_ALPHABOOL) return make_bstr(v.boolVal ? "True" : "False", out);
                return make_bstr(v.boolVal ? "-1" : "0", out);
            }
            if (is_numeric(v.vt)) return make_bstr(number_text(number_of(v)), out);
            return DISP_E_TYPEMISMATCH;
        case VT_UNKNOWN:
        case VT_DISPATCH: {
            if (v.vt != VT_UNKNOWN && v.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
            // A null pointer converts to a null pointer of the other type and is no error.
            if (!v.punkVal) {
                out->vt = vt;
                return S_OK;
            }
            void* p = nullptr;
            HRESULT hr = v.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
            // A missing interface, or success without a pointer, counts as a type mismatch; other
            // failures reach the caller unchanged.
            if (hr == E_NOINTERFACE || (SUCCEEDED(hr) && !p)) return DISP_E_TYPEMISMATCH;
            if (FAILED(hr)) return hr;
            out->vt = vt;
            // QueryInterface has already added the reference that out now owns, so there is no
            // further AddRef.
            out->byref = p;
            return S_OK;
        }
        case VT_ERROR:
            if (v.vt == VT_I4 || v.vt == VT_UI4 || v.vt == VT_INT || v.vt == VT_UINT) {
                out->vt = VT_ERROR;
                // The four source types are 32 bits wide and share one union slot, so reading lVal
                // keeps their bits.
                out->scode = v.lVal;
                return S_OK;
            }
            return DISP_E_TYPEMISMATCH;
        default:
            break;
    }
    if (!is_numeric(vt)) return DISP_E_TYPEMISMATCH;
    Number n;
    if (v.vt == VT_EMPTY || is_numeric(v.vt)) {
        n = number_of(v);
    } else if (v.vt == VT_BSTR) {
        std::u16string_view text(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal));
        while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
        while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
        // The words count only for a VT_BOOL target. Other text is parsed as a number and compared
        // with zero, so "0.5" is true and "yes" is a mismatch.
        if (vt == VT_BOOL && (ascii_iequal(text, "true") || ascii_iequal(text, "false"))) {
            out->vt = VT_BOOL;
            out->boolVal = ascii_iequal(text, "true") ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
        HRESULT hr = parse_number(v.bstrVal, &n);
        if (FAILED(hr)) return hr;
    } else {
        return DISP_E_TYPEMISMATCH;
    }
    return store_number(n, vt, out);
}

}  // namespace

// Overwrites without releasing, so it suits fresh storage; a variant that may own something needs
// VariantClear.
void VariantInit(VARIANT* pv) {
    if (!pv) return;
    pv->vt = VT_EMPTY;
    pv->wReserved1 = pv->wReserved2 = pv->wReserved3 = 0;
    pv->llVal = 0;
}

// A BYREF variant owns nothing, so what it points at is left alone and only the variant is reset.
// On an error return pv is not reset and still holds its array.
HRESULT VariantClear(VARIANT* pv) {
    if (!pv) return E_INVALIDARG;
    if (!(pv->vt & VT_BYREF)) {
        if (pv->vt & VT_ARRAY) {
            if (pv->parray) {
                // A lock means someone may be using the array's data, so it must not be destroyed.
                if (pv->parray->cLocks) return DISP_E_ARRAYISLOCKED;
                HRESULT hr = SafeArrayDestroy(pv->parray);
                if (FAILED(hr)) return hr;
            }
        } else {
            switch (pv->vt & kBaseMask) {
                case VT_BSTR: SysFreeString(pv->bstrVal); break;
                case VT_UNKNOWN:
                case VT_DISPATCH:
                    if (pv->punkVal) pv->punkVal->Release();
                    break;
                default: break;
            }
        }
    }
    pv->vt = VT_EMPTY;  // as VariantInit, without the call
    pv->wReserved1 = pv->wReserved2 = pv->wReserved3 = 0;
    pv->llVal = 0;
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (dest == src) return S_OK;
    VARIANT tmp;
    // The copy is finished before dest is cleared: a failed copy leaves dest as it was, and src
    // may even live inside something dest owns, such as an element of its array.
    HRESULT hr = copy_into(&tmp, src);
    if (FAILED(hr)) return hr;
    hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&tmp);
        return hr;
    }
    *dest = tmp;
    return S_OK;
}

// Unlike VariantCopy, which keeps a BYREF variant BYREF, this stores the value itself:
// VT_I4|VT_BYREF gives VT_I4.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_INVALIDARG;
    VARIANT plain;
    HRESULT hr = dereference(src, &plain);
    if (FAILED(hr)) return hr;
    // Copying a BYREF variant onto itself does have an effect: it is replaced by the value it
    // points at.
    if (dest == src && !(src->vt & VT_BYREF)) return S_OK;
    VARIANT tmp;
    hr = copy_into(&tmp, &plain);
    if (FAILED(hr)) return hr;
    hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&tmp);
        return hr;
    }
    *dest = tmp;
    return S_OK;
}

// The locale has no effect on the result. dest changes only after the conversion has succeeded,
// and keeps its value if that fails or if it holds a locked array.
HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID, USHORT flags, VARTYPE vt) {
    if (!dest || !src) return E_INVALIDARG;
    VARIANT plain;
    HRESULT hr = dereference(src, &plain);
    if (FAILED(hr)) return hr;
    VARIANT result;
    // convert can fail before it touches its output, as it does for a BYREF target, and the
    // VariantClear below needs a valid variant even then.
    VariantInit(&result);
    hr = convert(plain, flags, vt, &result, 0);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    // The result is independent of src, so dest may be src.
    hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    *dest = result;
    return S_OK;
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt) {
    return VariantChangeTypeEx(dest, src, LOCALE_USER_DEFAULT, flags, vt);
}
