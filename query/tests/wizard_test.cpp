// The wizard on a site whose requests the trigger programs associated: each
// page driven in script mode as a user would, the search between two
// configurations checked against the associations the trigger programs
// recorded on the versions, and the export run against the tracking
// database.
#include "wizard_site.h"

#include "Search.h"
#include "SqlExport.h"
#include "core/tempdir.h"
#include "ws.h"

using namespace query_test;

namespace {

// Page 1 with the view typed; page 2 with vob1's root item added.
const std::string kView = step("next", "\"114\": \"v1\"");
const std::string kAddVob1 = step("107", "\"1041\": [\"vob1\"]");
// Pages 3 and 4 with a label each: the radio (Help leaves the page as it
// is), the list opened, the label chosen.
const std::vector<std::string> kBaseRel1 = {step("help", "\"1030\": true"), step("dropdown:1031"),
                                            step("next", "\"1031\": \"REL1\"")};
const std::vector<std::string> kFinalRel2 = {step("help", "\"1024\": true"), step("dropdown:1025"),
                                             step("next", "\"1025\": \"REL2\"")};

std::vector<std::string> steps(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class WizardTest : public WizardSite {
protected:
    void SetUp() override {
        WizardSite::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(build_history());
    }

    // What the trigger programs recorded on the versions: each id of each
    // version's request hyperlinks, counted.
    std::map<std::string, long> associations(const std::vector<std::string>& versions) {
        std::map<std::string, long> out;
        for (const std::string& v : versions)
            for (const std::string& id : associated(v)) ++out[id];
        return out;
    }
    static std::map<std::string, long> counts(const std::map<std::string, Found>& found) {
        std::map<std::string, long> out;
        for (auto& [id, f] : found) out[id] = f.occurrences;
        return out;
    }
};

TEST_F(WizardTest, LabelToLabelFindsTheRequestsOfTheVersionsBetween) {
    std::vector<std::string> order;
    auto found = run(steps({{kView, kAddVob1, step("next")}, kBaseRel1, kFinalRel2, {step("cancel")}}), &order);
    // a.c gained \main\2 and \main\3, b.c \main\2 between REL1 and REL2; the
    // branch rel and b.c's \main\3 lie outside.
    EXPECT_EQ(counts(found), associations({a_ + "@@/main/2", a_ + "@@/main/3", b_ + "@@/main/2"}));
    const std::map<std::string, Found> expected = {{"DEF0003", {"defect", 2, 2}},
                                                   {"DEF0004", {"defect", 1, 1}},
                                                   {"DEF0001", {"defect", 1, 2}},
                                                   {"def0001", {"defect", 1, 1}}};
    EXPECT_EQ(expected, found);
    for (auto& [id, f] : found) EXPECT_TRUE(lists(id, a_) || lists(id, b_)) << id;
    EXPECT_TRUE(message_texts().empty());
}

TEST_F(WizardTest, BranchFromVersionZeroToLatest) {
    // a.c alone (no whole VOB), the branch typed on page 3 without opening
    // the list, picked from the opened list on page 4.
    auto found = run({kView, step("help", "\"1041\": [\"vob1\"]"), step("107", "\"1041\": [\"vob1\\\\a.c\"]"),
                      step("next"), step("next", "\"1033\": \"rel\""), step("dropdown:1027"),
                      step("next", "\"1027\": \"REL\""), step("cancel")});
    EXPECT_EQ(counts(found), associations({a_ + "@@/main/rel/1"}));
    EXPECT_EQ((std::map<std::string, Found>{{"DEF0005", {"defect", 1, 1}}}), found);
    EXPECT_TRUE(message_texts().empty());
}

TEST_F(WizardTest, RunFromPageTwoSearchesFromVersionZeroToTheLatestOfMain) {
    // The directory src: its elements from \main\0 to \main\LATEST.
    auto found = run({kView, step("help", "\"1041\": [\"vob1\"]"), step("107", "\"1041\": [\"vob1\\\\src\"]"),
                      step("finish"), step("cancel")});
    EXPECT_EQ(counts(found), associations({b_ + "@@/main/1", b_ + "@@/main/2", b_ + "@@/main/3"}));
    EXPECT_EQ(4u, found.size());
}

TEST_F(WizardTest, WholeVobFlagAndVersionSelectedByView) {
    // Add All: both VOBs' root items, so the whole VOB of each; the final
    // configuration is what the view selects, from REL2 on.
    std::unique_ptr<CWizPropSheet> sheet;
    auto found = run({kView, step("108"), step("next"), step("help", "\"1030\": true"), step("next", "\"1031\": \"REL2\""),
                      step("help", "\"1013\": true"), step("dropdown:1012"), step("next", "\"1012\": \"V1\""),
                      step("cancel")},
                     nullptr, &sheet);
    EXPECT_EQ((std::map<std::string, Found>{{"DEF0006", {"defect", 1, 1}}}), found);
    EXPECT_EQ(u"v1", sheet->m_page4.m_strView);  // the list's own text
    // Add All lists the root items, each entry its own VOB tag.
    EXPECT_EQ((std::vector<std::string>{"\\vob2", "\\vob1"}), rows("Select Elements", "1008"));

    // Two VOBs, the second with both trigger types: REL1 to REL2.
    found = run(steps({{kView, step("108"), step("next")}, kBaseRel1, kFinalRel2, {step("cancel")}}));
    auto expected = associations({a_ + "@@/main/2", a_ + "@@/main/3", b_ + "@@/main/2", c_ + "@@/main/1"});
    EXPECT_EQ(counts(found), expected);
    EXPECT_EQ(1, expected["DEF0002"]);  // c.c's checkin in vob2
    EXPECT_EQ(2, found["DEF0002"].change_set);
    EXPECT_TRUE(message_texts().empty());
}

TEST_F(WizardTest, ASearchThatCannotRunIsReportedPerElement) {
    // A base label the VOBs lack: each element's search fails with a
    // message naming it, and the search goes on.
    auto found = run({kView, step("108"), step("next"), step("help", "\"1034\": true"),
                      step("finish", "\"1035\": \"NOSUCH\""), "OK", "OK", step("cancel")});
    EXPECT_TRUE(found.empty());
    std::vector<std::string> shown = message_texts();
    ASSERT_EQ(2u, shown.size());
    EXPECT_EQ(0u, shown[0].find("Can't search the versions of \\vob2.\n")) << shown[0];
    EXPECT_EQ(0u, shown[1].find("Can't search the versions of \\vob1.\n")) << shown[1];
}

TEST_F(WizardTest, AViewWithoutRootRunsNoSearch) {
    // "Version selected by view" with a tag typed (list never opened) that
    // no view has.
    auto found = run({kView, kAddVob1, step("next"), step("next"), step("help", "\"1013\": true"),
                      step("next", "\"1012\": \"nosuchview\""), "OK", step("cancel")});
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(std::vector<std::string>{"Can't find the root directory of view nosuchview."}, message_texts());
}

// Next and Run on pages 3 and 4 make the same checks.
TEST_F(WizardTest, ConfigurationChecks) {
    struct Case {
        std::vector<std::string> page;  // the steps on the page, the last pressing the button
        std::string message;
    } cases[] = {
        {{step("help", "\"1030\": true"), step("dropdown:1031"), step("next", "\"1031\": \"NOLABEL\"")},
         "Label type doesn't exist.\nPlease specify a valid label type."},
        {{step("help", "\"1030\": true"), step("finish")}, "Please specify a label type."},
        {{step("dropdown:1033"), step("finish", "\"1033\": \"nobranch\"")},
         "Branch type doesn't exist.\nPlease specify a valid branch type."},
        {{step("next", "\"1033\": \"\"")}, "Please specify a branch type."},
        {{step("help", "\"1034\": true"), step("finish")}, "Please specify a version selector string."},
    };
    for (const Case& c : cases) {
        clear_log();
        std::vector<std::string> s = {kView, kAddVob1, step("next")};
        s.insert(s.end(), c.page.begin(), c.page.end());
        s.insert(s.end(), {"OK", step("cancel")});
        std::unique_ptr<CWizPropSheet> sheet;
        auto found = run(s, nullptr, &sheet);
        EXPECT_EQ(std::vector<std::string>{c.message}, message_texts()) << c.message;
        EXPECT_TRUE(found.empty()) << c.message;  // no search ran
    }
    // Page 4's view: typed without the list, empty; from the list, unknown.
    for (const auto& [page4, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{step("help", "\"1013\": true"), step("finish")}, "Please specify a view tag"},
             {{step("help", "\"1013\": true"), step("dropdown:1012"), step("next", "\"1012\": \"nov\"")},
              "View doesn't exist.\nPlease specify a valid view tag."}}) {
        clear_log();
        std::vector<std::string> s = {kView, kAddVob1, step("next"), step("next")};
        s.insert(s.end(), page4.begin(), page4.end());
        s.insert(s.end(), {"OK", step("cancel")});
        auto found = run(s);
        EXPECT_EQ(std::vector<std::string>{message}, message_texts());
        EXPECT_TRUE(found.empty());
    }
    // A label typed in another case after the list was opened is the
    // list's label.
    clear_log();
    std::unique_ptr<CWizPropSheet> sheet;
    auto found = run(steps({{kView, kAddVob1, step("next"), step("help", "\"1030\": true"), step("dropdown:1031"),
                             step("next", "\"1031\": \"rel1\"")},
                            kFinalRel2,
                            {step("cancel")}}),
                     nullptr, &sheet);
    EXPECT_EQ(u"REL1", sheet->m_page3.m_strLabel);
    EXPECT_EQ(4u, found.size());
}

TEST_F(WizardTest, ViewPageDefaultsAndCase) {
    vdstore::View::create("V2-build");
    vdstore::View::create("alpha");
    // Without the default list: no selection, Next refuses until a view is typed.
    auto sheet = make_sheet();
    answers({step("next"), "OK", step("next", "\"114\": \"V1\""), step("cancel")});
    sheet->DoModal();
    EXPECT_EQ(std::vector<std::string>{"The view you selected is not on the view list.  Please check the view name."},
              message_texts());
    EXPECT_EQ(u"v1", sheet->m_page1.m_strDynamicView);  // the list's own text
    EXPECT_EQ(sheet->GetActivePage(), nullptr);

    // Parameter 20 "v2,v1": the first entry beginning with "v2" in any case.
    ASSERT_EQ(ERROR_SUCCESS, win::reg_set_string(HKEY_LOCAL_MACHINE, u"Software\\Norva\\Verdane\\CurrentVersion",
                                                 u"DefaultViewList", u"v2,v1"));
    std::vector<CString> defaults;
    GetDefaultViewList(defaults);
    EXPECT_EQ((std::vector<CString>{u"v2", u"v1"}), defaults);
    sheet = make_sheet();
    answers({step("cancel")});
    sheet->DoModal();
    EXPECT_EQ(u"V2-build", sheet->m_page1.m_strDynamicView);
}

TEST_F(WizardTest, ElementPageListAndLazyTree) {
    std::ofstream(in_view("vob1", "notes.txt")) << "view-private\n";
    auto sheet = make_sheet();
    answers({kView,
             // vob1 twice: one entry, its path its VOB tag.
             step("107", "\"1041\": [\"vob1\"]"), step("107"),
             step("107", "\"1041\": [\"vob1\\\\a.c\"]"), step("107", "\"1041\": [\"vob2\"]"),
             // the two adjacent top entries removed
             step("109", "\"1008\": [\"\\\\vob2\", \"\\\\vob1\\\\a.c\"]"), step("cancel")});
    sheet->DoModal();
    EXPECT_EQ(std::vector<std::string>{"\\vob1"}, rows("Select Elements", "1008"));
    // The tree listed vob1's elements only, not the view-private file.
    std::string tree;
    for (const LogEntry& e : log("dialog"))
        if (string_of(e, "title").find("Select Elements") != std::string::npos) tree = e.at("fields").dump();
    EXPECT_NE(tree.find("vob1\\\\a.c"), std::string::npos) << tree;
    EXPECT_NE(tree.find("+ src"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("notes.txt"), std::string::npos) << tree;
}

TEST_F(WizardTest, ResultsExportAndClose) {
    const std::vector<std::string> odd = {"it's 1", "two words", "D\xc3\xa9" "faut-\xc3\xbc"};
    for (const std::string& id : odd) add_request(id, "Odd " + id);
    std::vector<std::string> chosen = odd;
    chosen.push_back("DEF0002");
    change(b_, chosen);
    clear_log();
    const std::string file = (site() / "found.sql").string();
    std::vector<std::string> order;
    std::unique_ptr<CWizPropSheet> sheet;
    // From REL2 to the view's selection over src; the export; help; Back.
    auto found = run({kView, step("help", "\"1041\": [\"vob1\"]"), step("107", "\"1041\": [\"vob1\\\\src\"]"),
                      step("next"), step("help", "\"1030\": true"), step("next", "\"1031\": \"REL2\""),
                      step("help", "\"1013\": true"), step("next", "\"1012\": \"v1\""), step("1038"),
                      step("ok", "\"path\": \"" + file + "\""), step("help"), step("back"), step("cancel")},
                     &order, &sheet);
    EXPECT_EQ(5u, found.size());
    // Rows in ascending order of the ids; the file tests them as found.
    std::string rows;
    for (const LogEntry& e : log("dialog"))
        if (string_of(e, "title").find("Results") != std::string::npos) rows = e.at("fields").dump();
    EXPECT_LT(rows.find("\"DEF0002\""), rows.find("\"DEF0006\"")) << rows;
    EXPECT_LT(rows.find("\"DEF0006\""), rows.find("\"it's 1\"")) << rows;
    EXPECT_NE(rows.find("Request DEF0006"), std::string::npos) << rows;  // the headline
    std::ifstream in(file, std::ios::binary);
    const std::string sql((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string tests;
    for (const std::string& id : order) {
        std::string literal;
        for (char ch : id) literal += ch == '\'' ? std::string("''") : std::string(1, ch);
        tests += (tests.empty() ? "" : " or ") + std::string("T1.id = '") + literal + "'";
    }
    EXPECT_EQ("select T1.dbid,T1.id from defect T1 where (" + tests + ")", sql);
    core::ProcessOptions o(SQLITE3_TOOL, {(tlstore::databases_dir() / "tracker.tldb").string(), sql});
    o.capture_output = true;
    o.merge_error = true;
    const core::ProcessResult r = core::run_process(o);
    ASSERT_EQ(0, r.exit_code) << r.output;
    std::set<std::string> selected;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) selected.insert(line.substr(line.find('|') + 1));
    EXPECT_EQ(keys(found), selected);
    // Help on the results page, then Back to page 4.
    std::ifstream help(core::private_folder("vdbase") / "help.log");
    std::string last, line;
    while (std::getline(help, line)) last = line;
    EXPECT_EQ("1 vdint_tl/results.htm", last);
    EXPECT_NE(log("dialog").back().at("title").get<std::string>().find("Final Configuration"), std::string::npos);

    // Close deletes the records and empties the list.
    run({kView, kAddVob1, step("finish"), step("finish")}, nullptr, &sheet);
    EXPECT_TRUE(sheet->m_records.IsEmpty());
    EXPECT_EQ(log("sheet").back().at("result"), "finish");
}

// The record type of a VOB from the actions of its trigger types, each
// configuration in a VOB of its own.
class RecordTypeTest : public verdane::testing::VobTest {
protected:
    void SetUp() override {
        VobTest::SetUp();
        InitVobStorage();
    }
    void TearDown() override { FreeVobStorage(); }
};

TEST_F(RecordTypeTest, FromTheCheckinTriggerElseTheCheckoutTrigger) {
    const std::string kHead = "mktrtype -nc -element -all ";
    struct Case {
        std::string co_win, ci_win;  // "": no such trigger type
        const char* type;
    } cases[] = {
        {"tltrigger_coci.exe -entitydef enhancement", "tltrigger_coci.exe -required -entitydef story", "story"},
        {"tltrigger_coci.exe -entitydef enhancement", "", "enhancement"},
        // A checkout-only setup: the checkin action is the no-op.
        {"tltrigger_coci.exe -entitydef enhancement", "cmd /c set NULL_V1_TRIGGER=-silent", "enhancement"},
        {"", "tltrigger_coci.exe -entitydef", "defect"},
        {"tltrigger_coci.exe -entitydef", "cmd /c set NULL_V1_TRIGGER=-silent", "defect"},
        {"", "tltrigger_coci.exe -entitydef story -required", "story -required"},
        {"", "", "defect"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string vob = "rt" + std::to_string(++n);
        vdstore::Vob::create(vob);
        if (!c.co_win.empty()) {
            ASSERT_EQ(0, cmdsyn_exec((kHead + "-postop checkout -execwin \"" + c.co_win +
                                      "\" -execunix \"tlvd_trigger\" tl_co_trigger@" + vob).c_str(), nullptr));
        }
        if (!c.ci_win.empty()) {
            ASSERT_EQ(0, cmdsyn_exec((kHead + "-preop checkin -execwin \"" + c.ci_win +
                                      "\" -execunix \"tlvd_trigger\" tl_ci_trigger@" + vob).c_str(), nullptr));
        }
        EXPECT_EQ(wide(c.type), GetRecordTypeForVob(wide("\\" + vob + "\\a.c"))) << vob;
    }
    // A path in no VOB: the default.
    EXPECT_EQ(u"defect", GetRecordTypeForVob(u"\\novob\\a.c"));
}

}  // namespace

namespace {

TEST_F(WizardTest, RecordTypesThatDifferWarnAtEachChange) {
    // vob2's checkin trigger now names another record type.
    ASSERT_EQ(0, cmdsyn_exec("mktrtype -replace -nc -element -all -preop checkin -execwin \"tltrigger_coci.exe "
                             "-entitydef enhancement\" -execunix \"tlvd_trigger -entitydef enhancement\" "
                             "tl_ci_trigger@vob2",
                             nullptr));
    std::vector<std::string> order;
    auto found = run(steps({{kView, step("108"), step("next")}, kBaseRel1, kFinalRel2, {"OK", step("cancel")}}), &order);
    // Add All lists vob2 first: its records take its type, vob1's "defect".
    EXPECT_EQ(std::vector<std::string>{"Warning! Multiple record types are not supported at this time.\n"
                                       "Results are unpredictable."},
              message_texts());
    EXPECT_EQ("enhancement", found["DEF0002"].type);
    EXPECT_EQ("defect", found["DEF0003"].type);
}

// The program itself: the area's failure is reported and the wizard runs;
// a cancel on page 1 ends it with the session never opened.
TEST_F(WizardTest, ProgramRunsTheWizardOnce) {
    ASSERT_EQ(0, tlvd_fault_set("verdane.stg.create_area", 1, 1));
    answers({"OK", step("help"), step("cancel")});
    Outcome r = start(program("tlquery"), {});
    EXPECT_EQ(0, r.rc) << r.out;
    EXPECT_EQ(std::vector<std::string>{"Can't allocate storage area for Verdane operations."}, message_texts());
    std::vector<LogEntry> sheets = log("sheet");
    ASSERT_EQ(1u, sheets.size());
    EXPECT_EQ("cancel", string_of(sheets[0], "result"));
    EXPECT_EQ(1, tlvd_fault_calls("verdane.stg.create_area"));
    EXPECT_EQ(0, tlvd_fault_calls("tracklow.store.open"));  // no session was opened
    std::ifstream help(core::private_folder("vdbase") / "help.log");
    std::string line;
    std::getline(help, line);
    EXPECT_EQ("1 vdint_tl/select_view.htm", line);
    // The application's help: the finder, any other command the VOB topic.
    theApp.WinHelp(0, HELP_FINDER);
    theApp.WinHelp(0, HELP_CONTEXT);
    std::getline(help, line);
    EXPECT_EQ("11 -", line);
    std::getline(help, line);
    EXPECT_EQ("3 vdint_tl/config_vobs.htm", line);
}

}  // namespace

namespace {

TEST_F(WizardTest, SnapshotViewAndItsLoadScopes) {
    const fs::path root = site() / "snap";
    vdstore::View::create("snap1", root, "", "", true);
    ws_handle_t ws = nullptr;
    ASSERT_EQ(0, ws_get_handle(root.string().c_str(), 0, &ws));
    const char* scopes[] = {"vob1/src", "vob1/a.c"};
    ASSERT_EQ(0, ws_load_scopes(ws, scopes, 2));
    ws_free_handle(&ws);
    std::vector<CString> entries;
    GetSnapshotViews(entries);
    ASSERT_EQ(1u, entries.size());
    const std::string entry = narrow(entries[0]);
    EXPECT_EQ(root.string() + " (snap1)", entry);
    // The snapshot radio, the entry, Next; the tree of the scopes.
    answers({step("help", "\"1008\": true"), step("next", "\"116\": \"" + entry + "\""), step("cancel")});
    auto sheet = make_sheet();
    sheet->DoModal();
    EXPECT_TRUE(message_texts().empty());
    std::string tree;
    for (const LogEntry& e : log("dialog"))
        if (string_of(e, "title").find("Select Elements") != std::string::npos) tree = e.at("fields").dump();
    // The directory scope is a folder, the file scope a file.
    EXPECT_NE(tree.find("\"+ vob1/src\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("\"  vob1/a.c\""), std::string::npos) << tree;
    // A text without "(" is the root as it stands, trailing blanks removed.
    sheet = make_sheet();
    answers({step("help", "\"1008\": true"), step("next", "\"116\": \"" + root.string() + "   \""), "OK",
             step("cancel")});
    sheet->DoModal();
    EXPECT_EQ(wide(root.string()), sheet->m_page1.GetViewRoot());
    EXPECT_EQ(std::vector<std::string>{"The view you selected is not on the view list.  Please check the view name."},
              message_texts());  // the typed text is no entry
}

}  // namespace
