// The VOB page against a real VOB: the command lines an apply runs (as a
// table of cases, recorded on their way to the command tool), the read-back
// of what it wrote, and the save prompt.
#include "VerdanePage.h"
#include "resource.h"
#include "script_fixture.h"
#include "vdstore/cmd.h"
#include "vdstore/metatype.h"
#include "core/faultplan.h"

#include <dlfcn.h>

#include <algorithm>
#include <fstream>

namespace {

std::vector<std::string>* recorded = nullptr;

}  // namespace

// Every command the page runs goes through here to the real library.
extern "C" int cmdsyn_exec(const char* command, stg_area_t area) {
    using Real = int (*)(const char*, stg_area_t);
    static Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "cmdsyn_exec"));
    if (recorded) recorded->push_back(command);
    return real(command, area);
}

namespace {

class Page : public CVerdanePage {
public:
    void Open() {
        ASSERT_TRUE(CreateFromTemplate(nullptr));
        OnInitDialog();
    }
    using CVerdanePage::OnVobListSelChange;
};

struct Settings {
    int co, ci, br, el;
    const char16_t* record_type;
    int win, unix;
    const char16_t* win_path;
    int win_dir;
    const char16_t* unix_path;
    int unix_dir;
    std::vector<const char16_t*> branches;  // checked when br is 1
};

class ConfigTest : public config_test::ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        Answers("ok\nok\nok\nok\nok\nok\nok\nok\nok\nok\n");
        vob_->make_type(VDSTORE_MT_BRANCH_TYPE, "rel", "", false, false);
        page_.Open();
        page_.m_vobTag = u"\\vob1";
        recorded = &commands_;
    }
    void TearDown() override { recorded = nullptr; }

    void Set(const Settings& s) {
        page_.LoadVobSettings();
        page_.m_checkoutPolicy = s.co;
        page_.m_checkinPolicy = s.ci;
        page_.m_branchRestriction = s.br;
        page_.m_elementRestriction = s.el;
        page_.m_recordType = s.record_type;
        page_.m_winTrigger = s.win;
        page_.m_unixTrigger = s.unix;
        page_.m_winPath = s.win_path;
        page_.m_winPathDir = s.win_dir;
        page_.m_unixPath = s.unix_path;
        page_.m_unixPathDir = s.unix_dir;
        page_.UpdateData(FALSE);
        for (int i = 0; i < page_.m_branchList.GetCount(); ++i) {
            CString name;
            page_.m_branchList.GetText(i, name);
            bool on = false;
            for (auto* b : s.branches) on = on || name == CString(b);
            page_.m_branchList.SetCheck(i, on);
        }
        page_.SetPageModified(TRUE);
    }

    std::vector<std::string> Apply(const Settings& s) {
        Set(s);
        commands_.clear();
        std::filesystem::remove(log_);
        page_.ApplyVobSettings();
        return commands_;
    }

    Page page_;
    std::vector<std::string> commands_;
};

const std::string kHead = "mktrtype -c \"Tracklow Integration\" -element -all ";
const std::vector<std::string> kTests = {"lstype trtype:tl_co_trigger@\\vob1", "lstype trtype:tl_unco_trigger@\\vob1",
                                         "lstype trtype:tl_ci_trigger@\\vob1", "lstype trtype:tl_postci_trigger@\\vob1"};

std::vector<std::string> with_tests(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), kTests.begin(), kTests.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

const std::string kHlMake = "mkhltype -shared -c \"Tracklow Integration\" CrmRequest@\\vob1";
const std::string kHlTest = "lstype hltype:CrmRequest@\\vob1";

TEST_F(ConfigTest, CommandLinesOfEachSetting) {
    struct Case {
        const char* name;
        Settings s;
        std::vector<std::string> commands;
        std::vector<std::string> messages;
    };
    const std::string win_noop = "-execwin \"cmd /c set NULL_V1_TRIGGER=-silent\"";
    const std::string unix_noop = "-execunix \"echo set NULL_V1_TRIGGER=-silent > /dev/null\"";
    const std::vector<Case> cases = {
        {"both never", {0, 0, 0, 0, u"", 1, 1, u"TLVD\\config.pl", 0, u"TLVD/config.pl", 0, {}},
         with_tests({"rmtype hltype:CrmRequest@\\vob1"}, {}), {}},
        {"required checkin, first generation",
         {0, 2, 0, 0, u"defect", 0, 0, u"TLVD\\config.pl", 0, u"TLVD/config.pl", 0, {}},
         with_tests({kHlTest, kHlMake},
                    {kHead + "-preop checkin -execwin \"tltrigger_coci.exe -required -entitydef defect\" -execunix "
                             "\"tlvd_trigger -required -entitydef defect\" tl_ci_trigger@\\vob1"}),
         {"The UNIX V1 Base Verdane/Tracklow Integration is no longer supported by Olvantis Halvern. Please migrate to "
          "the UNIX V2 integration at your earliest convenience."}},
        {"checkout only, first generation, branch types",
         {1, 0, 1, 0, u"defect", 0, 0, u"TLVD\\config.pl", 0, u"TLVD/config.pl", 0, {u"main", u"rel"}},
         with_tests({kHlTest, kHlMake},
                    {kHead + "-postop checkout -execwin \"tltrigger_coci.exe -entitydef defect\" -execunix "
                             "\"tlvd_trigger -entitydef defect\" -brtype main,rel tl_co_trigger@\\vob1",
                     kHead + "-preop uncheckout -execwin tltrigger_unco.exe -execunix tlvd_trigger -brtype main,rel "
                             "tl_unco_trigger@\\vob1"}),
         {"The UNIX V1 Base Verdane/Tracklow Integration is no longer supported by Olvantis Halvern. Please migrate to "
          "the UNIX V2 integration at your earliest convenience.",
          "Warning: V1 triggers shouldn't be used for checkout-only because\nthe Tracklow data will be incorrect "
          "without checkin triggers\n"}},
        {"checkout only, UNIX second generation",
         {1, 0, 0, 0, u"defect", 0, 1, u"TLVD\\config.pl", 0, u"TLVD/config.pl", 0, {}},
         with_tests({kHlTest, kHlMake},
                    {kHead + "-postop checkout -execwin \"tltrigger_coci.exe -entitydef defect\" -execunix "
                             "\"tlvd_launch TLVD/config.pl -entitydef defect\" tl_co_trigger@\\vob1",
                     kHead + "-preop uncheckout -execwin tltrigger_unco.exe -execunix \"tlvd_launch TLVD/config.pl\" "
                             "tl_unco_trigger@\\vob1",
                     kHead + "-preop checkin " + win_noop +
                         " -execunix \"tlvd_launch TLVD/config.pl -silent -entitydef defect\" tl_ci_trigger@\\vob1",
                     kHead + "-postop checkin " + win_noop +
                         " -execunix \"tlvd_launch TLVD/config.pl -postop\" tl_postci_trigger@\\vob1"}),
         {"Warning: V1 triggers shouldn't be used for checkout-only because\nthe Tracklow data will be incorrect "
          "without checkin triggers\n"}},
        {"Windows path directory",
         {1, 1, 0, 0, u"defect", 1, 1, u"\\\\srv\\share\\trig\\config.pl", 1, u"TLVD/config.pl", 0, {}},
         with_tests({kHlTest, kHlMake},
                    {kHead + "-postop checkout -execwin \"\\\\srv\\share\\trig\\tlvd_launch.bat config.pl -central "
                             "\\\\srv\\share\\trig -entitydef defect\" -execunix \"tlvd_launch TLVD/config.pl -entitydef "
                             "defect\" tl_co_trigger@\\vob1",
                     kHead + "-preop uncheckout -execwin \"\\\\srv\\share\\trig\\tlvd_launch.bat config.pl -central "
                             "\\\\srv\\share\\trig\" -execunix \"tlvd_launch TLVD/config.pl\" tl_unco_trigger@\\vob1",
                     kHead + "-preop checkin -execwin \"\\\\srv\\share\\trig\\tlvd_launch.bat config.pl -central "
                             "\\\\srv\\share\\trig -entitydef defect\" -execunix \"tlvd_launch TLVD/config.pl -entitydef "
                             "defect\" tl_ci_trigger@\\vob1",
                     kHead + "-postop checkin -execwin \"\\\\srv\\share\\trig\\tlvd_launch.bat config.pl -central "
                             "\\\\srv\\share\\trig -postop\" -execunix \"tlvd_launch TLVD/config.pl -postop\" "
                             "tl_postci_trigger@\\vob1"}),
         {}},
        {"path directory without UNC", {1, 1, 0, 0, u"defect", 1, 1, u"C:\\trig\\config.pl", 1, u"TLVD/config.pl", 0, {}},
         {}, {"Trigger scripts in Path directory require UNC path\n\nC:\\trig\\config.pl"}},
        {"UNIX path directory not absolute",
         {1, 1, 0, 0, u"defect", 1, 1, u"TLVD\\config.pl", 0, u"trig/config.pl", 1, {}},
         {}, {"Trigger scripts in Path directory require absolute path\n\ntrig/config.pl"}},
        {"selected branch types, none checked", {1, 1, 1, 0, u"defect", 1, 1, u"TLVD\\config.pl", 0, u"TLVD/config.pl", 0, {}},
         {}, {"You must select at least one branch"}},
        {"empty record type: nothing runs", {1, 1, 0, 0, u"", 1, 1, u"TLVD\\config.pl", 0, u"TLVD/config.pl", 0, {}},
         {}, {"You must specify a Tracklow record type."}},
        {"record type that is no identifier", {0, 1, 0, 0, u"def\"ect", 1, 1, u"TLVD\\config.pl", 0, u"TLVD/config.pl", 0, {}},
         {}, {"The Tracklow record type may hold only letters, digits and underscores and may not begin with a digit.\n\ndef\"ect"}},
        {"script path with a blank", {0, 1, 0, 0, u"defect", 1, 1, u"TLVD\\my config.pl", 0, u"TLVD/config.pl", 0, {}},
         {}, {"This value would change the trigger commands: it may not hold double quotes, blanks, commas or control "
              "characters.\n\nTLVD\\my config.pl"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page_.m_unixWarned = FALSE;
        std::vector<std::string> got = Apply(c.s);
        // After a first apply the types exist: the tests are followed by removals.
        std::vector<std::string> expected;
        for (const std::string& cmd : c.commands) {
            if (cmd == kHlMake && !commands_.empty() && commands_.size() > 1 && commands_[1].find("-replace") != std::string::npos)
                expected.push_back("mkhltype -replace -shared -c \"Tracklow Integration\" CrmRequest@\\vob1");
            else expected.push_back(cmd);
            if (cmd.rfind("lstype trtype:", 0) == 0) {
                std::string type = cmd.substr(14);
                auto it = std::find(got.begin(), got.end(), cmd);
                if (it != got.end() && it + 1 != got.end() && *(it + 1) == "rmtype -rmall trtype:" + type)
                    expected.push_back("rmtype -rmall trtype:" + type);
            }
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(page_.m_modified, c.commands.empty() ? TRUE : FALSE);
    }
}

TEST_F(ConfigTest, WhatAnApplyWroteReadsBack) {
    const std::vector<Settings> combos = {
        {1, 2, 1, 0, u"defect", 0, 0, u"TLVD\\config.pl", 0, u"TLVD/config.pl", 0, {u"rel"}},
        {0, 1, 0, 0, u"bug_report", 1, 1, u"TLVD\\x.pl", 0, u"/opt/tlvd/config.pl", 1, {}},
        {1, 1, 0, 0, u"defect", 1, 0, u"\\\\srv\\share\\trig\\config.pl", 1, u"TLVD/config.pl", 0, {}},
        {1, 0, 0, 0, u"defect", 1, 1, u"TLVD\\config.pl", 0, u"TLVD/config.pl", 0, {}},  // reads as checkin 0
    };
    for (const Settings& s : combos) {
        SCOPED_TRACE(std::string(CStringA(CString(s.record_type))));
        Apply(s);
        ASSERT_FALSE(page_.m_modified);
        theApp.m_recordType = u"other";
        page_.LoadVobSettings();
        EXPECT_EQ(page_.m_checkoutPolicy, s.co);
        EXPECT_EQ(page_.m_checkinPolicy, s.ci);
        EXPECT_EQ(page_.m_branchRestriction, s.br);
        EXPECT_EQ(page_.m_recordType, CString(s.record_type));
        EXPECT_EQ(page_.m_winTrigger, s.win);
        EXPECT_EQ(page_.m_unixTrigger, s.unix);
        if (s.win) EXPECT_EQ(page_.m_winPath, CString(s.win_path));
        if (s.unix) EXPECT_EQ(page_.m_unixPath, CString(s.unix_path));
        EXPECT_EQ(page_.m_winPathDir, s.win ? s.win_dir : 0);
        EXPECT_EQ(page_.m_unixPathDir, s.unix ? s.unix_dir : 0);
        if (s.br == 1) EXPECT_EQ(CVerdanePage::CountChecked(page_.m_branchList), 1);
    }
}

TEST_F(ConfigTest, OptionsInsideAWordDoNotChangeThePolicy) {
    ASSERT_EQ(0, vdstore::run_command({"mktrtype", "-element", "-all", "-preop", "checkin", "-execwin",
                                       "tlvd_launch.bat x-required.pl -central-dir -entitydef", "-execunix",
                                       "tlvd_trigger", "tl_ci_trigger@\\vob1"}));
    theApp.m_recordType = u"";
    page_.LoadVobSettings();
    EXPECT_EQ(page_.m_checkinPolicy, 1);
    EXPECT_EQ(page_.m_winPathDir, 0);
    EXPECT_EQ(page_.m_recordType, CString(u"defect"));  // nothing after -entitydef: text 103
}

}  // namespace

namespace {

TEST_F(ConfigTest, SavePromptWhenTheSelectionGoesToNone) {
    Answers("Cancel\nNo\n");
    ASSERT_EQ(page_.m_vobList.GetListCount(), 1);
    page_.m_vobTag.Empty();
    page_.m_vobList.SetListIndex(0);
    page_.OnVobListSelChange();
    EXPECT_EQ(page_.m_vobTag, CString(u"\\vob1"));
    page_.SetPageModified(TRUE);

    page_.m_vobList.SetListIndex(-1);
    page_.OnVobListSelChange();  // Cancel: the old VOB stays selected, the edits stay
    EXPECT_EQ(page_.m_vobList.GetListIndex(), 0);
    EXPECT_EQ(page_.m_vobTag, CString(u"\\vob1"));
    EXPECT_TRUE(page_.m_modified);

    page_.m_vobList.SetListIndex(-1);
    page_.OnVobListSelChange();  // No: the edits are dropped, no VOB
    EXPECT_TRUE(page_.m_vobTag.IsEmpty());
    EXPECT_FALSE(page_.m_modified);
    auto messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "The settings have changed for vob tag \\vob1.\nDo you want to save the new settings?");
}

}  // namespace

namespace {

// A command that makes a type and fails leaves the page modified, so the
// save prompt comes again; the other types are still made.
TEST_F(ConfigTest, AFailingMakeLeavesThePageModified) {
    const Settings s{1, 1, 0, 0, u"defect", 0, 1, u"TLVD\\config.pl", 0, u"TLVD/config.pl", 0, {}};
    struct Case {
        const char* fault;
        std::vector<std::string> messages;
    } cases[] = {
        {"verdane.cmd.mktrtype", {"Can't create checkout trigger!"}},
        {"verdane.cmd.mkhltype", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_EQ(tlvd_fault_reset(), 0);
        ASSERT_EQ(tlvd_fault_set(c.fault, 5, 1), 0);
        std::vector<std::string> got = Apply(s);
        EXPECT_EQ(tlvd_fault_fired(c.fault), 1);
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_TRUE(page_.m_modified);
        long made = std::count_if(got.begin(), got.end(), [](const std::string& l) { return l.rfind("mktrtype", 0) == 0; });
        EXPECT_EQ(made, 4);
        EXPECT_EQ(tlvd_fault_calls("verdane.cmd.mktrtype"), 4);
        // The next apply, without the fault, completes.
        Apply(s);
        EXPECT_FALSE(page_.m_modified);
    }
    tlvd_fault_off();
}

}  // namespace
