// Test support for clients of the Verdane automation server: the module
// registered in the test's site, and a fixture with a VOB, a view and file
// elements. Link the CMake target vdauto_testing (it gives VDAUTO_MODULE, the
// module's path, and builds the module first).
#pragma once

#include "site_fixture.h"
#include "vdstore/cmd.h"
#include "vdstore/metatype.h"
#include "vdstore/store.h"
#include "vdstore/trigger_env.h"
#include "win/module.h"
#include "win/objbase.h"
#include "win/registry.h"
#include "core/utf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace vdauto::testing {

inline std::u16string module_path() { return core::to_utf16(VDAUTO_MODULE); }

// Calls one registration entry point of the module, loading it for the call.
inline HRESULT call_module(const char* entry) {
    HMODULE m = LoadLibraryW(module_path().c_str());
    if (!m) return E_FAIL;
    auto fn = reinterpret_cast<LPFNREGISTERSERVER>(reinterpret_cast<void*>(GetProcAddress(m, entry)));
    HRESULT hr = fn ? fn() : E_FAIL;
    FreeLibrary(m);
    return hr;
}

// Registers the module (its classes, ProgIDs and type library) in the
// current site (TLVD_SITE), as DllRegisterServer does.
inline HRESULT register_module() { return call_module("DllRegisterServer"); }
inline HRESULT unregister_module() { return call_module("DllUnregisterServer"); }

// Makes the build tree the installation: ProductHome is TLVD_BUILD_DIR, so
// trigger actions name the programs of the build's bin folder.
inline void install_build_tree() {
    win::reg_set_string(HKEY_LOCAL_MACHINE, core::to_utf16(VDSTORE_REG_KEY), core::to_utf16(VDSTORE_REG_PRODUCT_HOME),
                        core::to_utf16(tlvd::testing::build_dir().string()));
}

// A fresh site with COM initialised on the test's thread, the module
// registered, the build tree as the installation, the VOB "vob1" with the
// hyperlink type "CrmRequest" and the view "v1".
class AutomationTest : public tlvd::testing::SiteTest {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        ASSERT_EQ(S_OK, register_module());
        install_build_tree();
        vob_ = vdstore::Vob::create("vob1");
        vob_->make_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest", "", false, false);
        view_root_ = vdstore::View::create("v1").root();
    }
    void TearDown() override { CoUninitialize(); }

    // Path of an element of vob1 in the view v1.
    std::string path(const std::string& rel) const { return (view_root_ / "vob1" / rel).string(); }

    // A file element with some content; answers its path in the view.
    std::string make_file(const std::string& rel) {
        std::string p = path(rel);
        std::ofstream(p) << "content of " << rel << "\n";
        EXPECT_EQ(0, vd({"mkelem", "-nc", p})) << rel;
        return p;
    }

    // Runs a command of the interpreter in this process (triggers included).
    static int vd(const std::vector<std::string>& words) { return vdstore::run_command(words); }

    std::shared_ptr<vdstore::Vob> vob_;
    std::filesystem::path view_root_;
};

}  // namespace vdauto::testing
