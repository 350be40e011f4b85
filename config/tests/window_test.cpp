// The configuration program's own sheet in window mode under Qt's offscreen
// platform: the enabling rules of the VOB page on its real widgets, a
// check-list item toggled by the user, and pictures of each page in the states
// that matter (saved under <build>/screenshots/config).
#include "ConfigApp.h"
#include "TracklowPage.h"
#include "VerdanePage.h"
#include "resource.h"
#include "mfc/testing.h"
#include "ui/gui.h"
#include "ui/testing/screenshot.h"
#include "verdane/vob_testing.h"
#include "vdstore/metatype.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>

#include <map>

namespace {

class WindowTest : public verdane::testing::VobTest {
protected:
    void SetUp() override {
        VobTest::SetUp();
        vob_->make_type(VDSTORE_MT_BRANCH_TYPE, "rel", "", false, false);
        setenv("TLVD_UI", "gui", 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ASSERT_NE(ui::gui::application(), nullptr);
    }
    void TearDown() override { mfc::testing::set_sheet_hook(nullptr); }

    // Runs the program's whole sheet with the hook driving it.
    void RunSheet(std::function<void(QWidget*)> hook) {
        mfc::testing::set_sheet_hook(std::move(hook));
        EXPECT_FALSE(theApp.InitInstance());
        mfc::testing::set_sheet_hook(nullptr);
    }

    void SetVersion(const char16_t* version) {
        ASSERT_EQ(0, win::reg_set_string(HKEY_LOCAL_MACHINE, u"Software\\Halvern Software\\Tracklow", u"CurrentVersion",
                                         version));
    }
};

bool enabled(QWidget* dlg, int id) {
    auto* w = dlg->findChild<QWidget*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w && w->isEnabled();
}

void click(QWidget* dlg, const char* name) {
    auto* b = dlg->findChild<QAbstractButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    b->click();
}

std::vector<bool> checks(QListWidget* list) {
    std::vector<bool> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->checkState() == Qt::Checked);
    return out;
}

const std::vector<int> kPolicy = {IDC_CO_GROUP, IDC_CO_NEVER, IDC_CO_PROMPT, IDC_CI_GROUP,
                                  IDC_CI_NEVER, IDC_CI_OPTIONAL, IDC_CI_REQUIRED};
const std::vector<int> kActive = {IDC_BR_GROUP, IDC_BR_ALL, IDC_BR_SELECTED, IDC_EL_GROUP, IDC_EL_ALL,
                                  IDC_EL_SELECTED, IDC_RT_GROUP, IDC_RECORD_TYPE, IDC_WIN_GROUP, IDC_WIN_V1,
                                  IDC_WIN_V2, IDC_UNIX_GROUP, IDC_UNIX_V1, IDC_UNIX_V2};

// Each state's enabled controls, recorded in the hook and checked after the
// sheet closed.
struct State {
    std::map<int, bool> on;
    std::string record_type;
    std::vector<bool> branch_checks;
    bool apply = false;
    std::string shot;
};

State Capture(QWidget* dlg, const char* shot = nullptr) {
    State s;
    for (int id : kPolicy) s.on[id] = enabled(dlg, id);
    for (int id : kActive) s.on[id] = enabled(dlg, id);
    for (int id : {IDC_BR_LIST, IDC_SELECT_ALL, IDC_CLEAR_ALL, IDC_EL_LIST, IDC_WIN_PATH, IDC_WIN_PATH_LABEL,
                   IDC_WIN_PATHDIR, IDC_UNIX_PATH, IDC_UNIX_PATH_LABEL, IDC_UNIX_PATHDIR, IDC_RESTORE_VOB})
        s.on[id] = enabled(dlg, id);
    s.record_type = dlg->findChild<QLineEdit*>(QString::number(IDC_RECORD_TYPE))->text().toStdString();
    s.branch_checks = checks(dlg->findChild<QListWidget*>(QString::number(IDC_BR_LIST)));
    s.apply = dlg->findChild<QAbstractButton*>("button:apply")->isEnabled();
    if (shot) s.shot = ui::testing::save_screenshot(dlg, shot);
    return s;
}

void ExpectAll(const State& s, const std::vector<int>& ids, bool on) {
    for (int id : ids) EXPECT_EQ(s.on.at(id), on) << id;
}

TEST_F(WindowTest, UpdateControlsRulesOnTheRealWidgets) {
    SetVersion(u"2.1");
    std::vector<State> states;
    RunSheet([&](QWidget* dlg) {
        states.push_back(Capture(dlg, "config/vob_page_no_vob"));  // 0: no VOB
        auto* vobs = dlg->findChild<QListWidget*>(QString::number(IDC_VOB_LIST));
        ASSERT_NE(vobs, nullptr);
        ASSERT_EQ(vobs->count(), 1);
        vobs->setCurrentRow(0);
        states.push_back(Capture(dlg, "config/vob_page_vob_selected"));  // 1: VOB, both policies never
        click(dlg, "1014");
        states.push_back(Capture(dlg));  // 2: checkout policy on
        click(dlg, "1008");
        states.push_back(Capture(dlg));  // 3: selected branch types
        auto* branches = dlg->findChild<QListWidget*>(QString::number(IDC_BR_LIST));
        branches->item(1)->setCheckState(Qt::Checked);
        click(dlg, "button:apply");
        states.push_back(Capture(dlg));  // 4: applied
        branches->item(0)->setCheckState(Qt::Checked);  // as the space bar does
        states.push_back(Capture(dlg, "config/vob_page_policy_on"));  // 5: a check toggled
        click(dlg, "1041");
        states.push_back(Capture(dlg));  // 6: Windows first generation
        click(dlg, "1013");
        states.push_back(Capture(dlg));  // 7: checkout policy off again
        click(dlg, "button:cancel");
    });
    ASSERT_EQ(states.size(), 8u);

    ExpectAll(states[0], kPolicy, false);
    ExpectAll(states[0], kActive, false);
    EXPECT_FALSE(states[0].shot.empty());

    ExpectAll(states[1], kPolicy, true);
    ExpectAll(states[1], kActive, false);
    EXPECT_EQ(states[1].record_type, "");
    EXPECT_FALSE(states[1].apply);

    // Active: the record type comes from the application; all types checked.
    ExpectAll(states[2], kActive, true);
    EXPECT_FALSE(states[2].on[IDC_BR_LIST]);
    EXPECT_FALSE(states[2].on[IDC_SELECT_ALL]);
    EXPECT_FALSE(states[2].on[IDC_EL_LIST]);
    EXPECT_TRUE(states[2].on[IDC_WIN_PATH]);
    EXPECT_TRUE(states[2].on[IDC_UNIX_PATHDIR]);
    EXPECT_EQ(states[2].record_type, "defect");
    EXPECT_EQ(states[2].branch_checks, (std::vector<bool>{true, true}));
    EXPECT_TRUE(states[2].apply);
    EXPECT_TRUE(states[2].on[IDC_RESTORE_VOB]);

    // Selected types start with every item unchecked.
    EXPECT_TRUE(states[3].on[IDC_BR_LIST]);
    EXPECT_TRUE(states[3].on[IDC_CLEAR_ALL]);
    EXPECT_FALSE(states[3].on[IDC_EL_LIST]);
    EXPECT_EQ(states[3].branch_checks, (std::vector<bool>{false, false}));

    EXPECT_FALSE(states[4].apply);
    EXPECT_FALSE(states[4].on[IDC_RESTORE_VOB]);
    EXPECT_EQ(states[4].branch_checks, (std::vector<bool>{false, true}));

    // A check toggled by the user marks the page modified.
    EXPECT_TRUE(states[5].apply);
    EXPECT_TRUE(states[5].on[IDC_RESTORE_VOB]);
    EXPECT_FALSE(states[5].shot.empty());

    EXPECT_FALSE(states[6].on[IDC_WIN_PATH]);
    EXPECT_FALSE(states[6].on[IDC_WIN_PATH_LABEL]);
    EXPECT_FALSE(states[6].on[IDC_WIN_PATHDIR]);
    EXPECT_TRUE(states[6].on[IDC_UNIX_PATH]);

    // Switching the policy off greys and resets the restrictions.
    ExpectAll(states[7], kPolicy, true);
    ExpectAll(states[7], kActive, false);
    EXPECT_FALSE(states[7].on[IDC_BR_LIST]);
    EXPECT_EQ(states[7].record_type, "");
    EXPECT_EQ(states[7].branch_checks, (std::vector<bool>{false, false}));
}

// The schema page appears for a version text below "2.0" only.
TEST_F(WindowTest, SchemaPageForOldVersions) {
    struct Case {
        const char16_t* version;
        int pages;
    } cases[] = {{u"1.5", 2}, {u"10.0", 2}, {u"2.0", 1}, {u"2.1", 1}, {nullptr, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version ? std::string(CStringA(CString(c.version))) : "none");
        if (c.version) SetVersion(c.version);
        else win::reg_delete_tree(HKEY_LOCAL_MACHINE, u"Software\\Halvern Software\\Tracklow");
        int pages = 0;
        std::string shot, user;
        RunSheet([&](QWidget* dlg) {
            auto* tabs = dlg->findChild<QTabWidget*>();
            pages = tabs->count();
            if (pages == 2 && shot.empty()) {
                tabs->setCurrentIndex(1);
                user = dlg->findChild<QLineEdit*>(QString::number(IDC_USER_NAME))->text().toStdString();
                shot = ui::testing::save_screenshot(dlg, "config/schema_page");
            }
            click(dlg, "button:cancel");
        });
        EXPECT_EQ(pages, c.pages);
        if (c.pages == 2) {
            EXPECT_EQ(user, "admin");
            EXPECT_FALSE(shot.empty());
        }
    }
}

}  // namespace
