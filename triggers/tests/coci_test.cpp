// tltrigger_coci started by `vd checkout` and `vd checkin`: the dialog's
// answer becomes the version's associations on both sides, cancels and
// required associations stop the checkin, and every message is the
// program's own text.
#include "support.h"

#include <map>
#include <numeric>
#include <set>
#include <thread>

using namespace triggers_test;

namespace {

// Caption of the boxes for wrong parameters, a missing trigger context and a failed association.
// The other boxes checked here carry the program's name, "tltrigger_coci".
const std::string kCaption = "Verdane-Tracklow Integration";
const std::string kCancelCheckin =
    "You have pressed the Cancel button or Tracklow has abnormally terminated, checkin will not proceed.";
// Compared letter for letter with the box, so the spelling here has to follow the program's text.
// It also appears after a failed association, not just after an empty choice.
const std::string kRequired =
    "You have not entered any associations. Your Verdane Administrator has set a checkin policy that requires "
    "assocating versions with change requests. Checkin will not proceed.";
// The blank at the end belongs to the text, since the whole string is compared.
const std::string kUsage = "Incorrect parameters.\r\n\r\nUsage: [-required] -entitydef <Entity Definition Name> ";

// Adds nothing to the fixture; it gives these tests a suite name of their own and CociExitTest a
// base.
class CociTest : public TriggerTest {};

TEST_F(CociTest, CheckoutAndCheckinRecordTheChosenRequestsOnBothSides) {
    configure({});
    std::string f = make_file("a.c");
    // One answer for each dialog, in order: the first set is chosen at checkout, the second at
    // checkin. DEF0002 is in both, so the checkin has one request to drop, one to keep and one to
    // add.
    answers({choose({"DEF0001", "DEF0002"}), choose({"DEF0002", "DEF0003"})});
    ASSERT_EQ(0, vdx({"checkout", "-nc", f}).rc);
    EXPECT_EQ((std::vector<std::string>{"DEF0001", "DEF0002"}), associated(f));
    expect_agree(f);

    ASSERT_EQ(0, vdx({"checkin", "-nc", f}).rc);
    expect_agree(f);
    // DEF0002 was chosen again and kept, DEF0001 removed, DEF0003 added.
    EXPECT_EQ((std::vector<std::string>{"DEF0002", "DEF0003"}), associated(f));
    // The version's side of the links, read from its description; the change sets below are the
    // requests' side.
    std::string d = describe(f);
    EXPECT_EQ(std::string::npos, d.find("DEF0001")) << d;
    EXPECT_NE(std::string::npos, d.find("DEF0002")) << d;
    EXPECT_NE(std::string::npos, d.find("DEF0003")) << d;
    EXPECT_TRUE(change_set_names("DEF0001").empty());
    // Each change set names the version by the extended name the checkin
    // gave it: added (DEF0003) or renamed from the checkout's name (DEF0002).
    EXPECT_EQ(std::vector<std::string>{f + "@@/main/CHECKEDOUT"}, change_set_names("DEF0003"));
    EXPECT_EQ(std::vector<std::string>{f + "@@/main/CHECKEDOUT"}, change_set_names("DEF0002"));
    EXPECT_TRUE(messages().empty());

    // What the program set on the dialog: help, record type, title, queries
    // built on the record type, the earlier association at checkin.
    std::vector<LogEntry> props;
    // Keeps the property events in log order, checkout before checkin, which the index given to
    // value_of relies on.
    for (LogEntry& v : log("tracklow_dialog"))
        if (string_of(v, "event") == "property") props.push_back(std::move(v));
    // The nth value set for the property; null when there is none.
    auto value_of = [&](const std::string& name, int nth) -> LogEntry {
        // seen grows only on entries whose name matches, because && stops before seen++ otherwise.
        // So Title 0 is the checkout's title and Title 1 the checkin's.
        int seen = 0;
        for (const LogEntry& v : props)
            if (string_of(v, "property") == name && seen++ == nth) return v.value("value", LogEntry());
        // A null value makes the type assertions below fail cleanly instead of reading an entry
        // that is not there.
        return nullptr;
    };
    ASSERT_TRUE(value_of("HelpRoot", 0).is_string());
    EXPECT_EQ(tlvd::testing::build_dir().string(), value_of("HelpRoot", 0));
    EXPECT_EQ("vd_tl_int\\associate_version.htm", value_of("HtmlHelp", 0));
    EXPECT_EQ("defect", value_of("EntityDefName", 0));
    EXPECT_EQ("Checkout " + f, value_of("Title", 0));
    EXPECT_EQ("Checkin " + f, value_of("Title", 1));
    ASSERT_TRUE(value_of("QueryDef", 0).is_object());
    std::vector<std::string> fields = strings_of(value_of("QueryDef", 0).at("fields"));
    // The four fields in order; the tracker may refuse a field it lacks,
    // which does not stop the dialog.
    const std::vector<std::string> four = {"id", "headline", "assign_to.login_name", "owner.login_name"};
    // id and headline must be there; the two login names are optional.
    ASSERT_LE(2u, fields.size());
    EXPECT_EQ("id", fields[0]);
    EXPECT_EQ("headline", fields[1]);
    // Walks four once, moving forward to each field found. With id, headline and owner.login_name,
    // at goes 0, 1, 3 and the test passes. An unknown field, or one out of order, drives at to 4
    // and fails.
    size_t at = 0;
    for (const std::string& x : fields) {
        while (at < four.size() && four[at] != x) ++at;
        EXPECT_LT(at, four.size()) << x;
    }
    ASSERT_TRUE(value_of("AssociatedDefectArray", 0).is_array());
    // Two entries, as many as the requests chosen at checkout. The names array runs parallel to
    // it, with a record type for each request.
    ASSERT_EQ(2u, value_of("AssociatedDefectArray", 0).size());
    EXPECT_EQ("defect", strings_of(value_of("AssociatedEntDefNames", 0)).at(1));
}

// The operation's result and the trigger's status are separate fields because they can differ: a
// cancel at checkout gives status 3 although the checkout succeeds.
struct ExitCase {
    const char* name;
    // In the cases below, 2 makes a request compulsory at checkin and 1 does not.
    int policy;        // checkin policy
    const char* op;    // "checkout" or "checkin"
    std::string dialog;
    int vd_ok;         // 1 when the operation goes ahead
    std::vector<std::string> boxes;  // message texts, in order
    int trigger_rc;    // the trigger program's exit status, as `vd` reports it
};

// Adds the parameter to the same fixture, so that the cases below run as separate tests with their
// own setup.
class CociExitTest : public CociTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(CociExitTest, ExitCodeAndMessages) {
    const ExitCase& c = GetParam();
    configure({c.policy});
    std::string f = make_file("a.c");
    // A checkin needs a checked-out element. This checkout chooses nothing, and its log is cleared
    // so that the messages counted below come from the tested operation.
    if (std::string(c.op) == "checkin") {
        answers({choose({})});
        ASSERT_EQ(0, vdx({"checkout", "-nc", f}).rc);
        clear_log();
    }
    // The script is the dialog's answer followed by an OK for each expected box. For
    // CancelAtCheckin that makes two answers, for CancelAtCheckout one.
    std::vector<std::string> a = {c.dialog};
    for (size_t i = 0; i < c.boxes.size(); ++i) a.push_back("OK");
    answers(a);
    Outcome r = vdx({c.op, "-nc", f});
    EXPECT_EQ(c.vd_ok == 1, r.rc == 0) << r.out;
    // `vd` names a failing trigger's status; a trigger that succeeds goes
    // unmentioned.
    if (c.trigger_rc == 0)
        EXPECT_EQ(std::string::npos, r.out.find("exit code")) << r.out;
    else
        EXPECT_NE(std::string::npos, r.out.find("exit code " + std::to_string(c.trigger_rc))) << r.out;
    std::vector<Box> m = messages();
    // Has to stop the test on a mismatch, since the loop indexes c.boxes by the size of m.
    ASSERT_EQ(c.boxes.size(), m.size());
    for (size_t i = 0; i < m.size(); ++i) {
        EXPECT_EQ(c.boxes[i], m[i].text);
        EXPECT_EQ("tltrigger_coci", m[i].caption);
    }
    // Holds for all the cases: they cancel or choose nothing, so no association may remain,
    // whether or not the operation went ahead.
    EXPECT_TRUE(associated(f).empty());
}

// The name of a case becomes part of its test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, CociExitTest,
    ::testing::Values(
        // Cancel at checkout: 3, silent (the checkout itself is done already).
        ExitCase{"CancelAtCheckout", 1, "checkout", choose({}, "cancel"), 1, {}, 3},
        // Cancel at checkin: text 101 and 4, the checkin refused.
        ExitCase{"CancelAtCheckin", 1, "checkin", choose({}, "cancel"), 0, {kCancelCheckin}, 4},
        // Nothing chosen under -required: text 102 and 1.
        ExitCase{"RequiredNothingChosen", 2, "checkin", choose({}), 0, {kRequired}, 1},
        ExitCase{"NotRequiredNothingChosen", 1, "checkin", choose({}), 1, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CociTest, RestrictionsKeepTheTriggersToTheirTypes) {
    ASSERT_EQ(0, vd({"mkeltype", "-nc", "text@vob1"}));
    // Limits the triggers to elements of type text, which the command above has just created in
    // the vob.
    configure({1, true, "defect", " -eltype text"});
    std::string f = make_file("a.c");  // a "file" element: no trigger runs
    ASSERT_EQ(0, vdx({"checkout", "-nc", f}).rc);
    ASSERT_EQ(0, vdx({"checkin", "-nc", f}).rc);
    // No answers were scripted for this element, and the count of 0 shows that neither operation
    // opened a dialog.
    EXPECT_EQ(0, dialogs());
    std::string t = path("t.txt");
    std::ofstream(t) << "text\n";
    // Made with an explicit type, unlike the element from make_file, so that the restriction
    // matches.
    ASSERT_EQ(0, vd({"mkelem", "-nc", "-eltype", "text", t}));
    answers({choose({"DEF0001"}), choose({"DEF0001"})});
    ASSERT_EQ(0, vdx({"checkout", "-nc", t}).rc);
    ASSERT_EQ(0, vdx({"checkin", "-nc", t}).rc);
    // One dialog for the checkout and one for the checkin, all of them from the text element.
    EXPECT_EQ(2, dialogs());
    EXPECT_EQ(std::vector<std::string>{"DEF0001"}, associated(t));
    expect_agree(t);
}

TEST_F(CociTest, RequiredCheckinWithARequestGoesAhead) {
    // Policy 2 requires a request at checkin. The first answer below is empty, which shows that
    // the checkout is not held to that rule.
    configure({2});
    std::string f = make_file("a.c");
    answers({choose({}), choose({"DEF0003"})});
    ASSERT_EQ(0, vdx({"checkout", "-nc", f}).rc);
    ASSERT_EQ(0, vdx({"checkin", "-nc", f}).rc);
    EXPECT_EQ(std::vector<std::string>{"DEF0003"}, associated(f));
    // Before the checkin the extended path names the checked-out version.
    EXPECT_EQ((std::vector<std::string>{f + "@@/main/CHECKEDOUT"}), change_set_names("DEF0003"));
}

// The command line, run directly in a checkin context of the element (the
// trigger context comes from the environment as the mechanism sets it).
struct ArgsCase {
    // Each string is passed as one argument, and an argument may itself hold several words.
    std::vector<std::string> args;
    int rc;
};

TEST_F(CociTest, CommandLineWords) {
    configure({0});
    std::string f = make_file("a.c");
    ASSERT_EQ(0, vdx({"checkout", "-nc", f}).rc);
    // A checkin of the checked-out version, described by its path, extended path, view and
    // operation. It stays the same for all cases, so the words alone decide the result.
    std::vector<std::pair<std::string, std::string>> ctx = {{"VERDANE_PN", f},
                                                            {"VERDANE_XPN", f + "@@/main/CHECKEDOUT"},
                                                            {"VERDANE_VIEW_TAG", "v1"},
                                                            {"VERDANE_OP_KIND", "checkin"}};
    // Status 2 means the words were refused, 1 that they were accepted but a required request was
    // missing, and 0 that they were accepted and nothing was required. The options may come in
    // either order, but -Required with a capital is refused, and so is a word left over at the
    // end.
    const std::vector<ArgsCase> cases = {
        {{}, 2},
        {{"-required"}, 2},
        {{"-entitydef"}, 2},
        {{"-required", "-entitydef"}, 2},
        {{"-silent", "-entitydef", "defect"}, 2},
        {{"-Required", "-entitydef", "defect"}, 2},
        {{"-required", "-entitydef", "defect", "x"}, 2},
        {{"-entitydef", "defect", "-required"}, 1},           // accepted; required, nothing chosen
        {{"-required", "-entitydef", "defect"}, 1},
        {{"-entitydef\t\tdefect  -required"}, 1},             // tabs and blanks between words
        {{"-entitydef", "defect"}, 0},
    };
    for (const ArgsCase& c : cases) {
        // Brackets show where each argument begins and ends in a failure message, which a plain
        // join would hide for the case with tabs.
        std::string joined;
        for (const auto& a : c.args) joined += "[" + a + "]";
        clear_log();
        // The same script serves all cases. A refused command line opens no dialog and shows one
        // box, so answers may be left over.
        answers({choose({}), "OK", "OK"});
        Outcome r = start(program("tltrigger_coci"), c.args, ctx);
        EXPECT_EQ(c.rc, r.rc) << joined;
        std::vector<Box> m = messages();
        if (c.rc == 2) {
            // Stops here when there is no box, because m[0] is read next.
            ASSERT_EQ(1u, m.size()) << joined;
            EXPECT_EQ(kUsage, m[0].text) << joined;
            EXPECT_EQ(kCaption, m[0].caption);
            EXPECT_EQ(0, dialogs()) << joined;
        } else {
            EXPECT_EQ(1, dialogs()) << joined;
            // Status 1 comes with exactly one box, status 0 with none.
            EXPECT_EQ(c.rc == 1 ? 1u : 0u, m.size()) << joined;
        }
    }
}

TEST_F(CociTest, OutsideATriggerTheContextIsMissing) {
    answers({"OK"});
    // The context list is empty, and the four variables a trigger would set are named in the last
    // argument.
    Outcome r = start(program("tltrigger_coci"), {"-entitydef", "defect"}, {},
                {"VERDANE_PN", "VERDANE_XPN", "VERDANE_VIEW_TAG", "VERDANE_OP_KIND"});
    EXPECT_EQ(2, r.rc);
    std::vector<Box> m = messages();
    ASSERT_EQ(1u, m.size());
    // A position of 0 means that the message starts with this text; what follows the blank line is
    // not compared.
    EXPECT_EQ(0u, m[0].text.find("This program can only be run from within a Verdane trigger.\r\n\r\n")) << m[0].text;
    EXPECT_EQ(kCaption, m[0].caption);
}

TEST_F(CociTest, AFailedAssociationIsReportedAndRefusesTheCheckin) {
    configure({});
    std::string f = make_file("a.c");
    answers({choose({}), choose({"DEF0001", "DEF0002"}), "OK", "OK"});
    ASSERT_EQ(0, vdx({"checkout", "-nc", f}).rc);
    // Set after the checkout and for one hit, so the first link made at checkin fails with E_FAIL
    // and the next goes through. That is why DEF0001 is reported and DEF0002 is associated.
    ASSERT_EQ(0, tlvd_fault_set("verdane.HyperlinkType.Apply", static_cast<int>(E_FAIL), 1));
    EXPECT_NE(0, vdx({"checkin", "-nc", f}).rc);
    // Proves that the planned failure was reached, so that the refusal above is not due to
    // something else. The fault is then switched off before the remaining calls.
    EXPECT_EQ(1, tlvd_fault_fired("verdane.HyperlinkType.Apply"));
    tlvd_fault_off();
    std::vector<Box> m = messages();
    ASSERT_EQ(2u, m.size());
    EXPECT_EQ(0u, m[0].text.find("An error occurred associating the request DEF0001.\r\n\r\n")) << m[0].text;
    EXPECT_EQ(kCaption, m[0].caption);
    // After the failed request the program ends with the message for a missing association,
    // although DEF0002 was linked.
    EXPECT_EQ(kRequired, m[1].text);
    EXPECT_EQ("tltrigger_coci", m[1].caption);
    // The other request was associated all the same; the element stays
    // checked out.
    EXPECT_EQ(std::vector<std::string>{"DEF0002"}, associated(f));
    expect_agree(f);
    EXPECT_NE(std::string::npos, describe(f).find("CHECKEDOUT")) << describe(f);
}

TEST_F(CociTest, AMissingProductHomeStopsBeforeTheDialog) {
    configure({0});
    std::string f = make_file("a.c");
    // Done while the product home is still intact, because the cases below need a version that is
    // checked out.
    ASSERT_EQ(0, vdx({"checkout", "-nc", f}).rc);
    const std::u16string key = core::to_utf16(VDSTORE_REG_KEY);
    const std::string home = tlvd::testing::build_dir().string();
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    // Three ways to spoil one registry value: delete it, store the correct path under the type
    // REG_EXPAND_SZ, or store the word ERROR. The functions hold references to key and home and
    // run later in the loop, so both must stay alive until then.
    const std::vector<Case> cases = {
        {"absent",
         [&] {
             HKEY h = nullptr;
             // A failed ASSERT leaves just this function, which must return void for that; the
             // loop body carries on after it.
             ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &h));
             ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueW(h, u"ProductHome"));
             RegCloseKey(h);
         }},
        {"another type", [&] { win::reg_set_string(HKEY_LOCAL_MACHINE, key, u"ProductHome", core::to_utf16(home), REG_EXPAND_SZ); }},
        {"the text ERROR", [&] { win::reg_set_string(HKEY_LOCAL_MACHINE, key, u"ProductHome", u"ERROR"); }},
    };
    std::vector<std::pair<std::string, std::string>> ctx = {{"VERDANE_PN", f},
                                                            {"VERDANE_XPN", f + "@@/main/CHECKEDOUT"},
                                                            {"VERDANE_VIEW_TAG", "v1"},
                                                            {"VERDANE_OP_KIND", "checkin"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_log();
        c.arrange();
        // One OK for the one box expected. No dialog answer is scripted, since the program has to
        // stop before it.
        answers({"OK"});
        EXPECT_EQ(2, start(program("tltrigger_coci"), {"-entitydef", "defect"}, ctx).rc);
        std::vector<Box> m = messages();
        ASSERT_EQ(1u, m.size());
        EXPECT_EQ("Check that Verdane has been installed correctly. If you are unable to resolve this problem, call "
                  "Halvern Support",
                  m[0].text);
        EXPECT_EQ("tltrigger_coci", m[0].caption);
        EXPECT_EQ(0, dialogs());
        // Sets the installation up again, so that the next case starts from a good value and
        // spoils it in its own way.
        vdauto::testing::install_build_tree();
    }
}

TEST_F(CociTest, ThePublicQueryIsOfferedWhenTheWorkspaceHasIt) {
    configure({});
    {
        auto db = tlstore::Database::open("tracker");
        auto s = db->admin_session();
        // The stored query has the single field id, while the program's own query has at least id
        // and headline. The field list therefore tells which of the two reached the dialog.
        auto q = s->build_query("defect");
        q->build_field("id");
        s->store_query("Public Queries/VD Integration", *q);
    }
    std::string f = make_file("a.c");
    answers({choose({"DEF0002"})});
    ASSERT_EQ(0, vdx({"checkout", "-nc", f}).rc);
    // Counts QueryDef and AssociateQueryDef together. The total must be 2, so that the field
    // comparison cannot pass merely because no such property was logged.
    int seen = 0;
    for (const LogEntry& v : log("tracklow_dialog"))
        if (string_of(v, "event") == "property" &&
            (string_of(v, "property") == "QueryDef" || string_of(v, "property") == "AssociateQueryDef")) {
            ++seen;
            EXPECT_EQ(std::vector<std::string>{"id"}, strings_of(v.at("value").at("fields")));
        }
    EXPECT_EQ(2, seen);
    EXPECT_EQ(std::vector<std::string>{"DEF0002"}, associated(f));
}

TEST_F(CociTest, TheOperationKindIsComparedWhateverItsCase) {
    configure({0});
    std::string f = make_file("a.c");
    ASSERT_EQ(0, vdx({"checkout", "-nc", f}).rc);
    struct Case {
        const char* kind;
        std::string button;
        int rc;
        // Empty for the cancelled cases, which skip the change set check at the end of the loop.
        std::string recorded;  // the version's name in the change set
    };
    // Status 3 is a cancelled checkout and 4 a cancelled checkin, so the status shows which kind
    // was recognised. The accepted cases show it by the name recorded: the plain path for a
    // checkout, the extended path for a checkin.
    const std::vector<Case> cases = {
        {"CHECKOUT", "cancel", 3, ""},
        {"checkout", "cancel", 3, ""},
        {"Checkin", "cancel", 4, ""},
        {"CHECKOUT", "ok", 0, f},
        {"checkin", "ok", 0, f + "@@/main/CHECKEDOUT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.button);
        // Answers for two runs. The first run chooses nothing, which clears what an earlier case
        // left; the second is the one under test. The final OK is for the box that a cancelled
        // checkin shows.
        answers({choose({}), choose(c.button == "ok" ? std::vector<std::string>{"DEF0001"} : std::vector<std::string>{}, c.button), "OK"});
        // No association to start with.
        start(program("tltrigger_coci"), {"-entitydef", "defect"},
              {{"VERDANE_PN", f}, {"VERDANE_XPN", f + "@@/main/CHECKEDOUT"}, {"VERDANE_VIEW_TAG", "v1"}, {"VERDANE_OP_KIND", "checkin"}});
        // The context differs from the first run's in the operation kind alone.
        EXPECT_EQ(c.rc, start(program("tltrigger_coci"), {"-entitydef", "defect"},
                              {{"VERDANE_PN", f}, {"VERDANE_XPN", f + "@@/main/CHECKEDOUT"}, {"VERDANE_VIEW_TAG", "v1"},
                               {"VERDANE_OP_KIND", c.kind}})
                            .rc);
        if (!c.recorded.empty()) EXPECT_EQ(std::vector<std::string>{c.recorded}, change_set_names("DEF0001"));
    }
}

// Eight processes check in versions of their own elements for one request at
// the same time: no checkin is refused, and the request's change set lists
// every version once, under the name the checkin gave it.
TEST_F(CociTest, ConcurrentCheckinsIntoOneRequestAreNeverRefused) {
    // 8 workers with 25 checkins each make 200 versions, all recorded for the one request DEF0001.
    constexpr int kWorkers = 8, kCheckins = 25;
    Config config;
    // With no policy for the checkout, each script needs answers for the checkin only.
    config.checkout_policy = false;
    configure(config);
    std::vector<std::string> files;
    for (int w = 0; w < kWorkers; ++w) files.push_back(make_file("c" + std::to_string(w) + ".c"));
    struct Worker {
        int refused = 0;
        std::string failures;
        std::vector<LogEntry> boxes;
    };
    // Sized before the threads start and not resized afterwards. Each thread writes to its own
    // element, so no lock is needed.
    std::vector<Worker> workers(kWorkers);
    std::vector<std::thread> threads;
    for (int w = 0; w < kWorkers; ++w)
        threads.emplace_back([&, w] {
            // Script and log carry the worker's number, so that no process takes another's
            // answers. The thread holds w by value because the loop goes on changing its own.
            const fs::path script = site() / ("answers" + std::to_string(w) + ".txt");
            const fs::path log = site() / ("ui" + std::to_string(w) + ".log");
            auto run = [&](const char* op) {
                core::ProcessOptions spec(tlvd::testing::build_dir() / "bin" / "vd", {op, "-nc", files[w]});
                spec.capture_output = true;
                // The settings go to the child process alone. Changing this process's environment
                // would be shared by all the threads.
                spec.env = {{"TLVD_UI", "script"}, {"TLVD_UI_SCRIPT", script.string()}, {"TLVD_UI_LOG", log.string()}};
                return core::run_process(spec);
            };
            // A refused checkin leaves the element checked out, so the next round must not check
            // it out again.
            bool checkedOut = false;
            for (int i = 0; i < kCheckins; ++i) {
                if (!checkedOut) checkedOut = run("checkout").exit_code == 0;
                // Clears the .pos file beside the script, so that the new script is read from its
                // first answer.
                fs::remove(fs::path(script.string() + ".pos"));
                // The two OK lines stand ready for message boxes, so that a failing checkin can
                // show its text and end. The boxes are reported after the run.
                std::ofstream(script, std::ios::trunc) << choose({"DEF0001"}) << "\nOK\nOK\n";
                core::ProcessResult r = run("checkin");
                if (r.exit_code == 0) {
                    checkedOut = false;
                } else {
                    // A refusal is counted and not tried again, so the worker ends with fewer than
                    // 25 versions.
                    ++workers[w].refused;
                    workers[w].failures += r.output;
                }
            }
            workers[w].boxes = ui::testing::read_log(log, "message");
        });
    // workers and the database are read below, which is sound only once all threads have finished.
    for (std::thread& t : threads) t.join();

    _com_dispatch_t app = _com_dispatch_t::CreateObject(u"Verdane.Application");
    // Builds "family|oid" for a version, the same form as the ids made from the database below, so
    // that the two sides can be compared. An error is recorded as a failure and answers an empty
    // text, which equals no listed id because those contain the bar.
    auto identity = [&](const std::string& xpn) -> std::string {
        try {
            _com_dispatch_t v(app.Call(u"Version", {_variant_t(core::to_utf16(xpn))}));
            return std::string(_bstr_t(v.Get(u"FamilyUUID"))) + "|" + std::string(_bstr_t(v.Get(u"OID")));
        } catch (const _com_error& e) {
            ADD_FAILURE() << xpn << ": " << e.Description().str();
            return {};
        }
    };
    auto db = tlstore::Database::open("tracker");
    auto s = db->admin_session();
    // The field holds the change set's database id as text. It is empty when the request has none,
    // and stoll would throw on that, hence the test below.
    const std::string cs = s->get_entity("defect", "DEF0001")->field("vd_change_set").text;
    // A multiset keeps repeats, so a version recorded twice has a count of 2. The map keeps one
    // name for each id.
    std::multiset<std::string> listed;
    std::map<std::string, std::string> names;
    tlstore::NameList objects;
    if (!cs.empty()) objects = s->get_entity_by_dbid("vd_change_set", std::stoll(cs))->field("objects").list;
    for (const std::string& o : objects) {
        auto v = s->get_entity_by_dbid("vd_vob_object", std::stoll(o));
        const std::string id = v->field("vob_family_uuid").text + "|" + v->field("object_oid").text;
        listed.insert(id);
        names[id] = v->field("name").text;
    }
    // Together with the count of 1 for each version below, a total of 200 leaves no room for a
    // lost, doubled or foreign entry.
    EXPECT_EQ(size_t(kWorkers * kCheckins), listed.size());
    for (int w = 0; w < kWorkers; ++w) {
        SCOPED_TRACE(files[w]);
        EXPECT_EQ(0, workers[w].refused) << workers[w].failures;
        EXPECT_TRUE(workers[w].boxes.empty()) << (workers[w].boxes.empty() ? "" : string_of(workers[w].boxes[0], "text"));
        // The numbers on the main branch start at 1 for the first checkin, so 25 checkins give 1
        // to 25.
        for (int k = 1; k <= kCheckins; ++k) {
            const std::string id = identity(files[w] + "@@/main/" + std::to_string(k));
            EXPECT_EQ(1u, listed.count(id)) << k;
            // For a missing id, names[id] yields an empty text, so this line fails with a message
            // instead of throwing.
            EXPECT_EQ(files[w] + "@@/main/CHECKEDOUT", names[id]) << k;
        }
    }
    // Puts the sum of all workers' refusals into the test report, whether it is 0 or not.
    RecordProperty("refused", std::accumulate(workers.begin(), workers.end(), 0,
                                              [](int n, const Worker& w) { return n + w.refused; }));
}

}  // namespace
