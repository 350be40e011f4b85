// Window mode: Qt widgets for the windows of the model, and the sheet as a
// Qt dialog (tabs, or a stacked widget in wizard mode).
#include "afxdlgs.h"
#include "mfc/testing.h"
#include "window.h"

#include "ui/gui.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <mutex>

namespace {

std::mutex hook_mutex;
std::function<void(QWidget*)> sheet_hook;

QString q(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
std::u16string u(const QString& s) { return s.toStdU16String(); }

// Mnemonic markers are dropped from labels; buttons keep them.
QString no_mnemonic(const std::u16string& s) {
    QString t = q(s);
    t.remove(QChar('&'));
    return t;
}

// Tells the model that the user opens the list, then shows it with the
// entries the handler may have added.
class DropDownCombo : public QComboBox {
public:
    DropDownCombo(mfc::detail::Window* w, QWidget* parent) : QComboBox(parent), w_(w) {}
    void showPopup() override {
        mfc::detail::user_dropdown(w_);
        QComboBox::showPopup();
    }

private:
    mfc::detail::Window* w_;
};

QFont qfont(const mfc::detail::FontData& f) {
    QFont font(q(f.face));
    font.setPointSizeF(f.tenths / 10.0);
    return font;
}

}  // namespace

namespace mfc::testing {
void set_sheet_hook(std::function<void(QWidget*)> hook) {
    std::lock_guard<std::mutex> lock(hook_mutex);
    sheet_hook = std::move(hook);
}
}  // namespace mfc::testing

namespace mfc::detail {

bool gui_available() { return ui::gui::application() != nullptr; }

// A button's text broken at a blank where it is too wide for one line and
// the button has room for two, as a template's two-line buttons show it.
QString wrapped(const QAbstractButton* b, const QString& text) {
    const QFontMetrics fm(b->font());
    const bool radio = qobject_cast<const QRadioButton*>(b) != nullptr;
    const QStyle* st = b->style();
    const int indent = st->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth) +
                       st->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing) +
                       fm.horizontalAdvance(u' ');
    if (b->height() < 2 * fm.height() || indent + fm.horizontalAdvance(text) <= b->width()) return text;
    // The latest blank whose two lines both fit; else the latest whose first does.
    int cut = -1, first_fits = -1;
    for (int i = text.indexOf(u' '); i > 0 && indent + fm.horizontalAdvance(text.left(i)) <= b->width();
         i = text.indexOf(u' ', i + 1)) {
        first_fits = i;
        if (indent + fm.horizontalAdvance(text.mid(i + 1)) <= b->width()) cut = i;
    }
    if (cut < 0) cut = first_fits;
    return cut < 0 ? text : text.left(cut) + u'\n' + text.mid(cut + 1);
}

void gui_font(Window* w) {
    if (!w->widget) return;
    const FontData* f = w->font;
    if (!f) return;
    w->widget->setFont(qfont(*f));
}

void gui_sync(Window* w) {
    QWidget* widget = w->widget;
    if (!widget) return;
    w->syncing = true;
    QSignalBlocker block(widget);
    widget->setEnabled(w->enabled);
    if (w->kind != Kind::dialog) widget->setVisible(w->visible);
    switch (w->kind) {
    case Kind::label: static_cast<QLabel*>(widget)->setText(no_mnemonic(w->text)); break;
    case Kind::group: static_cast<QGroupBox*>(widget)->setTitle(q(w->text)); break;
    case Kind::button:
    case Kind::defbutton: static_cast<QPushButton*>(widget)->setText(q(w->text)); break;
    case Kind::radio:
    case Kind::check: {
        auto* b = static_cast<QAbstractButton*>(widget);
        b->setText(wrapped(b, q(w->text)));
        b->setChecked(w->checked != 0);
        break;
    }
    case Kind::edit: {
        auto* e = static_cast<QLineEdit*>(widget);
        if (e->text() != q(w->text)) e->setText(q(w->text));
        break;
    }
    case Kind::listbox:
    case Kind::checklist: {
        auto* l = static_cast<QListWidget*>(widget);
        l->clear();
        for (const Item& it : w->items) {
            auto* item = new QListWidgetItem(q(it.text), l);
            if (w->kind == Kind::checklist) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(it.check ? Qt::Checked : Qt::Unchecked);
            }
        }
        l->setCurrentRow(w->cur);
        break;
    }
    case Kind::combobox: {
        auto* c = static_cast<QComboBox*>(widget);
        c->clear();
        for (const Item& it : w->items) c->addItem(q(it.text));
        c->setCurrentIndex(w->cur);
        if (c->isEditable()) c->setEditText(q(w->text));
        break;
    }
    case Kind::dialog:
    case Kind::control: break;
    }
    w->syncing = false;
}

namespace {

QWidget* make_widget(Window* w, QWidget* parent) {
    QWidget* widget = nullptr;
    switch (w->kind) {
    case Kind::label: {
        auto* l = new QLabel(parent);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        widget = l;
        break;
    }
    case Kind::group: widget = new QGroupBox(parent); break;
    case Kind::button:
    case Kind::defbutton: {
        auto* b = new QPushButton(parent);
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, b, [w] { user_click(w); });
        widget = b;
        break;
    }
    case Kind::radio: {
        auto* b = new QRadioButton(parent);
        b->setAutoExclusive(false);  // the group is the model's
        QObject::connect(b, &QRadioButton::clicked, b, [w] { user_click(w); });
        widget = b;
        break;
    }
    case Kind::check: {
        auto* b = new QCheckBox(parent);
        QObject::connect(b, &QCheckBox::clicked, b, [w] { user_click(w); });
        widget = b;
        break;
    }
    case Kind::edit: {
        auto* e = new QLineEdit(parent);
        if (w->style & tlvd_rc::kPassword) e->setEchoMode(QLineEdit::Password);
        QObject::connect(e, &QLineEdit::textEdited, e, [w](const QString& t) { user_text(w, u(t)); });
        QObject::connect(e, &QLineEdit::editingFinished, e, [w] { user_leave(w); });
        widget = e;
        break;
    }
    case Kind::listbox:
    case Kind::checklist: {
        auto* l = new QListWidget(parent);
        QObject::connect(l, &QListWidget::currentRowChanged, l, [w](int row) {
            if (!w->syncing) user_select(w, row);
        });
        if (w->kind == Kind::checklist)
            QObject::connect(l, &QListWidget::itemChanged, l, [w, l](QListWidgetItem* item) {
                if (!w->syncing) user_check_item(w, l->row(item), item->checkState() == Qt::Checked ? 1 : 0);
            });
        widget = l;
        break;
    }
    case Kind::combobox: {
        auto* c = new DropDownCombo(w, parent);
        c->setEditable((w->style & tlvd_rc::kComboTypeMask) != tlvd_rc::kComboDropDownList);
        QObject::connect(c, &QComboBox::activated, c, [w](int i) { user_select(w, i); });
        if (c->isEditable())
            QObject::connect(c, &QComboBox::editTextChanged, c, [w](const QString& t) {
                if (!w->syncing) user_text(w, u(t));
            });
        widget = c;
        break;
    }
    case Kind::control: widget = w->control->create_widget(parent); break;
    case Kind::dialog: break;
    }
    return widget;
}

}  // namespace

void gui_build(Window* dialog, QWidget* container) {
    dialog->widget = container;
    // Dialog base units as the window system takes them from the font: the
    // mean width of the Latin letters, and the line height.
    QFontMetrics fm(qfont(dialog->font ? *dialog->font : dialog->template_font));
    double bx = (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2,
           by = fm.height();
    container->setFont(qfont(dialog->template_font));
    container->setFixedSize(static_cast<int>(dialog->cx * bx / 4), static_cast<int>(dialog->cy * by / 8));
    for (auto& c : dialog->children) {
        Window* w = c.get();
        QWidget* widget = make_widget(w, container);
        if (!widget) continue;
        widget->setObjectName(QString::number(w->id));
        int h = static_cast<int>(w->cy * by / 8);
        if (w->kind == Kind::combobox) h = widget->sizeHint().height();
        widget->setGeometry(static_cast<int>(w->x * bx / 4), static_cast<int>(w->y * by / 8),
                            static_cast<int>(w->cx * bx / 4), h);
        if (w->kind == Kind::group) widget->lower();
        w->widget = widget;
        gui_sync(w);
        gui_font(w);
    }
    gui_font(dialog);
}

INT_PTR gui_run_sheet(CPropertySheet* sheet) {
    QDialog dlg;
    dlg.setObjectName("sheet");
    dlg.setWindowTitle(no_mnemonic(sheet->GetTitle().str()));
    auto* outer = new QVBoxLayout(&dlg);
    QTabWidget* tabs = nullptr;
    QStackedWidget* stack = nullptr;
    std::vector<QWidget*> containers;
    for (int i = 0; i < sheet->GetPageCount(); ++i) {
        auto* c = new QWidget;
        c->setObjectName(QString("page:%1").arg(sheet->GetPage(i)->TemplateId()));
        containers.push_back(c);
    }
    if (sheet->IsWizard()) {
        stack = new QStackedWidget(&dlg);
        for (QWidget* c : containers) stack->addWidget(c);
        outer->addWidget(stack);
    } else {
        tabs = new QTabWidget(&dlg);
        for (int i = 0; i < sheet->GetPageCount(); ++i)
            tabs->addTab(containers[static_cast<size_t>(i)], no_mnemonic(sheet->GetPage(i)->Caption().str()));
        outer->addWidget(tabs);
    }
    auto* row = new QHBoxLayout;
    row->addStretch();
    std::map<std::string, QPushButton*> buttons;
    auto add = [&](const char* id, const QString& label, std::function<void()> act) {
        auto* b = new QPushButton(label, &dlg);
        b->setObjectName(QString("button:") + id);
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, &dlg, std::move(act));
        row->addWidget(b);
        buttons[id] = b;
    };
    if (sheet->IsWizard()) {
        add("back", "< &Back", [sheet] { sheet->DoBack(); });
        add("next", "&Next >", [sheet] { sheet->DoNext(); });
        add("finish", "Finish", [sheet] { sheet->DoFinish(); });
        add("cancel", "Cancel", [sheet] { sheet->DoCancel(); });
    } else {
        add("ok", "OK", [sheet] { sheet->DoOK(); });
        add("cancel", "Cancel", [sheet] { sheet->DoCancel(); });
        add("apply", "&Apply", [sheet] { sheet->DoApply(); });
    }
    add("help", "Help", [sheet] { sheet->DoHelp(); });
    outer->addLayout(row);

    bool switching = false;
    auto refresh = [&] {
        for (int i = 0; i < sheet->GetPageCount(); ++i) {
            CPropertyPage* p = sheet->GetPage(i);
            Window* w = window(p->m_hWnd);
            if (w && !w->widget) gui_build(w, containers[static_cast<size_t>(i)]);
        }
        CPropertySheet::ButtonState s = sheet->Buttons();
        if (sheet->IsWizard()) {
            buttons["back"]->setEnabled(s.back);
            buttons["next"]->setEnabled(s.next);
            buttons["finish"]->setEnabled(s.finish);
            buttons["finish"]->setText(q(s.finish_text.str()));
            stack->setCurrentIndex(sheet->GetActiveIndex());
        } else {
            buttons["apply"]->setEnabled(s.apply);
            switching = true;
            tabs->setCurrentIndex(sheet->GetActiveIndex());
            switching = false;
        }
        if (sheet->Ended()) dlg.done(0);
    };
    static std::function<void()>* current = nullptr;
    std::function<void()> refresh_fn = refresh;
    std::function<void()>* saved = current;
    current = &refresh_fn;
    void (*saved_hook)() = sheet_refresh;
    sheet_refresh = [] {
        if (current) (*current)();
    };
    if (tabs)
        QObject::connect(tabs, &QTabWidget::currentChanged, &dlg, [&](int index) {
            if (switching) return;
            sheet->SetActivePage(index);
            refresh();
        });
    QObject::connect(&dlg, &QDialog::rejected, &dlg, [sheet] {
        if (!sheet->Ended()) sheet->DoCancel();
    });
    refresh();

    std::function<void(QWidget*)> hook;
    {
        std::lock_guard<std::mutex> lock(hook_mutex);
        hook = sheet_hook;
    }
    if (hook) QTimer::singleShot(0, &dlg, [&dlg, hook] { hook(&dlg); });
    if (!sheet->Ended()) dlg.exec();
    // Closing the window counts as Cancel.
    if (!sheet->Ended()) sheet->EndDialog(IDCANCEL);
    sheet_refresh = saved_hook;
    current = saved;
    for (int i = 0; i < sheet->GetPageCount(); ++i)
        if (Window* w = window(sheet->GetPage(i)->m_hWnd)) {
            for (auto& c : w->children) c->widget = nullptr;
            w->widget = nullptr;
        }
    return 0;
}

}  // namespace mfc::detail
