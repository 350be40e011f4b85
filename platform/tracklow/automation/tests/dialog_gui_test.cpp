// The association dialog's window under Qt's offscreen platform: it offers
// the records with id, headline and owner, the associated ones checked, and
// the records checked when a button is clicked are the ones chosen.
#include "test_support.h"

#include "ui/gui.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTreeWidget>

using namespace tlauto_test;

namespace {

class DialogWindowTest : public AutomationTest {
protected:
    void SetUp() override {
        AutomationTest::SetUp();
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("TLVD_UI", "gui", 1);
    }
    void TearDown() override {
        ui::gui::set_show_hook({});
        AutomationTest::TearDown();
    }
    // Runs body on the window; a window the body left open is dismissed.
    static void on_show(std::function<void(QWidget*)> body) {
        ui::gui::set_show_hook([body](QWidget* w) {
            body(w);
            if (auto* dlg = qobject_cast<QDialog*>(w); dlg && dlg->isVisible()) dlg->reject();
        });
    }
};

}  // namespace

TEST_F(DialogWindowTest, WindowOffersTheRecordsAndAnswersTheClick) {
    IApplication2Ptr app;
    ASSERT_EQ(S_OK, app.CreateInstance(CLSID_Application2));
    ISessionPtr s = app->GetSession_();
    IAssociateDialogPtr dlg = s->CreateAssociateDialog_();
    dlg->PutEntityDefName(_bstr_t("defect"));
    dlg->PutTitle(_bstr_t("Checkout /vobs/a/f.c"));
    dlg->PutQueryDef(s->GetOAdSession()->BuildQuery_(_bstr_t("defect")));
    dlg->PutAssociatedDefectArray(string_array({"DEF0002"}));

    struct Seen {
        QString title;
        int rows = 0;
        QStringList first_row;
        Qt::CheckState associated = Qt::Unchecked, other = Qt::Checked;
        bool series_button = false;
    } seen;
    on_show([&](QWidget* w) {
        auto* d = qobject_cast<QDialog*>(w);
        ASSERT_NE(nullptr, d);
        EXPECT_EQ("tracklow-associate", d->objectName());
        seen.title = d->windowTitle();
        auto* list = d->findChild<QTreeWidget*>("records");
        ASSERT_NE(nullptr, list);
        seen.rows = list->topLevelItemCount();
        ASSERT_EQ(3, seen.rows);
        for (int c = 0; c < 3; ++c) seen.first_row << list->topLevelItem(0)->text(c);
        seen.associated = list->topLevelItem(1)->checkState(0);
        seen.other = list->topLevelItem(0)->checkState(0);
        seen.series_button = d->findChild<QPushButton*>("button:series") != nullptr;
        // Choose DEF0003 as well, then OK for the rest of the series.
        list->topLevelItem(2)->setCheckState(0, Qt::Checked);
        auto* series = d->findChild<QPushButton*>("button:series");
        ASSERT_NE(nullptr, series);
        series->click();
    });
    EXPECT_EQ(2, dlg->StartDialog_(VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE));
    EXPECT_EQ("Checkout /vobs/a/f.c", seen.title.toStdString());
    EXPECT_EQ((QStringList{"DEF0001", "Request 1", "alice"}), seen.first_row);
    EXPECT_EQ(Qt::Checked, seen.associated);
    EXPECT_EQ(Qt::Unchecked, seen.other);
    EXPECT_TRUE(seen.series_button);

    IAssociatedEntitiesPtr chosen = dlg->GetAssociatedEntities();
    ASSERT_EQ(2, chosen->GetCount());
    EXPECT_EQ("DEF0002", str(chosen->GetItem(1)->GetName()));
    EXPECT_EQ("DEF0003", str(chosen->GetItem(2)->GetName()));

    // Closing the window is a cancel, and nothing is chosen.
    on_show([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(1, dlg->StartDialog_(VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE));
    EXPECT_EQ(0, dlg->GetAssociatedEntities()->GetCount());
}
