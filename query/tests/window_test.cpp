// The wizard's real widgets under Qt's offscreen platform: each page driven
// through its widgets on the wizard's site, a screenshot of each, and the
// element tree's lazy expansion of a directory that cannot be entered.
#include "wizard_site.h"

#include "mfc/testing.h"
#include "ui/gui.h"
#include "ui/testing/screenshot.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QRadioButton>
#include <QTreeWidget>

#include <unistd.h>

using namespace query_test;

namespace {

// Drives the wizard's sheet through live Qt widgets instead of script answers. Each test installs
// a sheet hook that receives the dialog, walks the pages by widget id and ends by pressing cancel.
// The hook stores what it sees in locals captured by reference, and the test checks them once
// DoModal has returned.
class WindowTest : public WizardSite {
protected:
    void SetUp() override {
        WizardSite::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it must be
        // tested for here.
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(build_history());
        // Switched only now: build_history answers the trigger programs' dialogs from the ui
        // script, which needs the script mode set by the base.
        setenv("TLVD_UI", "gui", 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Qt reads the platform variable when the application object is built, so this call must
        // follow the setenv.
        ASSERT_NE(ui::gui::application(), nullptr);
    }
    void TearDown() override {
        // The hook refers to locals of the finished test and must not outlive it.
        mfc::testing::set_sheet_hook(nullptr);
        WizardSite::TearDown();
    }

    template <class T>
    static T* on_page(QWidget* dlg, int page, const char* id) {
        // Gives nullptr when the page is absent, or when it has no widget of that id and type T.
        QWidget* p = dlg->findChild<QWidget*>(QString("page:%1").arg(page));
        return p ? p->findChild<T*>(id) : nullptr;
    }
    static void press(QWidget* dlg, const char* button) {
        dlg->findChild<QAbstractButton*>(QString("button:") + button)->click();
        QCoreApplication::processEvents();
    }
    // A null parent searches the top-level items. The match is exact and only one level deep.
    static QTreeWidgetItem* child(QTreeWidgetItem* parent, QTreeWidget* tree, const QString& text) {
        const int n = parent ? parent->childCount() : tree->topLevelItemCount();
        for (int i = 0; i < n; ++i) {
            QTreeWidgetItem* item = parent ? parent->child(i) : tree->topLevelItem(i);
            if (item->text(0) == text) return item;
        }
        return nullptr;
    }
    // Opens the combo's list (the lazy load), then types the text.
    static void choose(QComboBox* combo, const QString& text) {
        combo->showPopup();
        combo->hidePopup();
        combo->setEditText(text);
        QCoreApplication::processEvents();
    }
};

TEST_F(WindowTest, EveryPageWithRealDataAndTheResults) {
    std::vector<std::string> shots;
    int result_rows = -1;
    QStringList label_entries;
    mfc::testing::set_sheet_hook([&](QWidget* dlg) {
        on_page<QComboBox>(dlg, 131, "114")->setEditText("v1");
        shots.push_back(ui::testing::save_screenshot(dlg, "query/page1_view"));
        press(dlg, "next");

        auto* tree = on_page<QTreeWidget>(dlg, 132, "1041");
        QTreeWidgetItem* vob1 = child(nullptr, tree, "vob1");
        tree->expandItem(vob1);
        QCoreApplication::processEvents();
        // Looked up afresh after each expansion, so no item pointer is kept across the events that
        // may refill the tree.
        vob1 = child(nullptr, tree, "vob1");
        tree->expandItem(child(vob1, tree, "src"));
        QCoreApplication::processEvents();
        vob1 = child(nullptr, tree, "vob1");
        tree->setCurrentItem(child(vob1, tree, "a.c"));
        on_page<QAbstractButton>(dlg, 132, "107")->click();
        tree->setCurrentItem(child(child(vob1, tree, "src"), tree, "b.c"));
        on_page<QAbstractButton>(dlg, 132, "107")->click();
        QCoreApplication::processEvents();
        shots.push_back(ui::testing::save_screenshot(dlg, "query/page2_elements"));
        press(dlg, "next");

        on_page<QRadioButton>(dlg, 133, "1030")->click();
        auto* label = on_page<QComboBox>(dlg, 133, "1031");
        choose(label, "REL1");
        for (int i = 0; i < label->count(); ++i) label_entries << label->itemText(i);
        shots.push_back(ui::testing::save_screenshot(dlg, "query/page3_base"));
        press(dlg, "next");

        on_page<QRadioButton>(dlg, 134, "1024")->click();
        choose(on_page<QComboBox>(dlg, 134, "1025"), "REL2");
        shots.push_back(ui::testing::save_screenshot(dlg, "query/page4_final"));
        press(dlg, "next");

        // Read inside the hook, while the page's widgets still exist.
        result_rows = on_page<QTreeWidget>(dlg, 143, "1048")->topLevelItemCount();
        shots.push_back(ui::testing::save_screenshot(dlg, "query/page5_results"));
        press(dlg, "cancel");
    });
    auto sheet = make_sheet();
    sheet->DoModal();
    // Between REL1 and REL2, a.c's versions 2 and 3 bring DEF0003 and DEF0004, and b.c's version 2
    // brings def0001 and DEF0001, which differ by case. DEF0003 occurs twice but takes one row.
    EXPECT_EQ(4, result_rows);
    EXPECT_EQ((QStringList{"REL1", "REL2"}), label_entries);  // two elements of one VOB: once each
    ASSERT_EQ(5u, shots.size());
    for (const std::string& s : shots) EXPECT_FALSE(s.empty());
    EXPECT_EQ(4, static_cast<int>(sheet->m_records.GetCount()));
}

TEST_F(WindowTest, ADirectoryThatCannotBeEnteredGetsNoChildren) {
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    // Still -1 afterwards if the hook never ran; -2 means that src vanished from the tree.
    int src_children = -1;
    bool src_indicator = true;
    mfc::testing::set_sheet_hook([&](QWidget* dlg) {
        on_page<QComboBox>(dlg, 131, "114")->setEditText("v1");
        press(dlg, "next");
        auto* tree = on_page<QTreeWidget>(dlg, 132, "1041");
        tree->expandItem(child(nullptr, tree, "vob1"));
        QCoreApplication::processEvents();
        // Deleted after vob1's expansion has listed src, so the item exists but its directory can
        // no longer be entered.
        std::filesystem::remove_all(src_);
        tree->expandItem(child(child(nullptr, tree, "vob1"), tree, "src"));
        QCoreApplication::processEvents();
        QTreeWidgetItem* src = child(child(nullptr, tree, "vob1"), tree, "src");
        src_children = src ? src->childCount() : -2;
        src_indicator = src && src->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
        press(dlg, "cancel");
    });
    make_sheet()->DoModal();
    EXPECT_EQ(0, src_children);
    EXPECT_FALSE(src_indicator);
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    // The failed expansion must leave the process in the working directory it started from.
    EXPECT_STREQ(before, after);
}

}  // namespace
