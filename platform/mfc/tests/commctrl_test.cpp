// The tree view with lazy expansion, the sorted report list, image lists from
// bitmap resources and the save-file dialog, in script mode and under Qt's
// offscreen platform.
#include "afxcmn.h"
#include "afxdlgs.h"
#include "mfc/testing.h"
#include "ui/gui.h"
#include "ui/testing/screenshot.h"
#include "ui/testing/ui_test.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// A tree whose items list their children on first expansion, as a
// directory browser does; items named "empty" get none.
class ControlsPage : public CPropertyPage {
public:
    // Template 220 holds the controls bound below: the tree 1041, the list 1048 and the save
    // button 1050.
    ControlsPage() : CPropertyPage(220) {}
    CTreeCtrl tree;
    CListCtrl list;
    CImageList images;
    // Names in the order their first expansion was handled. A name appearing twice would mean that
    // children were listed again.
    std::vector<std::string> expanded;
    CString saved;
    // -2 is neither IDOK nor IDCANCEL, so a page whose save button was never pressed can be told
    // from one whose dialog was cancelled.
    INT_PTR save_result = -2;

    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, 1041, tree);
        DDX_Control(dx, 1048, list);
    }
    BOOL OnInitDialog() override {
        // The base call runs DoDataExchange, which binds tree and list to their controls. Filling
        // them before this call would reach unattached members.
        CPropertyPage::OnInitDialog();
        // The image count comes from the bitmap's width, not from the 4, which is the growth step:
        // 64 pixels divided by 16 give four images.
        images.Create(300, 16, 4, RGB(255, 255, 255));
        tree.SetImageList(&images, TVSIL_NORMAL);
        // Sorting puts these as empty, vob1, vob2 whatever the order of insertion. The window test
        // relies on it when it takes top-level item 1 as vob1.
        for (const char16_t* name : {u"vob2", u"vob1", u"empty"}) AddFolder(name, TVI_ROOT);
        list.InsertColumn(0, u"Record ID", LVCFMT_LEFT);
        list.InsertColumn(1, u"Occurrences", LVCFMT_CENTER);
        for (const char16_t* id : {u"b", u"C", u"a"}) {
            // The list sorts, so the index asked for is not where the row ends up: b lands at 0, C
            // at 1, then a at 0. The second column must therefore be set through the returned
            // index.
            int i = list.InsertItem(0, id);
            list.SetItemText(i, 1, u"1");
        }
        return TRUE;
    }
    // Adds a folder that claims to have children before any exist. That claim gives it an expand
    // button, and expanding it sends the notification in which OnExpanding adds the real children.
    HTREEITEM AddFolder(LPCTSTR name, HTREEITEM parent) {
        TVINSERTSTRUCT ins;
        ins.hParent = parent;
        ins.hInsertAfter = TVI_SORT;
        // Only the fields named in the mask are read. Without TVIF_CHILDREN the claim below would
        // be ignored and the folder would show no button.
        ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
        ins.item.pszText = const_cast<LPWSTR>(name);
        ins.item.iImage = 0;
        ins.item.iSelectedImage = 1;
        ins.item.cChildren = 1;
        return tree.InsertItem(&ins);
    }
    // Fills a folder just before it opens. The result is set to 0 ahead of the early return,
    // because a nonzero result would forbid the expansion or collapse.
    void OnExpanding(NMHDR* header, LRESULT* result) {
        auto* nm = reinterpret_cast<NM_TREEVIEW*>(header);
        *result = 0;
        HTREEITEM item = nm->itemNew.hItem;
        // Collapsing also sends this notification, and so may a later expansion. Without both
        // tests, src and a.c would be added to the same folder again.
        if (nm->action != TVE_EXPAND || (tree.GetItemState(item, TVIS_EXPANDEDONCE) & TVIS_EXPANDEDONCE)) return;
        CString name = tree.GetItemText(item);
        expanded.push_back(CStringA(name).GetString());
        if (name != u"empty") {
            AddFolder(u"src", item);
            // A file gets images 2 and 3 and no child count, so it has no expand button. Sorting
            // places a.c ahead of src although it is inserted second.
            tree.InsertItem(u"a.c", 2, 3, item, TVI_SORT);
        } else {
            TVITEM it;
            // With just this flag in the mask, the item keeps its text and images; a child count
            // of 0 takes its expand button away.
            it.mask = TVIF_CHILDREN;
            it.hItem = item;
            it.cChildren = 0;
            tree.SetItem(&it);
        }
    }
    // Each press overwrites save_result, but saved changes only on IDOK, so a cancelled dialog
    // leaves the earlier path in place.
    void OnSave() {
        // FALSE makes this a save dialog. OFN_OVERWRITEPROMPT is what brings up the question about
        // an existing file.
        CFileDialog dlg(FALSE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
        save_result = dlg.DoModal();
        if (save_result == IDOK) saved = dlg.GetPathName();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ControlsPage, CPropertyPage)
    ON_NOTIFY(TVN_ITEMEXPANDING, 1041, OnExpanding)
    ON_BN_CLICKED(1050, OnSave)
END_MESSAGE_MAP()

class CommonControlsTest : public ui::testing::UiTest {};

TEST_F(CommonControlsTest, TreeExpandsLazilyOnceAndListKeepsItsOrder) {
    // Each line answers one step, and "help" ends a step without closing the sheet. A nested tree
    // item is named by its path; in the raw string, JSON turns the double backslash into a single
    // one.
    write_script(
        R"({"values": {"1041": ["vob1"]}, "button": "help"})"
        "\n"
        R"({"values": {"1041": ["vob1\\src"]}, "button": "help"})"
        "\n"
        R"({"values": {"1041": ["empty"], "1048": ["a", "C"]}, "button": "help"})"
        "\n"
        R"({"button": "cancel"})"
        "\n");
    CPropertySheet sheet(100u);
    ControlsPage page;
    sheet.AddPage(&page);
    sheet.DoModal();
    // vob1 listed its children once; src (no expansion done yet) then; empty lost its button.
    EXPECT_EQ(page.expanded, (std::vector<std::string>{"vob1", "src", "empty"}));
    EXPECT_EQ(page.images.GetImageCount(), 4);
    // An entry shows the page as it stood before its own answer, so the effect of the first answer
    // is looked for in entries[1].
    std::vector<ui::testing::LogEntry> entries = log_entries();
    ASSERT_GE(entries.size(), 3u);
    // The second step shows vob1 open with its sorted children.
    std::string second = entries[1].at("fields").dump();
    // In the logged tree "-" marks an open folder and "+" a closed one that can be opened; two
    // spaces of indent mark a child.
    EXPECT_NE(second.find("- vob1"), std::string::npos) << second;
    EXPECT_LT(second.find("a.c"), second.find("src")) << second;
    EXPECT_NE(second.find("+ vob2"), std::string::npos) << second;
    EXPECT_NE(second.find("  + src"), std::string::npos) << second;
    std::string third = entries[2].at("fields").dump();
    // The list view sorts its items without case: a, b, C.
    EXPECT_LT(third.find("\"a\""), third.find("\"b\""));
    // This tells the two orders apart: sorting by character code would put C before a and b. The
    // quotes keep a letter inside another word from matching.
    EXPECT_LT(third.find("\"b\""), third.find("\"C\""));
    std::string fourth = entries[3].at("fields").dump();
    EXPECT_NE(fourth.find("(picture)"), std::string::npos) << fourth;
    // Blanks stand where "+" or "-" would be, since OnExpanding set the child count to 0.
    EXPECT_NE(fourth.find("  empty"), std::string::npos) << fourth;
}

// The first save dialog takes three answers: the existing path, No to the question, then a new
// path. The second press of 1050 opens another dialog, which is cancelled, and the last line
// closes the sheet.
TEST_F(CommonControlsTest, SaveDialogAsksBeforeReplacingAFile) {
    const std::string existing = (site() / "old.sql").string();
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // dialog looks for it.
    std::ofstream(existing) << "x";
    const std::string fresh = (site() / "new.sql").string();
    write_script(R"({"button": "1050"})"
            "\n"
            R"({"values": {"path": ")" + existing + R"("}, "button": "ok"})"
            "\n"
            "No\n"
            R"({"values": {"path": ")" + fresh + R"("}, "button": "ok"})"
            "\n"
            R"({"button": "1050"})"
            "\n"
            R"({"button": "cancel"})"
            "\n"
            R"({"button": "cancel"})"
            "\n");
    CPropertySheet sheet(100u);
    ControlsPage page;
    sheet.AddPage(&page);
    sheet.DoModal();
    // The path from the first dialog survives the cancelled second one.
    EXPECT_EQ(page.saved, CString(CStringW(CStringA(fresh.c_str()))));
    EXPECT_EQ(page.save_result, IDCANCEL);  // the second save was cancelled
    bool asked = false;
    for (const auto& e : log_entries())
        if (e.dump().find("already exists") != std::string::npos) asked = true;
    EXPECT_TRUE(asked);
}

TEST_F(CommonControlsTest, WindowModeExpandsThroughTheWidget) {
    // Both variables must be set before the application object is requested, since Qt picks its
    // platform plugin when that object is built.
    setenv("TLVD_UI", "gui", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_NE(ui::gui::application(), nullptr);
    CPropertySheet sheet(100u);
    ControlsPage page;
    sheet.AddPage(&page);
    // These starting values fail the checks below if the hook never runs.
    int children = -1;
    int picture_width = 0;
    std::string shot;
    // The hook runs while DoModal is active and has to press a closing button itself, as no user
    // is there to end the dialog. Widgets are found by object name, which is the control id.
    mfc::testing::set_sheet_hook([&](QWidget* dlg) {
        auto* tree = dlg->findChild<QTreeWidget*>("1041");
        QTreeWidgetItem* vob1 = tree->topLevelItem(1);
        tree->expandItem(vob1);
        QCoreApplication::processEvents();
        // The item is fetched again so that the count does not rest on a pointer taken before the
        // expansion and the events it queued.
        vob1 = tree->topLevelItem(1);
        children = vob1 ? vob1->childCount() : -1;
        if (auto* picture = dlg->findChild<QLabel*>("1060")) picture_width = picture->pixmap().width();
        shot = ui::testing::save_screenshot(dlg, "mfc/common_controls");
        dlg->findChild<QAbstractButton*>("button:cancel")->click();
    });
    sheet.DoModal();
    // The hook holds references to locals of this test, so it must be cleared before they go out
    // of scope.
    mfc::testing::set_sheet_hook(nullptr);
    EXPECT_EQ(page.expanded, std::vector<std::string>{"vob1"});
    // OnExpanding gave vob1 two children, src and a.c.
    EXPECT_EQ(children, 2);
    EXPECT_EQ(picture_width, 64);  // the bitmap resource, four 16-pixel images
    EXPECT_FALSE(shot.empty());
}

}  // namespace

namespace {

// A page that goes before its sheet (declared after it, or a member of a
// derived sheet) leaves the sheet's list, so the sheet never reaches it.
TEST_F(CommonControlsTest, APageDestroyedFirstLeavesItsSheet) {
    // One answer is enough: the sheet only has to run and close once with both pages in it.
    write_script(R"({"button": "cancel"})"
            "\n");
    CPropertySheet sheet(100u);
    {
        // The inner block ends the pages' lives while the sheet is still alive, second before
        // first.
        ControlsPage first;
        ControlsPage second;
        sheet.AddPage(&first);
        sheet.AddPage(&second);
        EXPECT_EQ(sheet.DoModal(), IDCANCEL);
        // Closing the sheet does not remove its pages; the count falls only when they are
        // destroyed.
        EXPECT_EQ(sheet.GetPageCount(), 2);
    }
    EXPECT_EQ(sheet.GetPageCount(), 0);
    // The active page pointer must be cleared too, or it would point at a destroyed page.
    EXPECT_EQ(sheet.GetActivePage(), nullptr);
}

}  // namespace
