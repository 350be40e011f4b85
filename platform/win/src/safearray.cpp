// SAFEARRAY: a descriptor with cDims bounds (rightmost dimension first, as
// the structure stores them) and one block of elements in which the first
// index varies fastest. The descriptor is preceded by a private prefix that
// records the element type and marks arrays made here.
#include "win/oleauto.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kMagic = 0x53414652u;  // arrays allocated by this file
constexpr size_t kPrefix = 16;            // keeps the descriptor 16-byte aligned

// vt keeps what the descriptor alone cannot tell: VT_I4 and VT_R4 have the same element size and
// the same feature flags.
struct Prefix {
    uint32_t magic;
    VARTYPE vt;
};

Prefix* prefix_of(SAFEARRAY* psa) { return reinterpret_cast<Prefix*>(reinterpret_cast<char*>(psa) - kPrefix); }

// The flag is tested first, because a descriptor without it may have no prefix in front of it to
// read.
bool is_ours(SAFEARRAY* psa) { return (psa->fFeatures & FADF_HAVEVARTYPE) && prefix_of(psa)->magic == kMagic; }

// Element size of a supported element type, 0 when unsupported.
ULONG elem_size(VARTYPE vt) {
    // SafeArrayCreate refuses a type whose size is 0, so a type becomes creatable by being listed
    // here. If its elements own something, features_of, clear_elements and copy_element must know
    // it too.
    switch (vt) {
        case VT_I1:
        case VT_UI1: return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL: return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR: return 4;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_CY:
        case VT_DATE: return 8;
        case VT_BSTR: return sizeof(BSTR);
        case VT_UNKNOWN: return sizeof(IUnknown*);
        case VT_DISPATCH: return sizeof(IDispatch*);
        case VT_VARIANT: return sizeof(VARIANT);
        default: return 0;
    }
}

// These flags decide how clear_elements and copy_element treat an element. A type that gets only
// FADF_HAVEVARTYPE is handled as raw bytes.
USHORT features_of(VARTYPE vt) {
    USHORT f = FADF_HAVEVARTYPE;
    switch (vt) {
        case VT_BSTR: f |= FADF_BSTR; break;
        case VT_UNKNOWN: f |= FADF_UNKNOWN; break;
        case VT_DISPATCH: f |= FADF_DISPATCH; break;
        case VT_VARIANT: f |= FADF_VARIANT; break;
        default: break;
    }
    return f;
}

// Number of elements, false on overflow.
bool count_elements(USHORT cDims, const SAFEARRAYBOUND* bounds, size_t* out) {
    // Starts at 1 for the product: bounds of 3 and 4 give 12, and a single bound of 0 makes the
    // whole array empty.
    size_t n = 1;
    for (USHORT i = 0; i < cDims; ++i) {
        if (__builtin_mul_overflow(n, size_t(bounds[i].cElements), &n)) return false;
    }
    *out = n;
    return true;
}

size_t total_elements(SAFEARRAY* psa) {
    size_t n = 0;
    count_elements(psa->cDims, psa->rgsabound, &n);
    return n;
}

SAFEARRAY* alloc_descriptor(VARTYPE vt, USHORT cDims) {
    // SAFEARRAY already contains one bound, so only cDims - 1 more are added; cDims must be at
    // least 1. The zeroed block starts with no locks and a null pvData, and the caller fills in
    // the bounds and the data.
    const size_t size = kPrefix + sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND);
    char* block = static_cast<char*>(std::calloc(1, size));
    if (!block) return nullptr;
    auto* pre = reinterpret_cast<Prefix*>(block);
    pre->magic = kMagic;
    pre->vt = vt;
    auto* psa = reinterpret_cast<SAFEARRAY*>(block + kPrefix);
    psa->cDims = cDims;
    psa->fFeatures = features_of(vt);
    psa->cbElements = elem_size(vt);
    return psa;
}

// Only for a descriptor from alloc_descriptor, because the block to free starts kPrefix bytes
// before psa. The element data is not touched and must be dealt with first.
void free_descriptor(SAFEARRAY* psa) {
    prefix_of(psa)->magic = 0;
    std::free(reinterpret_cast<char*>(psa) - kPrefix);
}

// Releases what the elements [first, first+count) own and zeroes them.
void clear_elements(SAFEARRAY* psa, size_t first, size_t count) {
    if (!psa->pvData || count == 0) return;
    char* base = static_cast<char*>(psa->pvData) + first * psa->cbElements;
    if (psa->fFeatures & FADF_BSTR) {
        auto* p = reinterpret_cast<BSTR*>(base);
        for (size_t i = 0; i < count; ++i) SysFreeString(p[i]);
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        // IDispatch derives from IUnknown, so both kinds of interface can be released through the
        // same pointer type.
        auto* p = reinterpret_cast<IUnknown**>(base);
        for (size_t i = 0; i < count; ++i)
            if (p[i]) p[i]->Release();
    } else if (psa->fFeatures & FADF_VARIANT) {
        auto* p = reinterpret_cast<VARIANT*>(base);
        for (size_t i = 0; i < count; ++i) VariantClear(&p[i]);
    }
    // All zero bytes mean a null string, a null interface or a VT_EMPTY variant, so a cleared slot
    // owns nothing and can be cleared again or filled.
    std::memset(base, 0, count * psa->cbElements);
}

// Copies one element from src to the zeroed slot dst (strings duplicated,
// interfaces AddRef'ed, variants deep-copied).
HRESULT copy_element(USHORT features, ULONG size, const void* src, void* dst) {
    if (features & FADF_BSTR) {
        BSTR s = *static_cast<const BSTR*>(src);
        BSTR d = nullptr;
        // Copies by byte length and not up to a terminator, so embedded zeros and odd byte counts
        // survive. A null string stays null and is no error; only a failed allocation is.
        if (s && !(d = SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s))))
            return E_OUTOFMEMORY;
        *static_cast<BSTR*>(dst) = d;
    } else if (features & (FADF_UNKNOWN | FADF_DISPATCH)) {
        IUnknown* p = *static_cast<IUnknown* const*>(src);
        if (p) p->AddRef();
        *static_cast<IUnknown**>(dst) = p;
    } else if (features & FADF_VARIANT) {
        auto* d = static_cast<VARIANT*>(dst);
        // VariantCopy clears its destination before writing, so d has to be a valid variant by
        // then.
        VariantInit(d);
        return VariantCopy(d, static_cast<const VARIANT*>(src));
    } else {
        std::memcpy(dst, src, size);
    }
    return S_OK;
}

// Offset (in elements) of the element at rgIndices, leftmost dimension first.
HRESULT element_offset(SAFEARRAY* psa, const LONG* rgIndices, size_t* out) {
    // The leftmost index has stride 1 and each further one the product of the bounds before it. In
    // a 3 by 4 array with lower bounds 0, the indices (2, 1) give 2 + 1 * 3 = 5.
    size_t offset = 0, stride = 1;
    for (USHORT d = 0; d < psa->cDims; ++d) {
        const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - 1 - d];
        // Computed in 64 bits, because the difference of two LONG values may not fit in 32. With a
        // lower bound of -5, index -3 gives 2. A dimension without elements rejects every index.
        const int64_t rel = int64_t(rgIndices[d]) - b.lLbound;
        if (rel < 0 || rel >= int64_t(b.cElements)) return DISP_E_BADINDEX;
        offset += size_t(rel) * stride;
        stride *= b.cElements;
    }
    *out = offset;
    return S_OK;
}

bool valid(SAFEARRAY* psa) { return psa && psa->cDims > 0 && psa->cbElements > 0; }

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
    if (cDims == 0 || cDims > 0xFFFF || !rgsabound || elem_size(vt) == 0) return nullptr;
    // Both the element count and the byte count are checked for overflow before anything is
    // allocated, so a refused size leaves nothing to undo.
    size_t n = 0, bytes = 0;
    if (!count_elements(USHORT(cDims), rgsabound, &n) || __builtin_mul_overflow(n, size_t(elem_size(vt)), &bytes))
        return nullptr;
    SAFEARRAY* psa = alloc_descriptor(vt, USHORT(cDims));
    if (!psa) return nullptr;
    // The caller lists dimensions leftmost first; the descriptor stores them reversed.
    for (UINT i = 0; i < cDims; ++i) psa->rgsabound[cDims - 1 - i] = rgsabound[i];
    // Zeroed memory makes every element start as 0, null or VT_EMPTY. An empty array still gets
    // one byte, so a null result can only mean that the allocation failed.
    psa->pvData = std::calloc(bytes ? bytes : 1, 1);
    if (!psa->pvData) {
        free_descriptor(psa);
        return nullptr;
    }
    return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
    SAFEARRAYBOUND b{cElements, lLbound};
    return SafeArrayCreate(vt, 1, &b);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (!psa) return S_OK;
    if (!valid(psa)) return E_INVALIDARG;
    // A lock means that someone may still hold a pointer into the data, so the array is left whole
    // and the caller has to unlock and try again.
    if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
    // The elements must be released while pvData and the bounds are still there. The data block
    // follows unless its flags say that it is not a heap block of its own, and the descriptor goes
    // last, only if it was made here.
    clear_elements(psa, 0, total_elements(psa));
    if (!(psa->fFeatures & (FADF_AUTO | FADF_STATIC | FADF_EMBEDDED))) std::free(psa->pvData);
    psa->pvData = nullptr;
    if (is_ours(psa)) free_descriptor(psa);
    return S_OK;
}

// While the count is above 0, SafeArrayDestroy and SafeArrayRedim refuse to work, which keeps data
// pointers valid. Every successful lock needs its own unlock; at 0xFFFF a further one is refused
// because the counter must not run over.
HRESULT SafeArrayLock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    if (psa->cLocks >= 0xFFFF) return E_UNEXPECTED;
    ++psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    if (psa->cLocks == 0) return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
    if (!psa || !ppvData) return E_INVALIDARG;
    // The lock is taken before the pointer is given out and stays in place on success, so the
    // caller must end with SafeArrayUnaccessData. On failure *ppvData is not written.
    HRESULT hr = SafeArrayLock(psa);
    if (FAILED(hr)) return hr;
    *ppvData = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew) {
    if (!valid(psa) || !psaboundNew) return E_INVALIDARG;
    if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
    if (psa->fFeatures & (FADF_AUTO | FADF_STATIC | FADF_EMBEDDED | FADF_FIXEDSIZE)) return DISP_E_ARRAYISLOCKED;
    // The redimensioned dimension is the most significant one: its elements
    // are whole blocks at the end of the data, so resizing appends or cuts.
    size_t inner = 1;
    // Starts at 1 because rgsabound[0] is the rightmost dimension, the one being resized. For a 3
    // by 4 array inner is 3; going from 4 to 6 raises the count from 12 to 18 and leaves the first
    // 12 elements in place.
    for (USHORT d = 1; d < psa->cDims; ++d) {
        if (__builtin_mul_overflow(inner, size_t(psa->rgsabound[d].cElements), &inner)) return E_OUTOFMEMORY;
    }
    const size_t old_count = inner * psa->rgsabound[0].cElements;
    size_t new_count = 0, new_bytes = 0;
    if (__builtin_mul_overflow(inner, size_t(psaboundNew->cElements), &new_count) ||
        __builtin_mul_overflow(new_count, size_t(psa->cbElements), &new_bytes))
        return E_OUTOFMEMORY;
    // The elements cut off must release what they own before realloc drops their memory. They are
    // also zeroed, so if realloc fails the array is still valid with its old bounds.
    if (new_count < old_count) clear_elements(psa, new_count, old_count - new_count);
    void* data = std::realloc(psa->pvData, new_bytes ? new_bytes : 1);
    if (!data) return E_OUTOFMEMORY;
    // realloc leaves the added bytes undefined, and a later clear_elements or SafeArrayPutElement
    // would take them for pointers to release.
    if (new_count > old_count)
        std::memset(static_cast<char*>(data) + old_count * psa->cbElements, 0, (new_count - old_count) * psa->cbElements);
    psa->pvData = data;
    psa->rgsabound[0].cElements = psaboundNew->cElements;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
    if (!psa || !plLbound) return E_INVALIDARG;
    // Dimensions are counted from 1, starting at the leftmost, which is stored last. With three
    // dimensions, nDim 1 reads rgsabound[2] and nDim 3 reads rgsabound[0].
    if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
    *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
    if (!psa || !plUbound) return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
    // The upper bound is inclusive: lower bound 1 with 5 elements gives 5. An empty dimension
    // gives one less than its lower bound, so a loop from lower to upper bound does not run.
    const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - nDim];
    *plUbound = LONG(int64_t(b.lLbound) + int64_t(b.cElements) - 1);
    return S_OK;
}

// Takes no lock, so the pointer holds only until the array is resized or destroyed. A caller that
// keeps it should hold a lock meanwhile.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData) {
    if (!valid(psa) || !rgIndices || !ppvData) return E_INVALIDARG;
    size_t offset = 0;
    HRESULT hr = element_offset(psa, rgIndices, &offset);
    if (FAILED(hr)) return hr;
    *ppvData = static_cast<char*>(psa->pvData) + offset * psa->cbElements;
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    if (!valid(psa) || !rgIndices || !pv) return E_INVALIDARG;
    void* elem = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &elem);
    if (FAILED(hr)) return hr;
    SafeArrayLock(psa);
    // Built aside so that a failed copy leaves *pv as it was.
    alignas(VARIANT) unsigned char tmp[sizeof(VARIANT)] = {};
    hr = copy_element(psa->fFeatures, psa->cbElements, elem, tmp);
    // The caller becomes the owner of the copied string, reference or variant. Whatever *pv held
    // before is overwritten without being released.
    if (SUCCEEDED(hr)) std::memcpy(pv, tmp, psa->cbElements);
    SafeArrayUnlock(psa);
    return hr;
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    if (!valid(psa) || !rgIndices) return E_INVALIDARG;
    // Strings and interfaces are passed as the pointer itself (which may be
    // null); every other type as a pointer to the value.
    const bool by_pointer = psa->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH);
    if (!by_pointer && !pv) return E_INVALIDARG;
    void* elem = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &elem);
    if (FAILED(hr)) return hr;
    SafeArrayLock(psa);
    alignas(VARIANT) unsigned char tmp[sizeof(VARIANT)] = {};
    // copy_element expects the address of a slot, so for strings and interfaces the address of the
    // parameter pv serves as that slot. Copying first also allows pv to be the very string that
    // the element holds now.
    hr = copy_element(psa->fFeatures, psa->cbElements, by_pointer ? static_cast<const void*>(&pv) : pv, tmp);
    if (SUCCEEDED(hr)) {
        // Release the old value only after the new one is safely copied.
        alignas(VARIANT) unsigned char old[sizeof(VARIANT)];
        // The old bytes are set aside so that the slot already holds the new value when Release or
        // VariantClear runs, which may call into other code.
        std::memcpy(old, elem, psa->cbElements);
        std::memcpy(elem, tmp, psa->cbElements);
        if (psa->fFeatures & FADF_BSTR) {
            SysFreeString(*reinterpret_cast<BSTR*>(old));
        } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
            if (auto* p = *reinterpret_cast<IUnknown**>(old)) p->Release();
        } else if (psa->fFeatures & FADF_VARIANT) {
            VariantClear(reinterpret_cast<VARIANT*>(old));
        }
    }
    SafeArrayUnlock(psa);
    return hr;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
    if (!psa || !pvt) return E_INVALIDARG;
    // Only the prefix gives the exact type. For other arrays the flags identify strings,
    // interfaces and variants, while plain numbers end in E_INVALIDARG, since their size alone
    // leaves several types possible.
    if (is_ours(psa)) {
        *pvt = prefix_of(psa)->vt;
    } else if (psa->fFeatures & FADF_BSTR) {
        *pvt = VT_BSTR;
    } else if (psa->fFeatures & FADF_UNKNOWN) {
        *pvt = VT_UNKNOWN;
    } else if (psa->fFeatures & FADF_DISPATCH) {
        *pvt = VT_DISPATCH;
    } else if (psa->fFeatures & FADF_VARIANT) {
        *pvt = VT_VARIANT;
    } else {
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
    if (!ppsaOut) return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (!valid(psa)) return E_INVALIDARG;
    VARTYPE vt = VT_EMPTY;
    // The copy gets its element size from vt, and the loop below steps through both blocks in
    // parallel, so the two sizes have to agree.
    if (FAILED(SafeArrayGetVartype(psa, &vt)) || elem_size(vt) != psa->cbElements) return E_INVALIDARG;
    SAFEARRAY* out = alloc_descriptor(vt, psa->cDims);
    if (!out) return E_OUTOFMEMORY;
    // Both descriptors store the bounds in the same order, so they are copied as they are, without
    // the reversal done in SafeArrayCreate.
    std::memcpy(out->rgsabound, psa->rgsabound, psa->cDims * sizeof(SAFEARRAYBOUND));
    const size_t n = total_elements(psa);
    out->pvData = std::calloc(n ? n * psa->cbElements : 1, 1);
    if (!out->pvData) {
        free_descriptor(out);
        return E_OUTOFMEMORY;
    }
    for (size_t i = 0; i < n; ++i) {
        HRESULT hr = copy_element(out->fFeatures, out->cbElements, static_cast<char*>(psa->pvData) + i * psa->cbElements,
                                  static_cast<char*>(out->pvData) + i * out->cbElements);
        if (FAILED(hr)) {
            // The slots not reached yet are still zero from calloc, so destroying the partial copy
            // releases just the elements already copied.
            SafeArrayDestroy(out);
            return hr;
        }
    }
    *ppsaOut = out;
    return S_OK;
}
