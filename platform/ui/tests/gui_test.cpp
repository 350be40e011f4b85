// Window mode under Qt's offscreen platform: the windows show the right texts
// and a programmatic click answers them.
#include "ui/gui.h"
#include "ui/testing/screenshot.h"
#include "ui/ui.h"
#include "ui/testing/ui_test.h"
#include "win/winuser.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

using ui::testing::strings_of;
using ui::testing::string_of;
using ui::testing::UiTest;

namespace {

// Keeps the log and site of UiTest but switches the host to windows, so log_entries() works here
// as in script mode.
class GuiTest : public UiTest {
protected:
    void SetUp() override {
        // Has to run first: the base sets TLVD_UI to "script", which the last line here replaces
        // with "gui".
        UiTest::SetUp();
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("TLVD_UI", "gui", 1);
    }
    // The hook holds references to locals of the test that set it. Left in place, the next window
    // would call it after those locals are gone.
    void TearDown() override { ui::gui::set_show_hook({}); }

    // Runs body on each window; a window the body left open (a failed
    // assertion) is dismissed so the test cannot hang.
    static void on_show(std::function<void(QWidget*)> body) {
        // ASSERT macros return from body only, not from the test, so control comes back here even
        // after a failure. When body has clicked a button the dialog is hidden by now and the
        // reject is skipped.
        ui::gui::set_show_hook([body](QWidget* w) {
            body(w);
            if (auto* dlg = qobject_cast<QDialog*>(w); dlg && dlg->isVisible()) dlg->reject();
        });
    }
};

TEST_F(GuiTest, MessageBoxShowsItsTextsAndAnswersTheButtonClicked) {
    struct Seen {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        Qt::TextFormat format = Qt::AutoText;
        QStringList buttons;
        QString default_button;
    } seen;
    // MessageBoxW does not return until the box is answered, so the hook reports through these
    // locals, and click tells it what to do with the next box.
    int shown = 0;
    QMessageBox::StandardButton click = QMessageBox::No;
    std::string shot;
    on_show([&](QWidget* w) {
        if (++shown == 1) shot = ui::testing::save_screenshot(w, "ui/message_box");
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->objectName(), "tlvd-message");
        EXPECT_TRUE(box->isVisible());
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.format = box->textFormat();
        seen.buttons.clear();
        // Qt may mark a shortcut letter with an ampersand, as in "&Yes"; without it the names
        // compare plainly.
        for (QAbstractButton* b : box->buttons()) seen.buttons << b->text().remove('&');
        seen.default_button = box->defaultButton() ? box->defaultButton()->text().remove('&') : QString();
        if (click == QMessageBox::NoButton) box->close();  // like the window's close box
        else box->button(click)->click();
    });

    // The markup in the text is deliberate: with PlainText the tags show as typed instead of
    // turning DEF1 bold. MB_DEFBUTTON2 picks the second of Yes, No and Cancel, so the default must
    // be No.
    EXPECT_EQ(MessageBoxW(nullptr, u"Associate <b>DEF1</b>?\n\u00e9t\u00e9", u"Tracklow \u00c5",
                          MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2),
              IDNO);
    EXPECT_EQ(seen.title, QString::fromUtf8("Tracklow \u00c5"));
    EXPECT_EQ(seen.text, QString::fromUtf8("Associate <b>DEF1</b>?\n\u00e9t\u00e9"));
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    // Only the count and the names are checked, because Qt arranges the buttons to suit the
    // platform.
    EXPECT_EQ(seen.buttons.size(), 3);
    EXPECT_TRUE(seen.buttons.contains("Yes") && seen.buttons.contains("No") && seen.buttons.contains("Cancel"));
    EXPECT_EQ(seen.default_button, "No");
    EXPECT_FALSE(shot.empty());

    // From here on the boxes are closed without a click. With a Cancel button that answers
    // IDCANCEL; the box that has OK alone answers IDOK.
    click = QMessageBox::NoButton;
    EXPECT_EQ(MessageBoxW(nullptr, u"Closed", u"C", MB_OKCANCEL | MB_ICONERROR), IDCANCEL);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(MessageBoxW(nullptr, u"Only OK", u"C", MB_OK | MB_ICONWARNING), IDOK);
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(shown, 3);

    auto log = log_entries();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(string_of(log[0], "mode"), "gui");
    EXPECT_EQ(string_of(log[0], "answer"), "No");
    EXPECT_EQ(string_of(log[1], "answer"), "Cancel");
}

// Rows with an empty key are known by their first cell, so "DEF1" is both text and key. The list
// "requests" takes several rows and starts with row 1, DEF2; "owner" takes one and starts with row
// 0, ann.
ui::Dialog form() {
    ui::Dialog d;
    d.name = "association";
    d.title = "Associate requests";
    d.fields.push_back(ui::Field::make_label("Version <i>main/3</i>"));
    d.fields.push_back(ui::Field::make_text("comment", "Comment", "initial"));
    d.fields.push_back(ui::Field::make_check("keep", "Keep for the series", false));
    d.fields.push_back(ui::Field::make_list("requests", "Requests", {"id", "headline", "owner"},
                                            {{"", {"DEF1", "Crash", "ann"}}, {"", {"DEF2", "Slow", "bob"}}}, true,
                                            {1}));
    d.fields.push_back(ui::Field::make_list("owner", "Owner", {}, {{"", {"ann"}}, {"", {"bob"}}}, false, {0}));
    d.buttons = {{"ok", "OK", true, false}, {"cancel", "Cancel", false, true}};
    return d;
}

TEST_F(GuiTest, DialogShowsItsFieldsAndAnswersTheValuesEntered) {
    // Selects the pass: the first show changes the fields and clicks OK, the second leaves them
    // alone and rejects the dialog.
    bool edit = true;
    std::string shot;
    on_show([&](QWidget* w) {
        if (edit) shot = ui::testing::save_screenshot(w, "ui/dialog");
        auto* dlg = qobject_cast<QDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->objectName(), "association");
        EXPECT_EQ(dlg->windowTitle(), "Associate requests");
        bool label_seen = false;
        // Labels have no id to search by, so the one wanted is found by its text, which must also
        // stay plain.
        for (QLabel* l : dlg->findChildren<QLabel*>()) {
            if (l->text() == "Version <i>main/3</i>") {
                label_seen = true;
                EXPECT_EQ(l->textFormat(), Qt::PlainText);
            }
        }
        EXPECT_TRUE(label_seen);
        auto* comment = dlg->findChild<QLineEdit*>("comment");
        auto* keep = dlg->findChild<QCheckBox*>("keep");
        auto* requests = dlg->findChild<QTreeWidget*>("requests");
        auto* owner = dlg->findChild<QTreeWidget*>("owner");
        ASSERT_TRUE(comment && keep && requests && owner);
        EXPECT_EQ(comment->text(), "initial");
        EXPECT_EQ(keep->text(), "Keep for the series");
        ASSERT_EQ(requests->topLevelItemCount(), 2);
        EXPECT_EQ(requests->headerItem()->text(1), "headline");
        EXPECT_EQ(requests->topLevelItem(0)->text(0), "DEF1");
        EXPECT_EQ(requests->topLevelItem(1)->text(2), "bob");
        // A list that takes several rows shows its choice as check boxes, one that takes a single
        // row as the ordinary selection. The two are therefore read and changed in different ways.
        EXPECT_EQ(requests->topLevelItem(0)->checkState(0), Qt::Unchecked);
        EXPECT_EQ(requests->topLevelItem(1)->checkState(0), Qt::Checked);
        EXPECT_TRUE(owner->topLevelItem(0)->isSelected());
        if (!edit) {
            dlg->reject();  // Escape
            return;
        }
        // Each input moves away from its initial value, so a result that merely repeated the form
        // would fail below. The choice in "requests" goes from DEF2 to DEF1, and the owner from
        // ann to bob.
        comment->setText(QString::fromUtf8("typed \u00e9"));
        keep->setChecked(true);
        requests->topLevelItem(0)->setCheckState(0, Qt::Checked);
        requests->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        owner->setCurrentItem(owner->topLevelItem(1));
        // Buttons carry the object name "button:" followed by their id.
        auto* ok = dlg->findChild<QPushButton*>("button:ok");
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(ok->isDefault());
        ok->click();
    });

    auto r = ui::show(form());
    EXPECT_EQ(r.button, "ok");
    EXPECT_EQ(r.text("comment"), "typed \u00e9");
    EXPECT_TRUE(r.checked("keep"));
    EXPECT_EQ(r.selected_keys("requests"), (std::vector<std::string>{"DEF1"}));
    EXPECT_EQ(r.selected_keys("owner"), (std::vector<std::string>{"bob"}));
    EXPECT_FALSE(shot.empty());

    // The form is built anew, so nothing from the first pass remains. Rejecting must answer the
    // cancel button with the initial values, here DEF2.
    edit = false;
    auto c = ui::show(form());
    EXPECT_EQ(c.button, "cancel");
    EXPECT_EQ(c.text("comment"), "initial");
    EXPECT_EQ(c.selected_keys("requests"), (std::vector<std::string>{"DEF2"}));

    auto log = log_entries();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(string_of(log[0], "mode"), "gui");
    // The log names chosen rows by key, not by index.
    EXPECT_EQ(strings_of(log[0].at("answer").at("values").at("requests")), (std::vector<std::string>{"DEF1"}));
    EXPECT_EQ(string_of(log[1].at("answer"), "button"), "cancel");
}

}  // namespace
