// The trigger context: outside a trigger, with the context variables set,
// and in a program the trigger mechanism starts, which also finds the
// version the operation works on.
#include "support.h"

#include "core/faultplan.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

using namespace vdauto_test;

namespace {

// Exercises the trigger context in two ways. The first tests set or clear the environment
// variables in this process and read the properties directly. The later ones attach triggers to
// the test VOB and run vd, which leads to vdauto_probe being started; the probe appends what it
// read to the log, and records turns the log into one map per run, in the order of the operations.
// The variables and the log's name are process-wide state, so the fixtures remove them again after
// each test.
const char* const kContextVars[] = {VDSTORE_ENV_PN, VDSTORE_ENV_XPN, VDSTORE_ENV_VIEW_TAG, VDSTORE_ENV_OP_KIND};

// The variables belong to the process, so one inherited at the start or left by an earlier test
// could make the context look like a running trigger; hence the clearing before the base set-up
// and again before its tear-down.
class AutomationContext : public Automation {
protected:
    void SetUp() override {
        for (const char* n : kContextVars) unsetenv(n);
        vdauto::testing::AutomationTest::SetUp();
    }
    void TearDown() override {
        for (const char* n : kContextVars) unsetenv(n);
        vdauto::testing::AutomationTest::TearDown();
    }
};

// The probe's records: one map of key to value (or "!code description") per run.
std::vector<std::map<std::string, std::string>> records(const std::filesystem::path& log) {
    std::vector<std::map<std::string, std::string>> out;
    std::ifstream in(log);
    std::string line;
    std::map<std::string, std::string> r;
    while (std::getline(in, line)) {
        // A run counts once its end line is read. Lines left at the end of the file without one
        // are not returned, so a probe that broke off shows up as a missing record.
        if (line == "end") {
            out.push_back(std::move(r));
            r.clear();
            continue;
        }
        size_t at = line.find_first_of("=!");
        if (at == std::string::npos) continue;
        // A failure keeps its separator: viewtag=v1 gives v1, while viewtag!80070005 text gives
        // !80070005 text, so the tests can tell an error from a value.
        r[line.substr(0, at)] = line[at] == '!' ? line.substr(at) : line.substr(at + 1);
    }
    return out;
}

}  // namespace

TEST_F(AutomationContext, OutsideATriggerEveryPropertyFails) {
    _com_dispatch_t late = _com_dispatch_t::CreateObject(u"Verdane.TriggerContext");
    for (const char16_t* name : {u"Pathname", u"EXTENDEDPATHNAME", u"viewtag", u"ViewTag", u"opkind"}) {
        Caught e = caught([&] { late.Get(name); });
        EXPECT_EQ(VDAUTO_E_NOT_IN_TRIGGER, e.hr) << core::to_utf8(name);
        EXPECT_EQ(0u, e.description.find("This is not running within a Verdane trigger")) << e.description;
        EXPECT_EQ("Verdane.TriggerContext", e.source);
    }
    IVDTriggerContextPtr early;
    ASSERT_EQ(S_OK, early.CreateInstance(CLSID_TriggerContext));
    Caught e = caught([&] { early->GetViewTag(); });
    EXPECT_EQ(VDAUTO_E_NOT_IN_TRIGGER, e.hr);
    EXPECT_EQ("This is not running within a Verdane trigger: the trigger context has no ViewTag.", e.description);
    EXPECT_EQ(IID_IVDTriggerContext, e.guid);
}

TEST_F(AutomationContext, ReadsTheVariablesOfTheTriggerMechanism) {
    setenv(VDSTORE_ENV_PN, "/v/vob1/a.c", 1);
    setenv(VDSTORE_ENV_XPN, "/v/vob1/a.c@@/main/CHECKEDOUT", 1);
    setenv(VDSTORE_ENV_VIEW_TAG, "v1", 1);
    setenv(VDSTORE_ENV_OP_KIND, "checkout", 1);
    _com_dispatch_t late = _com_dispatch_t::CreateObject(u"Verdane.TriggerContext");
    EXPECT_EQ("/v/vob1/a.c", str(late.Get(u"Pathname")));
    EXPECT_EQ("/v/vob1/a.c@@/main/CHECKEDOUT", str(late.Get(u"ExtendedPathname")));
    EXPECT_EQ("v1", str(late.Get(u"viewtag")));
    EXPECT_EQ("v1", str(late.Get(u"ViewTag")));
    EXPECT_EQ("checkout", str(late.Get(u"OpKind")));
    IVDTriggerContextPtr early;
    ASSERT_EQ(S_OK, early.CreateInstance(u"Verdane.TriggerContext"));
    EXPECT_EQ("/v/vob1/a.c", str(early->GetPathname()));
    EXPECT_EQ("/v/vob1/a.c@@/main/CHECKEDOUT", str(early->GetExtendedPathname()));
    EXPECT_EQ("v1", str(early->GetViewTag()));
    EXPECT_EQ("checkout", str(early->GetOpKind()));
    // Read at every call: without the operation there is no trigger.
    unsetenv(VDSTORE_ENV_OP_KIND);
    // Pathname fails although its own variable is still set and the object has answered before, so
    // the operation kind decides whether there is a trigger, and nothing read earlier is reused.
    EXPECT_EQ(VDAUTO_E_NOT_IN_TRIGGER, caught([&] { early->GetPathname(); }).hr);
}

class AutomationTrigger : public AutomationContext {
protected:
    void SetUp() override {
        AutomationContext::SetUp();
        log_ = site() / "probe.log";
        setenv("VDAUTO_PROBE_LOG", log_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VDAUTO_PROBE_LOG");
        AutomationContext::TearDown();
    }
    void trigger(const std::string& name, bool pre, const std::string& op, const std::string& action) {
        vdstore::TriggerTypeDef def;
        def.name = name;
        def.pre = pre;
        def.ops = {op};
        def.actions = {{VDSTORE_ACTION_EXECWIN, action}};
        vob_->make_trigger_type(def, false);
    }
    std::filesystem::path log_;
};

TEST_F(AutomationTrigger, AProgramStartedByATriggerSeesItsContextAndVersion) {
    const std::string a = make_file("a.c");
    // Four operations give four records: checkout, checkin, checkout, uncheckout, since co fires
    // twice. The checkout trigger runs after its operation and the uncheckout one before, because
    // that is when the checked-out version exists.
    trigger("co", false, "checkout", "vdauto_probe.exe apply=REQ9");
    trigger("ci", true, "checkin", "vdauto_probe.exe");
    trigger("unco", true, "uncheckout", "vdauto_probe.exe");

    ASSERT_EQ(0, vd({"checkout", "-nc", a}));
    ASSERT_EQ(0, vd({"checkin", "-nc", a}));
    ASSERT_EQ(0, vd({"checkout", "-nc", a}));
    ASSERT_EQ(0, vd({"uncheckout", "-rm", a}));
    auto r = records(log_);
    ASSERT_EQ(4u, r.size());

    // After the checkout: the checked-out version, which takes a hyperlink.
    EXPECT_EQ("ok", r[0]["create"]);
    EXPECT_EQ(a, r[0]["Pathname"]);
    EXPECT_EQ(a + "@@/main/CHECKEDOUT", r[0]["ExtendedPathname"]);
    EXPECT_EQ("v1", r[0]["viewtag"]);
    EXPECT_EQ("checkout", r[0]["OpKind"]);
    EXPECT_EQ(a + "@@/main/CHECKEDOUT", r[0]["version"]);
    EXPECT_EQ("1", r[0]["checkedout"]);
    EXPECT_EQ("REQ9", r[0]["apply"]);
    EXPECT_EQ("1", r[0]["hyperlinks"]);
    // Before the checkin: still checked out, with the hyperlink.
    EXPECT_EQ("checkin", r[1]["OpKind"]);
    EXPECT_EQ(a + "@@/main/CHECKEDOUT", r[1]["version"]);
    EXPECT_EQ(r[0]["oid"], r[1]["oid"]);
    EXPECT_EQ("1", r[1]["hyperlinks"]);
    // After it, the checked-in version keeps identity and hyperlink.
    IVDApplicationPtr app;
    ASSERT_EQ(S_OK, app.CreateInstance(CLSID_Application));
    IVDVersionPtr in = app->GetVersion(_variant_t(a.c_str()));
    EXPECT_EQ(a + "@@/main/1", str(in->GetExtendedPath()));
    EXPECT_EQ(r[0]["oid"], str(in->GetOID()));
    EXPECT_EQ("REQ9", str(in->GetHyperlinks(_variant_t(u"CrmRequest"))->GetItem(1)->GetToText()));
    // Before a cancelled checkout the checked-out version exists; afterwards it is gone.
    EXPECT_EQ("uncheckout", r[3]["OpKind"]);
    EXPECT_EQ("1", r[3]["checkedout"]);
    // The second checkout made a new version. The first one's id now belongs to version 1, so the
    // lookup by identity below asks for the cancelled one.
    EXPECT_NE(r[0]["oid"], r[3]["oid"]);
    EXPECT_EQ(VDAUTO_E_NO_VERSION,
              caught([&] { app->GetVersion(string_array({vob_->family().text(), r[3]["oid"], "v1"})); }).hr);
}

TEST_F(AutomationTrigger, AFaultPlannedInTheSiteFiresInTheTriggerProgram) {
    const std::string a = make_file("a.c");
    trigger("co", false, "checkout", "vdauto_probe.exe");
    ASSERT_EQ(0, tlvd_fault_reset());
    ASSERT_EQ(0, tlvd_fault_set("verdane.TriggerContext.Pathname", E_ACCESSDENIED, 1));
    ASSERT_EQ(0, vd({"checkout", "-nc", a}));
    auto r = records(log_);
    ASSERT_EQ(1u, r.size());
    EXPECT_EQ("!80070005 Planned fault of verdane.TriggerContext.Pathname.", r[0]["Pathname"]);
    EXPECT_EQ("v1", r[0]["viewtag"]);
    EXPECT_EQ(1, tlvd_fault_fired("verdane.TriggerContext.Pathname"));
    EXPECT_EQ(1, tlvd_fault_calls("verdane.TriggerContext.OpKind"));
    tlvd_fault_off();
}
