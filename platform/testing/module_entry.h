// Test support: calling one entry point of a module (DllRegisterServer,
// DllUnregisterServer, ...), loading it for the call. Needs the Windows
// subset (tlvd_win).
#pragma once

#include "win/module.h"
#include "win/objbase.h"
#include "core/utf.h"

#include <string>

namespace tlvd::testing {

// Answers the entry point's result, E_HANDLE when the module does not load
// and E_NOTIMPL when it has no such entry point.
inline HRESULT call_module_entry(const std::string& path, const char* entry) {
    HMODULE m = LoadLibraryW(core::to_utf16(path).c_str());
    if (!m) return E_HANDLE;
    auto fn = reinterpret_cast<LPFNREGISTERSERVER>(reinterpret_cast<void*>(GetProcAddress(m, entry)));
    HRESULT hr = fn ? fn() : E_NOTIMPL;
    FreeLibrary(m);
    return hr;
}

}  // namespace tlvd::testing
