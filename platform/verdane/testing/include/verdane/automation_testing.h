// Test support for clients of the Verdane automation server: the module
// registered in the test's site, and a fixture with a VOB, a view and file
// elements. Link the CMake target tlvd_verdane_testing (it gives
// VDAUTO_MODULE, the module's path, and builds the module first).
#pragma once

#include "module_entry.h"
#include "vdstore/cmd.h"
#include "vdstore/metatype.h"
#include "verdane/vob_testing.h"
#include "win/objbase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace vdauto::testing {

inline std::u16string module_path() { return core::to_utf16(VDAUTO_MODULE); }

// Calls one registration entry point of the module, loading it for the call.
inline HRESULT call_module(const char* entry) { return tlvd::testing::call_module_entry(VDAUTO_MODULE, entry); }

// Registers the module (its classes, ProgIDs and type library) in the
// current site (TLVD_SITE), as DllRegisterServer does.
inline HRESULT register_module() { return call_module("DllRegisterServer"); }
inline HRESULT unregister_module() { return call_module("DllUnregisterServer"); }

using verdane::testing::install_build_tree;

// A fresh site with COM initialised on the test's thread, the module
// registered, the build tree as the installation, the VOB "vob1" with the
// hyperlink type "CrmRequest" and the view "v1".
class AutomationTest : public verdane::testing::VobTest {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        ASSERT_EQ(S_OK, register_module());
        VobTest::SetUp();
        if (HasFatalFailure()) return;
        vob_->make_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest", "", false, false);
    }
    void TearDown() override { CoUninitialize(); }

    // A file element with some content; answers its path in the view.
    std::string make_file(const std::string& rel) {
        std::string p = path(rel);
        std::ofstream(p) << "content of " << rel << "\n";
        EXPECT_EQ(0, vd({"mkelem", "-nc", p})) << rel;
        return p;
    }

    // Runs a command of the interpreter in this process (triggers included).
    static int vd(const std::vector<std::string>& words) { return vdstore::run_command(words); }
};

}  // namespace vdauto::testing
