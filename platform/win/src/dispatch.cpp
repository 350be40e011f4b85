// Dispatch glue: the per-IID registry of generated glue and the argument
// helpers that generated glue calls.
#include "win/typelib.h"

#include "typelib_internal.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace win::dispatch {

namespace {

struct GlueRegistry {
    std::mutex mutex;
    std::multimap<GUID, const InterfaceGlue*> by_iid;
};

GlueRegistry& registry() {
    // Never destroyed: glue of modules unloaded at exit unregisters late.
    static GlueRegistry* r = new GlueRegistry;
    return *r;
}


// The by-value variant an argument stands for (VT_BYREF|VT_VARIANT followed).
const VARIANT* inner(const VARIANT* v) {
    // At most four levels are followed, so a variant that refers back to itself cannot loop
    // forever.
    for (int depth = 0; v && v->vt == (VT_BYREF | VT_VARIANT) && depth < 4; ++depth) v = v->pvarVal;
    return v;
}

HRESULT fail(const Call& c, UINT index, HRESULT hr) {
    if (c.arg_err) *c.arg_err = index;
    return hr;
}

// Converts an argument into a fresh variant. On success the caller owns what out holds, such as a
// new BSTR; on failure out is empty and needs no clearing.
HRESULT coerce(const Call& c, UINT index, VARTYPE vt, VARIANT* out) {
    VariantInit(out);
    const VARIANT* a = c.args[index];
    HRESULT hr = VariantChangeType(out, a, 0, vt);
    if (FAILED(hr)) {
        VariantInit(out);
        return fail(c, index, hr == E_INVALIDARG ? DISP_E_TYPEMISMATCH : hr);
    }
    return S_OK;
}

}  // namespace

void register_glue(const InterfaceGlue* glue) {
    if (!glue) return;
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.by_iid.emplace(glue->iid, glue);
    glue_generation.fetch_add(1);
}

void unregister_glue(const InterfaceGlue* glue) {
    if (!glue) return;
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto range = r.by_iid.equal_range(glue->iid);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == glue) {
            r.by_iid.erase(it);
            break;
        }
    }
    glue_generation.fetch_add(1);
}

const InterfaceGlue* find_glue(REFIID iid, uint64_t fingerprint, bool* any_for_iid) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto range = r.by_iid.equal_range(iid);
    if (any_for_iid) *any_for_iid = range.first != range.second;
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->fingerprint == fingerprint) return it->second;
    return nullptr;
}

std::atomic<uint64_t> glue_generation{1};

// Scalars: the argument's own type is taken as it is, anything else goes
// through VariantChangeType.
#define TLVD_SCALAR_ARG(Name, Type, VT, field)                  \
    HRESULT Name(const Call& c, UINT index, Type* out) {        \
        const VARIANT* a = c.args[index];                       \
        if (a->vt == VT) {                                      \
            *out = a->field;                                    \
            return S_OK;                                        \
        }                                                       \
        VARIANT v;                                              \
        HRESULT hr = coerce(c, index, VT, &v);                  \
        if (SUCCEEDED(hr)) *out = v.field;                      \
        return hr;                                              \
    }

TLVD_SCALAR_ARG(arg_long, LONG, VT_I4, lVal)
TLVD_SCALAR_ARG(arg_short, SHORT, VT_I2, iVal)
TLVD_SCALAR_ARG(arg_bool, VARIANT_BOOL, VT_BOOL, boolVal)
TLVD_SCALAR_ARG(arg_double, DOUBLE, VT_R8, dblVal)
TLVD_SCALAR_ARG(arg_date, DATE, VT_DATE, date)
#undef TLVD_SCALAR_ARG

HRESULT arg_bstr(const Call& c, UINT index, BstrHolder* out) {
    const VARIANT* a = inner(c.args[index]);
    if (a->vt == VT_BSTR) {
        out->v = a->bstrVal;
        return S_OK;
    }
    if (a->vt == (VT_BYREF | VT_BSTR) && a->pbstrVal) {
        out->v = *a->pbstrVal;
        return S_OK;
    }
    VARIANT v;
    HRESULT hr = coerce(c, index, VT_BSTR, &v);
    if (SUCCEEDED(hr)) {
        out->v = v.bstrVal;
        out->owned = true;
    }
    return hr;
}

HRESULT arg_variant(const Call& c, UINT index, VARIANT* out) {
    VariantInit(out);
    const VARIANT* a = inner(c.args[index]);
    if (!(a->vt & VT_BYREF)) {
        *out = *a;
        return S_OK;
    }
    if (!a->byref) return fail(c, index, E_POINTER);
    const VARTYPE base = a->vt & ~VT_BYREF;
    out->vt = base;
    if (base & VT_ARRAY) {
        out->parray = *a->pparray;
        return S_OK;
    }
    switch (base) {
        case VT_I1: out->cVal = *static_cast<const CHAR*>(a->byref); break;
        case VT_UI1: out->bVal = *a->pbVal; break;
        case VT_I2: out->iVal = *a->piVal; break;
        case VT_UI2: out->uiVal = *static_cast<const USHORT*>(a->byref); break;
        case VT_BOOL: out->boolVal = *a->pboolVal; break;
        case VT_I4: out->lVal = *a->plVal; break;
        case VT_UI4: out->ulVal = *static_cast<const ULONG*>(a->byref); break;
        case VT_INT: out->intVal = *static_cast<const INT*>(a->byref); break;
        case VT_UINT: out->uintVal = *static_cast<const UINT*>(a->byref); break;
        case VT_ERROR: out->scode = *a->pscode; break;
        case VT_R4: out->fltVal = *a->pfltVal; break;
        case VT_R8: out->dblVal = *a->pdblVal; break;
        case VT_CY:
        case VT_I8: out->llVal = *a->pllVal; break;
        case VT_UI8: out->ullVal = *static_cast<const ULONGLONG*>(a->byref); break;
        case VT_DATE: out->date = *a->pdate; break;
        case VT_BSTR: out->bstrVal = *a->pbstrVal; break;
        case VT_UNKNOWN: out->punkVal = *a->ppunkVal; break;
        case VT_DISPATCH: out->pdispVal = *a->ppdispVal; break;
        default:
            VariantInit(out);
            return fail(c, index, DISP_E_BADVARTYPE);
    }
    return S_OK;
}

HRESULT arg_object(const Call& c, UINT index, REFIID iid, void** out, bool* owned) {
    *out = nullptr;
    *owned = false;
    const VARIANT* a = inner(c.args[index]);
    IUnknown* unk;
    switch (a->vt) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_BYREF | VT_EMPTY:
        case VT_BYREF | VT_NULL:
            return S_OK;  // no object
        case VT_DISPATCH:
        case VT_UNKNOWN:
            unk = a->punkVal;
            break;
        case VT_BYREF | VT_DISPATCH:
        case VT_BYREF | VT_UNKNOWN:
            unk = a->ppunkVal ? *a->ppunkVal : nullptr;
            break;
        default:
            return fail(c, index, DISP_E_TYPEMISMATCH);
    }
    if (!unk) return S_OK;
    // A dispatch pointer passed for IDispatch, or any object for IUnknown,
    // is the caller's to lend; a described interface is asked for.
    if (iid == IID_IUnknown || (iid == IID_IDispatch && (a->vt & ~VT_BYREF) == VT_DISPATCH)) {
        *out = unk;
        return S_OK;
    }
    HRESULT hr = unk->QueryInterface(iid, out);
    if (FAILED(hr) || !*out) {
        *out = nullptr;
        return fail(c, index, DISP_E_TYPEMISMATCH);
    }
    *owned = true;
    return S_OK;
}

HRESULT arg_array(const Call& c, UINT index, VARTYPE elem, SAFEARRAY** out) {
    *out = nullptr;
    const VARIANT* a = inner(c.args[index]);
    const VARTYPE want = VT_ARRAY | elem;
    if (a->vt == want) {
        *out = a->parray;
        return S_OK;
    }
    if (a->vt == (want | VT_BYREF)) {
        *out = a->pparray ? *a->pparray : nullptr;
        return S_OK;
    }
    VARTYPE base = a->vt & ~VT_BYREF;
    if (base == VT_EMPTY || base == VT_NULL) return S_OK;  // no array
    return fail(c, index, DISP_E_TYPEMISMATCH);
}

namespace {

// Frees the value an out pointer of type vt points at and zeroes it.
void free_old(void* target, VARTYPE vt) {
    if (vt & VT_ARRAY) {
        auto** pp = static_cast<SAFEARRAY**>(target);
        if (*pp && SUCCEEDED(SafeArrayDestroy(*pp))) *pp = nullptr;
        return;
    }
    switch (vt) {
        case VT_BSTR: {
            auto* p = static_cast<BSTR*>(target);
            SysFreeString(*p);
            *p = nullptr;
            break;
        }
        case VT_DISPATCH:
        case VT_UNKNOWN: {
            auto** p = static_cast<IUnknown**>(target);
            if (*p) (*p)->Release();
            *p = nullptr;
            break;
        }
        case VT_VARIANT:
            VariantClear(static_cast<VARIANT*>(target));
            break;
        default:
            break;
    }
}

}  // namespace

HRESULT arg_out(const Call& c, UINT index, VARTYPE vt, bool inout, OutRef* out) {
    VARIANT* a = c.args[index];
    if (a->vt == (VT_BYREF | vt)) {
        if (!a->byref) return fail(c, index, E_POINTER);
        out->target = a->byref;
        if (!inout) free_old(out->target, vt);
        return S_OK;
    }
    if (a->vt == (VT_BYREF | VT_VARIANT) && a->pvarVal) {
        out->write_back = a->pvarVal;
        if (inout) {
            HRESULT hr = VariantChangeType(&out->temp, out->write_back, 0, vt);
            if (FAILED(hr)) {
                VariantInit(&out->temp);
                return fail(c, index, DISP_E_TYPEMISMATCH);
            }
        } else {
            VariantInit(&out->temp);
            out->temp.vt = vt;
        }
        out->target = &out->temp.llVal;  // every member of the union starts here
        return S_OK;
    }
    return fail(c, index, DISP_E_TYPEMISMATCH);
}

void out_store(OutRef* out, VARTYPE vt, bool succeeded) {
    if (!out->write_back || !succeeded) return;
    VariantClear(out->write_back);
    *out->write_back = out->temp;
    out->write_back->vt = vt;
    VariantInit(&out->temp);
}

}  // namespace win::dispatch
