// Sheets, pages, templates, dialog data exchange and message maps in script
// mode and under Qt's offscreen platform; wizard mode; CString and CObList.
#include "afxcoll.h"
#include "afxdlgs.h"
#include "afxext.h"
#include "afxpriv.h"
#include "mfc/testing.h"
#include "win/module.h"
#include "ui/gui.h"
#include "ui/testing/screenshot.h"
#include "ui/testing/ui_test.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class TestApp : public CWinApp {
public:
    // The CWinApp constructor registers the object as the application, so it has to exist before
    // AfxWinMain runs; hence the object at namespace scope.
    TestApp() : CWinApp(u"mfctest") {}
} app;

// The page of template 200, recording what its handlers saw.
class TestPage : public CPropertyPage {
public:
    TestPage() : CPropertyPage(200) {}
    // Index of the chosen radio button counted from 1001, so 1002 gives 1; -1 means that none is
    // chosen.
    int policy = -1;
    int use_path = 0;
    CString name;
    CString password;
    CCheckListBox types;
    CComboBox combo;
    // Handlers append here in the order they run, which lets a test compare the whole sequence.
    std::vector<std::string> events;
    int apply_refusals = 0;  // OnApply answers FALSE this many times

    // Runs in both directions. The two list controls are bound first, and the radio exchange names
    // only 1001, the first button of its group.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, 1020, types);
        DDX_Control(dx, 1021, combo);
        DDX_Radio(dx, 1001, policy);
        DDX_Check(dx, 1004, use_path);
        DDX_Text(dx, 1010, name);
        DDX_Text(dx, 1011, password);
    }
    BOOL OnInitDialog() override {
        // Has to come first: its data exchange attaches types and combo, which are filled next.
        CPropertyPage::OnInitDialog();
        types.AddString(u"main");
        types.AddString(u"rel");
        combo.AddString(u"Zeta");
        combo.AddString(u"alpha");
        combo.AddString(u"Beta");
        // Brings the edit into line with the initial state: policy is -1, so 1010 starts disabled.
        Update();
        return TRUE;
    }
    // The call is recorded before any refusal, so refused attempts count as well. Returning FALSE
    // keeps the sheet open.
    BOOL OnApply() override {
        events.push_back("apply");
        if (apply_refusals > 0) {
            --apply_refusals;
            return FALSE;
        }
        return CPropertyPage::OnApply();
    }
    // Reads the controls into the members, sets the edit's state from them and writes the members
    // back. Reading must come first, or policy would be the old choice and the write-back would
    // undo the user's input.
    void Update() {
        UpdateData(TRUE);
        // The first radio button (0) and no choice (-1) both disable the edit; 1002 and 1003
        // enable it.
        GetDlgItem(1010)->EnableWindow(policy > 0);
        UpdateData(FALSE);
    }
    void OnPolicy() {
        events.push_back("policy");
        Update();
        // Marks the page as changed, which is what makes Apply available.
        SetModified(TRUE);
    }
    void OnPath() { events.push_back("path"); }
    void OnNameChange() { events.push_back("change"); }
    void OnNameLeave() { events.push_back("leave"); }
    void OnChecked() { events.push_back("checked"); }
    // Writes to the control, not to the member, so name gets "x-3" only at a later exchange.
    // Setting the text also fires the change handler, which adds "change" after "restore".
    void OnRestore() {
        events.push_back("restore");
        CString t;
        t.Format(u"%s-%d", u"x", 3);
        SetDlgItemText(1010, t);
    }
    void OnDestroy() { events.push_back("destroy"); }
    DECLARE_MESSAGE_MAP()
};

// The three radio buttons share one handler, which learns the choice from the data exchange in
// Update and not from the sender.
BEGIN_MESSAGE_MAP(TestPage, CPropertyPage)
    ON_BN_CLICKED(1001, OnPolicy)
    ON_BN_CLICKED(1002, OnPolicy)
    ON_BN_CLICKED(1003, OnPolicy)
    ON_BN_CLICKED(1004, OnPath)
    ON_EN_CHANGE(1010, OnNameChange)
    ON_EN_KILLFOCUS(1010, OnNameLeave)
    ON_CLBN_CHKCHANGE(1020, OnChecked)
    ON_BN_CLICKED(1030, OnRestore)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

class MfcTest : public ui::testing::UiTest {};

// The program's entry names the application after the program and gives it
// the program's module handle (the resource library is looked up beside it).
TEST_F(MfcTest, TheEntryGivesTheApplicationItsNameAndInstance) {
    // Clearing both members first ensures that the values checked below were set by AfxWinMain and
    // not left from the constructor.
    app.m_pszAppName = nullptr;
    app.m_hInstance = nullptr;
    char name[] = "mfc_sheet_test";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(AfxWinMain(1, argv), 0);
    EXPECT_EQ(CString(app.m_pszAppName), CString(u"mfc_sheet_test"));
    EXPECT_EQ(app.m_hInstance, GetModuleHandleW(nullptr));
    EXPECT_NE(AfxGetInstanceHandle(), nullptr);
}

TEST_F(MfcTest, ScriptAnswersActOnThePageAsTheUserWould) {
    // The edit is disabled until a policy is chosen: its value comes in the
    // next answer.
    write_script(R"({"values": {"1002": true, "1004": true, "1020": ["rel"], "1021": "beta"}, "button": "help"})"
            "\n"
            R"({"values": {"1010": "defect"}, "button": "1030"})"
            "\n"
            R"({"values": {"1011": "secret"}, "button": "ok"})"
            "\n");
    CPropertySheet sheet(100u);
    TestPage page;
    sheet.AddPage(&page);
    EXPECT_EQ(sheet.DoModal(), IDOK);

    // 1002 is the second button of the group that starts at 1001, hence index 1.
    EXPECT_EQ(page.policy, 1);
    EXPECT_EQ(page.use_path, 1);
    EXPECT_EQ(page.name, CString(u"x-3"));  // the push button ran after the values
    EXPECT_EQ(page.password, CString(u"secret"));
    // The edit was enabled by the radio's handler before its value came.
    std::vector<std::string> expected = {"policy", "path", "checked", "change", "leave", "restore", "change", "apply",
                                         "destroy"};
    // The first answer yields policy, path and checked; the combo box has no handler. The second
    // yields change and leave for the typed text, then restore and its own change. OK adds apply,
    // and closing adds destroy.
    EXPECT_EQ(page.events, expected);

    auto lines = log_entries();
    // Three steps, one for each answer, and a last entry with the sheet's result.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].at("kind"), "dialog");
    EXPECT_EQ(lines[0].at("title"), "Test Sheet - First Page");
    const auto& fields = lines[0].at("fields");
    // Fields are looked up by control id. Those without an id are skipped, since at() would throw
    // on them.
    std::map<std::string, nlohmann::json> by_id;
    for (const auto& f : fields)
        if (f.contains("id")) by_id[f.at("id")] = f;
    EXPECT_EQ(by_id.at("1001").at("kind"), "radio");
    // A radio group is named after its first button.
    EXPECT_EQ(by_id.at("1001").at("group"), "1001");
    EXPECT_EQ(by_id.at("1010").at("enabled"), false);  // policy none at first
    EXPECT_EQ(by_id.at("1011").at("secret"), true);
    // The secret field is logged with a flag in place of its text.
    EXPECT_FALSE(by_id.at("1011").contains("text"));
    EXPECT_EQ(by_id.at("1020").at("multiple"), true);
    // Sorted, case-insensitive.
    std::vector<std::string> buttons;
    for (const auto& b : lines[0].at("buttons")) buttons.push_back(b.at("id"));
    EXPECT_EQ(buttons, (std::vector<std::string>{"ok", "cancel", "help", "1030"}));  // no Apply yet, 1031 hidden
    std::vector<std::string> second;
    for (const auto& b : lines[1].at("buttons")) second.push_back(b.at("id"));
    // Apply has joined the buttons because choosing 1002 in the first answer ran OnPolicy.
    EXPECT_EQ(second, (std::vector<std::string>{"ok", "cancel", "apply", "help", "1030"}));
    EXPECT_EQ(lines[2].at("answer").at("values").contains("1011"), false);  // the password is never logged
    EXPECT_EQ(lines[3].at("kind"), "sheet");
    EXPECT_EQ(lines[3].at("result"), "ok");
}

TEST_F(MfcTest, ComboBoxesSortAndSearchWithoutCase) {
    write_script("cancel\n");
    CPropertySheet sheet(u"Combo");
    TestPage page;
    sheet.AddPage(&page);
    // The lookups run inside OnInitDialog because the combo box can be queried only while the
    // page's window exists.
    struct Probe : TestPage {
        std::vector<CString> items;
        // -2 differs from CB_ERR, which is -1, so a search that never ran is not mistaken for one
        // that found nothing.
        int found = -2, prefix = -2, missing = -2;
        BOOL OnInitDialog() override {
            // The base version fills the combo box that the loop reads.
            TestPage::OnInitDialog();
            for (int i = 0; i < combo.GetCount(); ++i) {
                CString t;
                combo.GetLBText(i, t);
                items.push_back(t);
            }
            // Starting after index -1 searches from the first item. This call needs the whole text
            // to match, while SelectString below accepts a prefix: "be" finds Beta at 1.
            found = combo.FindStringExact(-1, u"ZETA");
            prefix = combo.SelectString(-1, u"be");
            missing = combo.FindStringExact(-1, u"gamma");
            return TRUE;
        }
    } probe;
    CPropertySheet sheet2(u"Combo");
    sheet2.AddPage(&probe);
    EXPECT_EQ(sheet2.DoModal(), IDCANCEL);
    // Added as Zeta, alpha, Beta. Sorting by character code would have put alpha last.
    EXPECT_EQ(probe.items, (std::vector<CString>{u"alpha", u"Beta", u"Zeta"}));
    EXPECT_EQ(probe.found, 2);
    EXPECT_EQ(probe.prefix, 1);
    EXPECT_EQ(probe.missing, CB_ERR);
}

// Pages that are members of a derived sheet are destroyed before the base
// sheet is: its destructor must not reach them.
TEST_F(MfcTest, PagesMayBeMembersOfTheSheet) {
    struct Sheet : CPropertySheet {
        // The member page is already built when the constructor body runs, so its address can be
        // handed to the base sheet here.
        Sheet() : CPropertySheet(u"Members") { AddPage(&page); }
        TestPage page;
    };
    write_script("cancel\n");
    auto sheet = std::make_unique<Sheet>();
    EXPECT_EQ(sheet->DoModal(), IDCANCEL);
    // The page object outlives its window: the handle is null once DoModal has returned.
    EXPECT_EQ(sheet->page.m_hWnd, nullptr);
    // Destroys the sheet inside the test, the page first and the base sheet after it, which is the
    // order being tested.
    sheet.reset();
    EXPECT_EQ(log_entries().back().at("result"), "cancel");
}

TEST_F(MfcTest, OkStaysOpenWhileAPageRefusesToApply) {
    write_script(R"({"values": {"1001": true}, "button": "ok"})"
            "\nok\n");
    CPropertySheet sheet(100u);
    TestPage page;
    // The first OK uses up the single refusal and the second goes through, so OnApply runs twice.
    page.apply_refusals = 1;
    sheet.AddPage(&page);
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(std::count(page.events.begin(), page.events.end(), "apply"), 2);
    EXPECT_EQ(log_entries().size(), 3u);  // two steps and the end
}

TEST_F(MfcTest, AMissingAnswerCancelsTheSheet) {
    // With no line to read, the first step is logged with an error and the sheet ends as
    // cancelled, which makes two entries.
    write_script("");
    CPropertySheet sheet(100u);
    TestPage page;
    sheet.AddPage(&page);
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    auto lines = log_entries();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].contains("error"));
    EXPECT_EQ(lines[1].at("result"), "cancel");
}

// Wizard pages: each sets its buttons and finish text; the first jumps over
// the second; the last refuses the first Finish.
class Step : public CPropertyPage {
public:
    // The finish text is kept as a bare pointer, so it must outlive the page, as a string literal
    // does. Null leaves the button's text alone.
    Step(UINT id, DWORD buttons, const char16_t* finish) : CPropertyPage(id), buttons_(buttons), finish_(finish) {}
    // Returned from OnWizardNext: 0 goes to the following page, a template id goes to that page.
    LRESULT jump = 0;
    int refuse_finish = 0;
    int finishes = 0;
    BOOL OnSetActive() override {
        // The buttons belong to the sheet, not to the page, so they are set again on each
        // activation; otherwise those of the page just left would remain.
        GetSheet()->SetWizardButtons(buttons_);
        if (finish_) GetSheet()->SetFinishText(finish_);
        return CPropertyPage::OnSetActive();
    }
    LRESULT OnWizardNext() override { return jump; }
    BOOL OnWizardFinish() override {
        ++finishes;
        // The test comes before the decrement: with 1, the first Finish sees 1 and is refused, the
        // second sees 0 and is accepted.
        return refuse_finish-- > 0 ? FALSE : TRUE;
    }

private:
    DWORD buttons_;
    const char16_t* finish_;
};

TEST_F(MfcTest, WizardButtonsJumpsAndAFinishThatKeepsTheSheetOpen) {
    // The path is One, Three by the jump, Two by Back, Three by Next, then one refused and one
    // accepted Finish. That makes five steps and a closing entry.
    write_script("next\nback\nnext\nfinish\nfinish\n");
    CPropertySheet sheet(u"Wizard");
    Step one(210, PSWIZB_NEXT, nullptr), two(211, PSWIZB_BACK | PSWIZB_NEXT, nullptr),
        three(212, PSWIZB_BACK | PSWIZB_FINISH, u"&Search");
    one.jump = 212;
    three.refuse_finish = 1;
    sheet.AddPage(&one);
    sheet.AddPage(&two);
    sheet.AddPage(&three);
    // Must come before DoModal, which then returns ID_WIZFINISH on success where an ordinary sheet
    // returns IDOK.
    sheet.SetWizardMode();
    EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
    EXPECT_EQ(three.finishes, 2);

    auto lines = log_entries();
    ASSERT_EQ(lines.size(), 6u);
    auto ids = [&](size_t i) {
        std::vector<std::string> out;
        for (const auto& b : lines[i].at("buttons")) out.push_back(b.at("id"));
        return out;
    };
    EXPECT_EQ(lines[0].at("title"), "Wizard - Step One");
    EXPECT_EQ(ids(0), (std::vector<std::string>{"next", "cancel", "help"}));
    EXPECT_EQ(lines[1].at("title"), "Wizard - Step Three");  // jumped over Step Two
    EXPECT_EQ(ids(1), (std::vector<std::string>{"back", "finish", "cancel", "help"}));
    // The ampersand only marks the shortcut letter and is dropped from the logged label.
    EXPECT_EQ(lines[1].at("buttons")[1].at("label"), "Search");
    // Back follows the order in which pages were added, not the path taken: the user came from One
    // but lands on Two.
    EXPECT_EQ(lines[2].at("title"), "Wizard - Step Two");  // Back goes to the page before
    EXPECT_EQ(lines[4].at("title"), "Wizard - Step Three");  // the refused Finish stays
    EXPECT_EQ(lines[5].at("result"), "finish");
}

TEST_F(MfcTest, TemplateFontsAndPageFontChanges) {
    CDialogTemplate t;
    ASSERT_TRUE(t.Load(MAKEINTRESOURCE(200)));
    CString face;
    WORD size = 0;
    ASSERT_TRUE(t.GetFont(face, size));
    EXPECT_EQ(face, CString(u"MS Sans Serif"));
    EXPECT_EQ(size, 8);
    // Loading an id that has no template reports failure through the return value.
    EXPECT_FALSE(CDialogTemplate().Load(MAKEINTRESOURCE(999)));
}

TEST(MfcStrings, FormatFindAndConvert) {
    CString s;
    // "%5s" pads ab on the left to five characters, "%-3d" pads 7 on the right to three, and "%x"
    // turns 255 into ff.
    s.Format(u"%s has %d item%c, %5s|%-3d|%x", u"list", 2, u's', u"ab", 7, 255);
    EXPECT_EQ(s, CString(u"list has 2 items,    ab|7  |ff"));
    CString path(u"\\\\srv\\share\\x");
    // The text starts with two backslashes, and the last one is at index 11, just before the x at
    // 12.
    EXPECT_EQ(path.ReverseFind(u'\\'), 11);
    EXPECT_EQ(path.Mid(12), CString(u"x"));
    // A start beyond the end gives an empty string, not an error.
    EXPECT_EQ(path.Mid(40), CString());
    EXPECT_EQ(CString(u"AbC").CompareNoCase(u"abc"), 0);
    // Narrowing produces UTF-8: each of the two non-ASCII letters becomes two bytes.
    EXPECT_EQ(CStringA(CString(u"gr\u00fc\u00df")), CStringA("gr\xc3\xbc\xc3\x9f"));
    CString loaded;
    EXPECT_TRUE(loaded.LoadString(101));
    EXPECT_EQ(loaded, CString(u"Value %s of %d"));
    EXPECT_FALSE(loaded.LoadString(4711));
    // A failed load empties the string, so the text of the earlier successful load does not
    // linger.
    EXPECT_TRUE(loaded.IsEmpty());
}

// Derives from CObject because the list stores CObject pointers; reading a value back takes a
// cast.
struct Thing : CObject {
    explicit Thing(int v) : v(v) {}
    int v;
};

TEST(MfcCollections, ObListKeepsOrderThroughInsertsAndRemovals) {
    // The list holds pointers and does not own the objects, so they can live on the stack and
    // remain usable after removal.
    Thing a(1), b(2), c(3), d(4);
    CObList list;
    list.AddTail(&b);
    list.AddHead(&a);
    // The returned position marks d, and inserting c before it gives 1, 2, 3, 4.
    POSITION pc = list.AddTail(&d);
    list.InsertBefore(pc, &c);
    std::vector<int> seen;
    // GetNext returns the current element and moves p on; p becomes null after the last one, which
    // ends the loop.
    for (POSITION p = list.GetHeadPosition(); p;) seen.push_back(static_cast<Thing*>(list.GetNext(p))->v);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
    // Find compares addresses, not values. Removing b leaves 1, 3, 4, so index 1 now holds 3.
    list.RemoveAt(list.Find(&b));
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(static_cast<Thing*>(list.GetAt(list.FindIndex(1)))->v, 3);
    EXPECT_EQ(list.RemoveTail(), &d);
    EXPECT_EQ(list.RemoveHead(), &a);
    EXPECT_EQ(list.GetHead(), &c);
    EXPECT_EQ(list.Find(&a), nullptr);
}

// Window mode under the offscreen platform: the widgets follow the model
// and the user's clicks reach the handlers.
TEST_F(MfcTest, WindowModeDrivesTheRealWidgets) {
    setenv("TLVD_UI", "gui", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_NE(ui::gui::application(), nullptr);
    CPropertySheet sheet(100u);
    TestPage page;
    sheet.AddPage(&page);
    // Each flag starts as the opposite of what is expected, so the checks fail if the hook does
    // not run.
    bool name_enabled_before = true, name_enabled_after = false, apply_after = false;
    std::string shot;
    mfc::testing::set_sheet_hook([&](QWidget* dlg) {
        auto* name = dlg->findChild<QLineEdit*>("1010");
        name_enabled_before = name->isEnabled();
        // The click runs OnPolicy before it returns, so the new state of the edit and of Apply can
        // be read straight afterwards.
        dlg->findChild<QAbstractButton*>("1002")->click();
        name_enabled_after = name->isEnabled();
        apply_after = dlg->findChild<QAbstractButton*>("button:apply")->isEnabled();
        auto* list = dlg->findChild<QListWidget*>("1020");
        list->item(0)->setCheckState(Qt::Checked);  // as the space bar does
        shot = ui::testing::save_screenshot(dlg, "mfc/test_page_policy_on");
        // Closes the dialog from inside the hook; DoModal would otherwise go on waiting for a
        // user.
        dlg->findChild<QAbstractButton*>("button:ok")->click();
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    // The hook refers to locals of this test and must not outlast them.
    mfc::testing::set_sheet_hook(nullptr);
    EXPECT_FALSE(name_enabled_before);
    EXPECT_TRUE(name_enabled_after);
    EXPECT_TRUE(apply_after);
    EXPECT_EQ(page.policy, 1);
    EXPECT_NE(std::find(page.events.begin(), page.events.end(), "checked"), page.events.end());
    EXPECT_FALSE(shot.empty());
    EXPECT_EQ(log_entries().back().at("result"), "ok");
}

}  // namespace
