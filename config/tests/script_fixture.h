// Test support of the configuration program's tests: a site with the VOB
// "vob1" (see verdane/vob_testing.h) and the ui in script mode, answers from
// a file and every box in the log.
#pragma once

#include "ConfigApp.h"
#include "ui/testing/ui_log.h"
#include "verdane/vob_testing.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace config_test {

class ScriptTest : public verdane::testing::VobTest {
protected:
    void SetUp() override {
        VobTest::SetUp();
        script_ = (site() / "answers.txt").string();
        log_ = (site() / "ui.log").string();
        setenv("TLVD_UI", "script", 1);
        setenv("TLVD_UI_SCRIPT", script_.c_str(), 1);
        setenv("TLVD_UI_LOG", log_.c_str(), 1);
        Answers("");
        AfxEnableControlContainer();
        theApp.m_recordType = u"defect";
    }

    // The answers, one a line, read again from the top.
    void Answers(const std::string& text) {
        std::filesystem::remove(script_ + ".pos");
        std::ofstream(script_, std::ios::trunc) << text;
    }

    // The log's lines of one kind, and the message boxes' texts.
    std::vector<ui::testing::LogEntry> Log(const char* kind) const {
        if (!std::filesystem::exists(log_)) return {};
        return ui::testing::read_log(log_, kind);
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const auto& e : Log("message")) out.push_back(e.at("text"));
        return out;
    }

    std::string script_, log_;
};

}  // namespace config_test
