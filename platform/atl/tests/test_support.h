// Shared pieces of the frame tests: an initialised thread in a fresh site
// with the sample server registered.
#pragma once

#include "site_fixture.h"
#include "win/module.h"
#include "win/objbase.h"
#include "win/registry.h"
#include "core/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace atltest {

inline std::u16string sample_path() { return core::to_utf16(SAMPLE_MODULE); }

// Calls one registration entry point of the sample module.
inline HRESULT call_sample(const char* entry) {
    HMODULE m = LoadLibraryW(sample_path().c_str());
    if (!m) return E_FAIL;
    auto fn = reinterpret_cast<LPFNREGISTERSERVER>(reinterpret_cast<void*>(GetProcAddress(m, entry)));
    HRESULT hr = fn ? fn() : E_FAIL;
    FreeLibrary(m);
    return hr;
}

// The sample module's lock count and DllCanUnloadNow while COM has it loaded;
// -1 when it is not loaded.
inline LONG sample_locks() {
    HMODULE m = GetModuleHandleW(sample_path().c_str());
    if (!m) return -1;
    auto fn = reinterpret_cast<LONG (*)()>(reinterpret_cast<void*>(GetProcAddress(m, "sample_lock_count")));
    return fn ? fn() : -1;
}
inline HRESULT sample_can_unload() {
    HMODULE m = GetModuleHandleW(sample_path().c_str());
    if (!m) return E_FAIL;
    auto fn = reinterpret_cast<LPFNCANUNLOADNOW>(reinterpret_cast<void*>(GetProcAddress(m, "DllCanUnloadNow")));
    return fn ? fn() : E_FAIL;
}

class ComTest : public tlvd::testing::SiteTest {
protected:
    void SetUp() override { ASSERT_EQ(S_OK, CoInitialize(nullptr)); }
    void TearDown() override { CoUninitialize(); }
};

class RegisteredTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        ASSERT_EQ(S_OK, call_sample("DllRegisterServer"));
    }
};

}  // namespace atltest
