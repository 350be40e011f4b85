// Test double: an object answering IUnknown and (optionally) IDispatch that
// counts its references, so tests can check AddRef/Release balance.
#pragma once

#include "win/oleauto.h"

#include <gtest/gtest.h>

namespace win_test {

// Release never deletes the object, so a test can keep it on the stack. Balanced use brings refs
// back to 1, which the destructor checks; one forgotten Release leaves 2 and fails the test.
class CountingObject : public IDispatch {
public:
    explicit CountingObject(bool dispatch = true) : dispatch_(dispatch) {}
    ~CountingObject() { EXPECT_EQ(refs, 1u) << "references left over or released too often"; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        // With dispatch_ false the class still derives from IDispatch but denies it here, so a
        // test can reach the missing-interface case.
        if (riid == IID_IUnknown || (dispatch_ && riid == IID_IDispatch)) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override {
        EXPECT_GT(refs, 1u) << "released below the test's own reference";
        return --refs;
    }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    // The value property answers value_ (an I4) when set.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                        UINT*) override {
        // flags is a bit mask, so a property get is accepted with other bits set. Refused calls do
        // not count in value_reads.
        if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || !has_value) return DISP_E_MEMBERNOTFOUND;
        ++value_reads;
        if (result) {
            // The result is treated as raw storage; nothing it held before is released.
            VariantInit(result);
            result->vt = VT_I4;
            result->lVal = value;
        }
        return S_OK;
    }

    ULONG refs = 1;  // the test's own reference
    bool has_value = false;
    LONG value = 0;
    int value_reads = 0;

private:
    bool dispatch_;
};

}  // namespace win_test
