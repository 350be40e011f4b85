// Test support: a private script and log for the ui host.
#pragma once

#include "site_fixture.h"
#include "ui/json.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ui::testing {

// Script mode with its files in a fresh site.
class UiTest : public tlvd::testing::SiteTest {
protected:
    // The variables are set for the whole process, and forked children inherit them. A test may
    // change them after this has run.
    void SetUp() override {
        script_ = (site() / "answers.txt").string();
        log_ = (site() / "ui.log").string();
        setenv("TLVD_UI", "script", 1);
        setenv("TLVD_UI_SCRIPT", script_.c_str(), 1);
        setenv("TLVD_UI_LOG", log_.c_str(), 1);
    }

    void write_script(const std::string& text) {
        // The temporary stream is closed at the end of the statement, so the text is in the file
        // before the next box reads it.
        std::ofstream(script_, std::ios::trunc) << text;
    }

    // A log that does not exist gives an empty list, which is how tests see that nothing was
    // logged.
    std::vector<std::string> log_lines() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    std::vector<json::Value> log_entries() const {
        std::vector<json::Value> out;
        for (const std::string& l : log_lines()) {
            std::string why;
            auto v = json::parse(l, &why);
            EXPECT_TRUE(v) << why << ": " << l;
            // A broken line fails the test but is left out, so later entries move up.
            if (v) out.push_back(*v);
        }
        return out;
    }

    static std::vector<std::string> strings(const json::Value* v) {
        std::vector<std::string> out;
        // Null or a value that is not an array gives an empty list.
        if (v && v->is_array())
            for (const json::Value& s : v->array) out.push_back(s.string);
        return out;
    }

    std::string script_;
    std::string log_;
};

}  // namespace ui::testing
