// Builders and a reader of one-dimensional automation arrays.
#pragma once

#include "win/oleauto.h"

#include <type_traits>

// Builds a one-dimensional array of variants (VT_VARIANT) or of strings
// (VT_BSTR). The array stays locked while the builder holds it. A builder
// whose array could not be created or grown accepts nothing: Insert answers
// false, and the callers fail with E_OUTOFMEMORY.
template <VARTYPE VT>
class SafeArrayBuilder {
    static_assert(VT == VT_VARIANT || VT == VT_BSTR, "variant or string arrays");

public:
    using Element = std::conditional_t<VT == VT_BSTR, BSTR, VARIANT>;

    // capacity 0 stands for 100.
    SafeArrayBuilder(ULONG capacity, LONG lowerBound) {
        if (capacity == 0) capacity = 100;
        m_array = SafeArrayCreateVector(VT, lowerBound, capacity);
        if (m_array) {
            SafeArrayLock(m_array);
            m_data = static_cast<Element*>(m_array->pvData);
            m_owned = true;
        }
    }
    ~SafeArrayBuilder() {
        if (!m_array) return;
        SafeArrayUnlock(m_array);
        if (m_owned) SafeArrayDestroy(m_array);
    }
    SafeArrayBuilder(const SafeArrayBuilder&) = delete;
    SafeArrayBuilder& operator=(const SafeArrayBuilder&) = delete;

    bool HasArray() const { return m_array != nullptr; }
    ULONG Count() const { return m_count; }
    ULONG Capacity() const { return m_array ? m_array->rgsabound[0].cElements : 0; }
    // The array while the builder holds it (for inspection).
    SAFEARRAY* Array() const { return m_array; }

    // Stores a copy of element at position (0 to Count()); the elements from
    // there on move up by one. False when the builder has no array, when the
    // array cannot grow or the element cannot be copied.
    bool Insert(ULONG position, const Element& element) {
        if (!m_array || position > m_count) return false;
        ULONG capacity = Capacity();
        if (capacity < m_count + 1) {
            SafeArrayUnlock(m_array);
            SAFEARRAYBOUND bound{capacity * 2, m_array->rgsabound[0].lLbound};
            HRESULT hr = capacity > 0x7FFFFFFFu ? E_OUTOFMEMORY : SafeArrayRedim(m_array, &bound);
            SafeArrayLock(m_array);
            m_data = static_cast<Element*>(m_array->pvData);
            if (FAILED(hr)) return false;
        }
        Element copy;
        if (!Copy(&copy, element)) return false;
        for (ULONG i = m_count; i > position; --i) m_data[i] = m_data[i - 1];
        m_data[position] = copy;
        ++m_count;
        return true;
    }
    bool Append(const Element& element) { return Insert(m_count, element); }

    // Variant kind: the array, cut to its count, owned by the caller; none
    // when nothing was stored. The builder holds no array afterwards.
    SAFEARRAY* Detach() requires(VT == VT_VARIANT) {
        if (!m_array) return nullptr;
        SAFEARRAY* a = m_array;
        m_array = nullptr;
        m_data = nullptr;
        SafeArrayUnlock(a);
        if (m_count > 0) {
            SAFEARRAYBOUND bound{m_count, a->rgsabound[0].lLbound};
            SafeArrayRedim(a, &bound);
            m_count = 0;
            return a;
        }
        if (m_owned) SafeArrayDestroy(a);
        return nullptr;
    }

    // String kind: *out (cleared first) receives a new array of copies of
    // the strings in order; it stays empty with no element. False when the
    // copy cannot be made (then *out is empty too).
    bool ToVariant(VARIANT* out) const requires(VT == VT_BSTR) {
        VariantClear(out);
        if (!m_array || m_count == 0) return true;
        SAFEARRAY* a = SafeArrayCreateVector(VT_BSTR, m_array->rgsabound[0].lLbound, m_count);
        if (!a) return false;
        auto* dst = static_cast<BSTR*>(a->pvData);
        for (ULONG i = 0; i < m_count; ++i) {
            dst[i] = SysAllocStringLen(m_data[i], SysStringLen(m_data[i]));
            if (!dst[i] && m_data[i]) {
                SafeArrayDestroy(a);
                return false;
            }
        }
        out->vt = VT_ARRAY | VT_BSTR;
        out->parray = a;
        return true;
    }

private:
    static bool Copy(VARIANT* dst, const VARIANT& src) {
        VariantInit(dst);
        return SUCCEEDED(VariantCopy(dst, &src));
    }
    static bool Copy(BSTR* dst, const BSTR& src) {
        *dst = SysAllocStringLen(src, SysStringLen(src));
        return *dst || !src;
    }

    SAFEARRAY* m_array = nullptr;
    Element* m_data = nullptr;
    ULONG m_count = 0;
    bool m_owned = false;
};

using VariantArrayBuilder = SafeArrayBuilder<VT_VARIANT>;
using StringArrayBuilder = SafeArrayBuilder<VT_BSTR>;

// Walks a one-dimensional array (or none), keeping it locked.
class SafeArrayReader {
public:
    explicit SafeArrayReader(SAFEARRAY* array) : m_array(array) {
        if (!m_array) return;
        m_data = m_array->pvData;
        SafeArrayLock(m_array);
        LONG upper = 0;
        SafeArrayGetLBound(m_array, 1, &m_lower);
        SafeArrayGetUBound(m_array, 1, &upper);
        m_count = upper >= m_lower ? static_cast<ULONG>(upper - m_lower) + 1 : 0;
    }
    ~SafeArrayReader() {
        if (m_array) SafeArrayUnlock(m_array);
    }
    SafeArrayReader(const SafeArrayReader&) = delete;
    SafeArrayReader& operator=(const SafeArrayReader&) = delete;

    ULONG Count() const { return m_count; }
    LONG LowerBound() const { return m_lower; }
    // Element i (0-based from the lower bound) of an array of T.
    template <class T>
    const T& At(ULONG i) const {
        return static_cast<const T*>(m_data)[i];
    }

private:
    SAFEARRAY* m_array;
    void* m_data = nullptr;
    LONG m_lower = 0;
    ULONG m_count = 0;
};
