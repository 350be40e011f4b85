// End-to-end fixture of the trigger programs: a site with both stand-ins and
// the integration module registered, the build tree as the installation, the
// VOB "vob1" configured with the integration's trigger types, a tracking
// database with the integration's record types, and `vd` run as a process
// with the ui in script mode (answers from a script, log in JSON lines).
#pragma once

#include "atl/comdef.h"
#include "cmdsyn.h"
#include "core/faultplan.h"
#include "module_entry.h"
#include "tracklow_testing.h"
#include "ui/testing/ui_log.h"
#include "verdane/automation_testing.h"
#include "vdstore/trigger_env.h"
#include "win/module.h"
#include "core/process.h"
#include "win/registry.h"
#include "core/utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace triggers_test {

namespace fs = std::filesystem;
using ui::testing::LogEntry;
using ui::testing::string_of;
using ui::testing::strings_of;

inline HRESULT register_module(const std::string& path) {
    return tlvd::testing::call_module_entry(path, "DllRegisterServer");
}
inline HRESULT unregister_module(const std::string& path) {
    return tlvd::testing::call_module_entry(path, "DllUnregisterServer");
}

struct Outcome {
    int rc = -1;
    std::string out;  // standard output and error
};

// How the configuration program sets up a VOB (first generation on both
// platforms).
struct Config {
    int checkin_policy = 1;  // 0 off, 1 on, 2 required
    bool checkout_policy = true;
    std::string record_type = "defect";
    std::string restrictions;  // " -brtype main" ...
};

// A dialog answer choosing the records (button "ok", "series" or "cancel").
inline std::string choose(const std::vector<std::string>& ids, const std::string& button = "ok") {
    std::string s = "{\"button\": \"" + button + "\", \"values\": {\"records\": [";
    for (size_t i = 0; i < ids.size(); ++i) s += (i ? ", \"" : "\"") + ids[i] + "\"";
    return s + "]}}";
}

class TriggerTest : public vdauto::testing::AutomationTest {
protected:
    void SetUp() override {
        AutomationTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(S_OK, tracklow::testing::call_module());
        ASSERT_NO_THROW(requests_ = tracklow::testing::make_database());
        ASSERT_EQ(S_OK, register_module(TLVDINT_MODULE));
        ASSERT_EQ(S_OK, register_module(COCI_RESOURCES_MODULE));
        ASSERT_EQ(S_OK, register_module(UNCO_RESOURCES_MODULE));
        script_ = site() / "answers.txt";
        log_ = site() / "ui.log";
    }

    // The commands the configuration program runs for the settings.
    void configure(const Config& c, const std::string& vob = "vob1") {
        const std::string R = c.restrictions;
        const std::string T = " -entitydef " + c.record_type;
        std::string q = c.checkin_policy == 2 ? " -required" : "";
        std::vector<std::string> cmds;
        cmds.push_back("mkhltype -replace -shared -c \"Tracklow Integration\" CrmRequest@" + vob);
        if (c.checkout_policy) {
            cmds.push_back("mktrtype -c \"Tracklow Integration\" -element -all -postop checkout -execwin \"tltrigger_coci.exe" +
                           T + "\" -execunix \"tlvd_trigger" + T + "\"" + R + " tl_co_trigger@" + vob);
            cmds.push_back(
                "mktrtype -c \"Tracklow Integration\" -element -all -preop uncheckout -execwin tltrigger_unco.exe "
                "-execunix tlvd_trigger" +
                R + " tl_unco_trigger@" + vob);
        }
        std::string win_ci = c.checkin_policy ? "-execwin \"tltrigger_coci.exe" + q + T + "\""
                                              : "-execwin \"cmd /c set NULL_V1_TRIGGER=-silent\"";
        std::string unix_ci = c.checkin_policy ? "-execunix \"tlvd_trigger" + q + T + "\""
                                               : "-execunix \"echo set NULL_V1_TRIGGER=-silent > /dev/null\"";
        cmds.push_back("mktrtype -c \"Tracklow Integration\" -element -all -preop checkin " + win_ci + " " + unix_ci + R +
                       " tl_ci_trigger@" + vob);
        cmds.push_back(
            "mktrtype -c \"Tracklow Integration\" -element -all -postop checkin -execwin \"cmd /c set "
            "NULL_V1_TRIGGER=-silent\" -execunix \"echo set NULL_V1_TRIGGER=-silent > /dev/null\"" +
            R + " tl_postci_trigger@" + vob);
        for (const auto& cmd : cmds) ASSERT_EQ(0, cmdsyn_exec(cmd.c_str(), nullptr)) << cmd;
    }

    // Script answers, one a line; the position starts again at the top.
    void answers(const std::vector<std::string>& lines) {
        fs::remove(fs::path(script_.string() + ".pos"));
        std::ofstream out(script_, std::ios::trunc);
        for (const auto& l : lines) out << l << "\n";
    }
    std::vector<std::pair<std::string, std::string>> ui_env() const {
        return {{"TLVD_UI", "script"}, {"TLVD_UI_SCRIPT", script_.string()}, {"TLVD_UI_LOG", log_.string()}};
    }

    Outcome start(const fs::path& program, const std::vector<std::string>& args,
            std::vector<std::pair<std::string, std::string>> env = {}, std::vector<std::string> unset = {}) const {
        core::ProcessOptions spec(program, args);
        spec.capture_output = true;
        spec.merge_error = true;
        spec.env = ui_env();
        for (auto& e : env) spec.env.push_back(e);
        spec.unset_env = std::move(unset);
        core::ProcessResult r = core::run_process(spec);
        EXPECT_TRUE(r.started) << program;
        return Outcome{r.exit_code, r.output};
    }
    Outcome vdx(const std::vector<std::string>& args, std::vector<std::pair<std::string, std::string>> env = {}) const {
        return start(tlvd::testing::build_dir() / "bin" / "vd", args, std::move(env));
    }
    static fs::path program(const std::string& name) { return tlvd::testing::build_dir() / "bin" / name; }

    // The ui log: every line, and the message boxes alone.
    std::vector<LogEntry> log(std::string_view kind) const { return ui::testing::read_log(log_, kind); }
    struct Box {
        std::string caption, text;
    };
    std::vector<Box> messages() const {
        std::vector<Box> out;
        for (const LogEntry& v : log("message")) out.push_back({string_of(v, "caption"), string_of(v, "text")});
        return out;
    }
    int dialogs() const { return static_cast<int>(log("dialog").size()); }
    void clear_log() { fs::remove(log_); }

    // The versions' request hyperlinks, as the VOB shows them.
    std::string describe(const std::string& pname) const { return vdx({"describe", pname}).out; }

    // The ids of the requests associated with the element's version, read
    // through the integration module (change-set side) and through the
    // version's hyperlinks.
    std::vector<std::string> associated(const std::string& xpname) {
        std::vector<std::string> out;
        _com_dispatch_t app = _com_dispatch_t::CreateObject(u"Verdane.Application");
        _variant_t version = app.Call(u"Version", {_variant_t(core::to_utf16(xpname))});
        _com_dispatch_t tl = _com_dispatch_t::CreateObject(u"Tracklow.Application2");
        _com_dispatch_t session(tl.Call(u"GetSession"));
        _variant_t oad = session.Get(u"OAdSession");
        _com_dispatch_t integration = _com_dispatch_t::CreateObject(u"TLVDIntegration.TLVDIntegration");
        _com_dispatch_t set(integration.Get(u"RequestSet", {version}));
        _variant_t list = set.Get(u"RequestList", {oad});
        if (list.vt & VT_ARRAY) {
            LONG lo = 0, hi = -1;
            SafeArrayGetLBound(list.parray, 1, &lo);
            SafeArrayGetUBound(list.parray, 1, &hi);
            for (LONG i = lo; i <= hi; ++i) {
                _variant_t item;
                SafeArrayGetElement(list.parray, &i, &item);
                _com_dispatch_t e(item);
                _bstr_t name = e.Call(u"GetDisplayName");
                out.push_back(core::to_utf8(static_cast<const OLECHAR*>(name)));
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // The request ids that the version's "CrmRequest" hyperlinks carry and
    // the versions named in each request's change set must agree.
    std::vector<std::string> change_set_names(const std::string& id) {
        auto db = tlstore::Database::open("tracker");
        auto s = db->admin_session();
        auto e = s->get_entity("defect", id);
        std::vector<std::string> out;
        std::string cs = e->field("vd_change_set").text;
        if (cs.empty()) return out;
        auto set = s->get_entity_by_dbid("vd_change_set", std::stoll(cs));
        for (const std::string& o : set->field("objects").list)
            out.push_back(s->get_entity_by_dbid("vd_vob_object", std::stoll(o))->field("name").text);
        return out;
    }

    // True when the request's change set lists a version of the element.
    bool lists(const std::string& id, const std::string& pname) {
        for (const std::string& n : change_set_names(id))
            if (n == pname || n.rfind(pname + "@@", 0) == 0) return true;
        return false;
    }
    // Both sides agree: a request is associated through the version's
    // hyperlinks exactly when its change set lists the version.
    void expect_agree(const std::string& pname) {
        std::vector<std::string> linked = associated(pname);
        for (const std::string& id : requests_) {
            bool hyperlinked = std::find(linked.begin(), linked.end(), id) != linked.end();
            EXPECT_EQ(hyperlinked, lists(id, pname)) << id << " " << pname;
        }
    }

    std::vector<std::string> requests_;
    fs::path script_, log_;
};

}  // namespace triggers_test
