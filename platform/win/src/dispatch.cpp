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
    std::multimap<GUID, const InterfaceGlue*> byIid;
};

GlueRegistry& registry() {
    // Never destroyed: glue of modules unloaded at exit unregisters late.
    static GlueRegistry* r = new GlueRegistry;
    return *r;
}

std::atomic<uint64_t> generation{1};

// The by-value variant an argument stands for (VT_BYREF|VT_VARIANT followed).
const VARIANT* inner(const VARIANT* v) {
    for (int depth = 0; v && v->vt == (VT_BYREF | VT_VARIANT) && depth < 4; ++depth) v = v->pvarVal;
    return v;
}

HRESULT fail(const Call& c, UINT index, HRESULT hr) {
    if (c.argErr) *c.argErr = index;
    return hr;
}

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

void RegisterGlue(const InterfaceGlue* glue) {
    if (!glue) return;
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.byIid.emplace(glue->iid, glue);
    generation.fetch_add(1);
}

void UnregisterGlue(const InterfaceGlue* glue) {
    if (!glue) return;
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto range = r.byIid.equal_range(glue->iid);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == glue) {
            r.byIid.erase(it);
            break;
        }
    }
    generation.fetch_add(1);
}

const InterfaceGlue* FindGlue(REFIID iid, uint64_t fingerprint, bool* anyForIid) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto range = r.byIid.equal_range(iid);
    if (anyForIid) *anyForIid = range.first != range.second;
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->fingerprint == fingerprint) return it->second;
    return nullptr;
}

uint64_t GlueGeneration() { return generation.load(std::memory_order_acquire); }

HRESULT ArgLong(const Call& c, UINT index, LONG* out) {
    VARIANT v;
    HRESULT hr = coerce(c, index, VT_I4, &v);
    if (SUCCEEDED(hr)) *out = v.lVal;
    return hr;
}

HRESULT ArgShort(const Call& c, UINT index, SHORT* out) {
    VARIANT v;
    HRESULT hr = coerce(c, index, VT_I2, &v);
    if (SUCCEEDED(hr)) *out = v.iVal;
    return hr;
}

HRESULT ArgBool(const Call& c, UINT index, VARIANT_BOOL* out) {
    VARIANT v;
    HRESULT hr = coerce(c, index, VT_BOOL, &v);
    if (SUCCEEDED(hr)) *out = v.boolVal;
    return hr;
}

HRESULT ArgDouble(const Call& c, UINT index, DOUBLE* out) {
    VARIANT v;
    HRESULT hr = coerce(c, index, VT_R8, &v);
    if (SUCCEEDED(hr)) *out = v.dblVal;
    return hr;
}

HRESULT ArgDate(const Call& c, UINT index, DATE* out) {
    VARIANT v;
    HRESULT hr = coerce(c, index, VT_DATE, &v);
    if (SUCCEEDED(hr)) *out = v.date;
    return hr;
}

HRESULT ArgBstr(const Call& c, UINT index, BSTR* out) {
    VARIANT v;
    HRESULT hr = coerce(c, index, VT_BSTR, &v);
    if (SUCCEEDED(hr)) *out = v.bstrVal;
    return hr;
}

HRESULT ArgVariant(const Call& c, UINT index, VARIANT* out) {
    VariantInit(out);
    HRESULT hr = VariantCopyInd(out, inner(c.args[index]));
    if (FAILED(hr)) {
        VariantInit(out);
        return fail(c, index, hr);
    }
    return S_OK;
}

HRESULT ArgObject(const Call& c, UINT index, REFIID iid, void** out) {
    *out = nullptr;
    const VARIANT* a = inner(c.args[index]);
    VARTYPE base = a->vt & ~VT_BYREF;
    if (base == VT_EMPTY || base == VT_NULL) return S_OK;  // no object
    VARIANT v;
    HRESULT hr = coerce(c, index, VT_UNKNOWN, &v);
    if (FAILED(hr)) return hr;
    if (!v.punkVal) return S_OK;
    hr = v.punkVal->QueryInterface(iid, out);
    v.punkVal->Release();
    if (FAILED(hr) || !*out) {
        *out = nullptr;
        return fail(c, index, DISP_E_TYPEMISMATCH);
    }
    return S_OK;
}

HRESULT ArgArray(const Call& c, UINT index, VARTYPE elem, SAFEARRAY** out) {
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
void freeOld(void* target, VARTYPE vt) {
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

HRESULT ArgOut(const Call& c, UINT index, VARTYPE vt, bool inout, OutRef* out) {
    VARIANT* a = c.args[index];
    if (a->vt == (VT_BYREF | vt)) {
        if (!a->byref) return fail(c, index, E_POINTER);
        out->target = a->byref;
        if (!inout) freeOld(out->target, vt);
        return S_OK;
    }
    if (a->vt == (VT_BYREF | VT_VARIANT) && a->pvarVal) {
        out->writeBack = a->pvarVal;
        if (inout) {
            HRESULT hr = VariantChangeType(&out->temp, out->writeBack, 0, vt);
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

void OutStore(OutRef* out, VARTYPE vt, bool succeeded) {
    if (!out->writeBack || !succeeded) return;
    VariantClear(out->writeBack);
    *out->writeBack = out->temp;
    out->writeBack->vt = vt;
    VariantInit(&out->temp);
}

}  // namespace win::dispatch
