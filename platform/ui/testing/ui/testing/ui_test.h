// Test support for any component: a private script and log for the ui host
// (the site comes from tlvd_testing, which every test program links).
#pragma once

#include "site_fixture.h"
#include "ui/testing/ui_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace ui::testing {

// Script mode with its files in a fresh site.
class UiTest : public tlvd::testing::SiteTest {
protected:
    void SetUp() override {
        script_ = (site() / "answers.txt").string();
        log_ = (site() / "ui.log").string();
        setenv("TLVD_UI", "script", 1);
        setenv("TLVD_UI_SCRIPT", script_.c_str(), 1);
        setenv("TLVD_UI_LOG", log_.c_str(), 1);
    }

    void write_script(const std::string& text) {
        std::ofstream(script_, std::ios::trunc) << text;
    }

    std::vector<std::string> log_lines() const { return read_log_lines(log_); }
    std::vector<LogEntry> log_entries() const { return read_log(log_); }

    std::string script_;
    std::string log_;
};

}  // namespace ui::testing
