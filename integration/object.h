// The module's objects: plain reference counts that trace themselves.
#pragma once

#include "atl/atlcom.h"
#include "trace.h"

// A live object of the module: holds a module lock while it lives; AddRef
// and Release answer the new count and emit the reference-count trace line.
// Base names itself in a static kTraceName.
template <class Base>
class CIntObject : public CComObject<Base> {
public:
    explicit CIntObject(void* pv = nullptr) : CComObject<Base>(pv) {}

    STDMETHOD_(ULONG, AddRef)() override {
        ULONG l = this->InternalAddRef();
        TraceRefCount(true, Base::kTraceName, this, l);
        return l;
    }
    STDMETHOD_(ULONG, Release)() override {
        ULONG l = this->InternalRelease();
        TraceRefCount(false, Base::kTraceName, this, l);
        if (l == 0) delete this;
        return l;
    }

    // A new object with a count of 0; the caller takes the first reference.
    static HRESULT CreateInstance(CIntObject<Base>** pp) {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        auto* p = new (std::nothrow) CIntObject<Base>();
        if (!p) return E_OUTOFMEMORY;
        p->InternalFinalConstructAddRef();
        HRESULT hr = p->FinalConstruct();
        p->InternalFinalConstructRelease();
        if (FAILED(hr)) {
            delete p;
            return hr;
        }
        *pp = p;
        return S_OK;
    }
};
