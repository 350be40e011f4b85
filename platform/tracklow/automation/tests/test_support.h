// Shared pieces of the automation tests: a registered module and database in
// a fresh site, the ui host in script mode with its own script and log, and
// late-bound helpers.
#pragma once

#include "atl/comdef.h"
#include "tracklow.h"
#include "tracklow_testing.h"
#include "ui/testing/ui_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace tlauto_test {

using Late = _com_dispatch_t;

inline std::u16string u(const char* s) { return core::to_utf16(s); }
inline std::string str(const _bstr_t& b) { return core::to_utf8(b.wstr()); }
inline std::string str(const _variant_t& v) { return str(static_cast<_bstr_t>(v)); }

// The strings of a list value: none for VT_EMPTY; fails the test for any
// shape but a 1-D array of variants holding strings.
inline std::vector<std::string> strings(const VARIANT& v) {
    std::vector<std::string> out;
    if (v.vt == VT_EMPTY) return out;
    EXPECT_EQ(VT_ARRAY | VT_VARIANT, v.vt);
    if (v.vt != (VT_ARRAY | VT_VARIANT)) return out;
    EXPECT_EQ(1u, SafeArrayGetDim(v.parray));
    LONG lo = -1, hi = -1;
    SafeArrayGetLBound(v.parray, 1, &lo);
    SafeArrayGetUBound(v.parray, 1, &hi);
    EXPECT_EQ(0, lo);
    for (LONG i = lo; i <= hi; ++i) {
        _variant_t e;
        SafeArrayGetElement(v.parray, &i, e.GetAddress());
        EXPECT_EQ(VT_BSTR, e.vt);
        out.push_back(str(e));
    }
    return out;
}

// A variant holding a 1-D array of variants with these strings.
inline _variant_t string_array(const std::vector<std::string>& items) {
    _variant_t v;
    SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(items.size()));
    for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i) {
        _variant_t e(items[static_cast<size_t>(i)].c_str());
        SafeArrayPutElement(sa, &i, &e);
    }
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = sa;
    return v;
}

// The description of the thread's error info (empty without one).
inline std::string error_text() {
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return {};
    BSTR d = nullptr;
    info->GetDescription(&d);
    std::string s = core::to_utf8(d);
    SysFreeString(d);
    info->Release();
    return s;
}

// Runs a late-bound call that must fail; answers the error.
template <class F>
_com_error late_error(F&& f) {
    try {
        f();
    } catch (const _com_error& e) {
        return e;
    }
    ADD_FAILURE() << "the call succeeded";
    return _com_error(S_OK);
}

class AutomationTest : public tracklow::testing::TrackerTest {
protected:
    void SetUp() override {
        TrackerTest::SetUp();
        script_ = (site() / "answers.txt").string();
        log_ = (site() / "ui.log").string();
        setenv("TLVD_UI", "script", 1);
        setenv("TLVD_UI_SCRIPT", script_.c_str(), 1);
        setenv("TLVD_UI_LOG", log_.c_str(), 1);
    }

    void write_script(const std::string& text) { std::ofstream(script_, std::ios::trunc) << text; }

    std::string log_text() const {
        std::string text;
        for (const std::string& l : ui::testing::read_log_lines(log_)) text += l + "\n";
        return text;
    }
    std::vector<ui::testing::LogEntry> log_entries() const { return ui::testing::read_log(log_); }
    std::vector<ui::testing::LogEntry> log_entries(std::string_view kind) const { return ui::testing::read_log(log_, kind); }

    // The application, late bound, logged on as the operating-system user.
    Late late_session() {
        Late app = Late::CreateObject(u"Tracklow.Application2");
        Late session(app.Call(u"GetSession"));
        return Late(session.Get(u"OAdSession"));
    }
    IOAdSessionPtr early_session() {
        IApplication2Ptr app;
        EXPECT_EQ(S_OK, app.CreateInstance(CLSID_Application2));
        return app->GetSession_()->GetOAdSession();
    }

    std::string script_, log_;
};

}  // namespace tlauto_test
