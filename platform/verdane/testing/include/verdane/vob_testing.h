// Test support for code on the Verdane stand-in: the build tree as the
// installation and a site with the VOB "vob1" and the view "v1". Link the
// CMake target tlvd_verdane_testing.
#pragma once

#include "site_fixture.h"
#include "vdstore/store.h"
#include "vdstore/trigger_env.h"
#include "win/registry.h"
#include "core/utf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace verdane::testing {

// Makes home the installation (ProductHome): trigger actions name the
// programs of its bin folder. Answers the registry's status.
inline LONG install_build_tree(const std::filesystem::path& home = tlvd::testing::build_dir()) {
    return win::reg_set_string(HKEY_LOCAL_MACHINE, core::to_utf16(VDSTORE_REG_KEY),
                               core::to_utf16(VDSTORE_REG_PRODUCT_HOME), core::to_utf16(home.string()));
}

// A fresh site with the build tree as the installation, the VOB "vob1" and
// the view "v1".
class VobTest : public tlvd::testing::SiteTest {
protected:
    void SetUp() override {
        ASSERT_EQ(0, install_build_tree());
        vob_ = vdstore::Vob::create("vob1");
        view_root_ = vdstore::View::create("v1").root();
    }

    // Path of an element of vob1 in the view v1.
    std::string path(const std::string& rel) const { return (view_root_ / "vob1" / rel).string(); }

    std::shared_ptr<vdstore::Vob> vob_;
    std::filesystem::path view_root_;
};

}  // namespace verdane::testing
