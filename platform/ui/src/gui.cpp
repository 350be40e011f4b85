// Window mode: Qt Widgets. Built as the module tlvd_ui_gui, which the host
// loads on first use; only tlvd_ui_gui_module is exported.
#include "host.h"
#include "ui/gui.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QButtonGroup>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

// Shows message boxes and dialogs as modal Qt windows for a host that enters through one exported
// function. The host hands over a table of callbacks there and gets a table of functions back, so
// that exchange comes before all else. Each show function first makes sure a widget application
// can be used, then builds the window, queues the show hook, runs the event loop and reads the
// answer from the widgets. An empty optional tells the host that no window could be shown.
extern char* program_invocation_name;

namespace ui {

namespace {

const detail::GuiHost* host = nullptr;

QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string u8(const QString& s) { return s.toUtf8().toStdString(); }

// Runs the show hook from inside the window's event loop.
void post_hook(QWidget* w) {
    gui::ShowHook hook = host->show_hook();
    // Queued because exec() blocks its caller: the zero timer fires once the event loop runs. With
    // the window as context object, the timer is dropped if the window is destroyed first.
    if (hook) QTimer::singleShot(0, w, [w, hook] { hook(w); });
}

QMessageBox::StandardButton standard(Button b) {
    switch (b) {
    case Button::ok: return QMessageBox::Ok;
    case Button::cancel: return QMessageBox::Cancel;
    case Button::abort: return QMessageBox::Abort;
    case Button::retry: return QMessageBox::Retry;
    case Button::ignore: return QMessageBox::Ignore;
    case Button::yes: return QMessageBox::Yes;
    case Button::no: return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon qt_icon(Icon i) {
    switch (i) {
    case Icon::none: return QMessageBox::NoIcon;
    case Icon::error: return QMessageBox::Critical;
    case Icon::warning: return QMessageBox::Warning;
    case Icon::information: return QMessageBox::Information;
    case Icon::question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QLabel* plain_label(const std::string& text, QWidget* parent) {
    auto* l = new QLabel(q(text), parent);
    l->setTextFormat(Qt::PlainText);  // outside text is never read as markup
    l->setWordWrap(true);
    return l;
}

// Tries a real connection, since a socket file can remain after its server has gone. An abstract
// name starts with a NUL byte and is delimited by the address length alone, so the length must be
// exact: for the 17 characters of "/tmp/.X11-unix/X0", 18 bytes after the start of sun_path,
// against 17 for the file.
bool connects(const std::string& path, bool abstract) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // Leaves room for the leading NUL of an abstract name and a closing NUL; a longer path counts
    // as not connecting.
    if (path.size() + 2 > sizeof a.sun_path) return false;
    std::memcpy(a.sun_path + (abstract ? 1 : 0), path.data(), path.size());
    socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), len) == 0;
    ::close(fd);
    return ok;
}

// Qt ends the process when it cannot reach its display. A local X display
// (":N" or "unix:N") whose server is not listening counts as no display, so
// the box goes to the terminal instead.
bool display_reachable() {
    // With either variable set, Qt may not use X at all, so a dead X server proves nothing.
    if (std::getenv("QT_QPA_PLATFORM") || std::getenv("WAYLAND_DISPLAY")) return true;
    const char* d = std::getenv("DISPLAY");
    if (!d) return true;
    std::string display = d;
    if (display.rfind("unix:", 0) == 0) display.erase(0, 4);
    if (display.empty() || display[0] != ':') return true;  // remote: left to Qt
    // Drops the screen: ":0.0" gives "0". Without a dot, find() answers npos and the count stays
    // large enough to take the rest, so ":10" gives "10".
    std::string number = display.substr(1, display.find('.') - 1);
    std::string socket = "/tmp/.X11-unix/X" + number;
    return connects(socket, true) || connects(socket, false);
}

// The process's QApplication, made on first use when there is none; null when
// the process already has a core application that is not a widget one.
QApplication* application() {
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    if (QCoreApplication* app = QCoreApplication::instance()) return qobject_cast<QApplication*>(app);
    // Lives for the rest of the process; Qt keeps pointers to argc and argv.
    static int argc = 1;
    static char* argv[] = {program_invocation_name, nullptr};
    return new QApplication(argc, argv);
}

// The application for a window, or null (said on stderr) to use the terminal.
QApplication* usable_application() {
    // The display is tested before the application is made, as a failed construction would end the
    // process. display_reachable() answers false only with DISPLAY set, so the text below never
    // takes a null.
    if (!QCoreApplication::instance() && !display_reachable()) {
        host->warn(std::string("cannot reach the display \"") + std::getenv("DISPLAY") + "\": using the terminal");
        return nullptr;
    }
    if (QApplication* app = application()) return app;
    host->warn("the process has a non-widget Qt application: using the terminal");
    return nullptr;
}

std::optional<Button> show_message(const Message& m) {
    if (!usable_application()) return std::nullopt;
    QMessageBox box;
    box.setObjectName("tlvd-message");
    box.setWindowTitle(q(m.caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(q(m.text));
    box.setIcon(qt_icon(m.icon));
    std::map<QAbstractButton*, Button> answers;
    for (std::size_t i = 0; i < m.buttons.size(); ++i) {
        QPushButton* b = box.addButton(standard(m.buttons[i]));
        answers[b] = m.buttons[i];
        if (i == (m.default_button < m.buttons.size() ? m.default_button : 0)) box.setDefaultButton(b);
    }
    Button fallback = host->fallback_message_button(m);
    // Escape answers Cancel where offered, or the only button there is. For other boxes, such as
    // Yes and No, Qt's own rules decide.
    if (fallback == Button::cancel || m.buttons.size() == 1) box.setEscapeButton(box.button(standard(fallback)));
    post_hook(&box);
    box.exec();
    auto it = answers.find(box.clickedButton());
    return it == answers.end() ? fallback : it->second;
}

// The widgets of one field; each kind is made and read back by its own pair
// of functions.
struct Control {
    // At most one pointer is set, none for a label. The dialog owns the widgets, so they can be
    // read only while it exists.
    QLineEdit* line = nullptr;
    QPlainTextEdit* area = nullptr;
    QCheckBox* check = nullptr;
    QRadioButton* radio = nullptr;
    QTreeWidget* list = nullptr;
};

void add_label(QFormLayout* form, QWidget* parent, const Field& f, Control&) {
    form->addRow(plain_label(f.label, parent));
}

void add_text(QFormLayout* form, QWidget* parent, const Field& f, Control& c) {
    if (f.multiline) {
        c.area = new QPlainTextEdit(parent);
        c.area->setObjectName(q(f.id));
        c.area->setPlainText(q(f.text));
        form->addRow(plain_label(f.label, parent), c.area);
    } else {
        c.line = new QLineEdit(parent);
        c.line->setObjectName(q(f.id));
        c.line->setText(q(f.text));
        if (f.secret) c.line->setEchoMode(QLineEdit::Password);
        form->addRow(plain_label(f.label, parent), c.line);
    }
}

void add_check(QFormLayout* form, QWidget* parent, const Field& f, Control& c) {
    c.check = new QCheckBox(q(f.label), parent);
    c.check->setObjectName(q(f.id));
    c.check->setChecked(f.checked);
    form->addRow(c.check);
}

// Radios of one group share a button group, owned by the dialog.
void add_radio(QFormLayout* form, QWidget* parent, const Field& f, Control& c) {
    c.radio = new QRadioButton(q(f.label), parent);
    c.radio->setObjectName(q(f.id));
    c.radio->setChecked(f.checked);
    QString name = q("group:" + f.group);
    // Qt would otherwise treat all radios under one parent as a single exclusive set. The first
    // radio of a group makes the button group and later ones find it by name, even with other
    // fields in between.
    auto* group = parent->findChild<QButtonGroup*>(name, Qt::FindDirectChildrenOnly);
    if (!group) {
        group = new QButtonGroup(parent);
        group->setObjectName(name);
    }
    group->addButton(c.radio);
    form->addRow(c.radio);
}

void add_list(QFormLayout* form, QWidget* parent, const Field& f, Control& c) {
    if (!f.label.empty()) form->addRow(plain_label(f.label, parent));
    c.list = new QTreeWidget(parent);
    c.list->setObjectName(q(f.id));
    c.list->setRootIsDecorated(false);
    // Rows wider than the headings still show all their cells: two headings and a row of three
    // cells make three columns.
    int ncols = static_cast<int>(f.columns.size());
    for (const Row& r : f.rows) ncols = std::max(ncols, static_cast<int>(r.cells.size()));
    c.list->setColumnCount(std::max(ncols, 1));
    if (f.columns.empty()) {
        c.list->setHeaderHidden(true);
    } else {
        QStringList heads;
        for (const std::string& h : f.columns) heads << q(h);
        c.list->setHeaderLabels(heads);
    }
    // A multiple-choice list is answered by check marks in the first column, so highlighting is
    // turned off there.
    c.list->setSelectionMode(f.multiple ? QAbstractItemView::NoSelection : QAbstractItemView::SingleSelection);
    for (std::size_t r = 0; r < f.rows.size(); ++r) {
        auto* item = new QTreeWidgetItem(c.list);
        for (std::size_t col = 0; col < f.rows[r].cells.size(); ++col)
            item->setText(static_cast<int>(col), q(f.rows[r].cells[col]));
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<qulonglong>(r)));
        bool on = std::find(f.selected.begin(), f.selected.end(), r) != f.selected.end();
        if (f.multiple) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        } else if (on) {
            item->setSelected(true);
            c.list->setCurrentItem(item);
        }
    }
    for (int col = 0; col < c.list->columnCount(); ++col) c.list->resizeColumnToContents(col);
    form->addRow(c.list);
}

void add_field(QFormLayout* form, QWidget* parent, const Field& f, Control& c) {
    switch (f.kind) {
    case Field::Kind::label: add_label(form, parent, f, c); break;
    case Field::Kind::text: add_text(form, parent, f, c); break;
    case Field::Kind::check: add_check(form, parent, f, c); break;
    case Field::Kind::radio: add_radio(form, parent, f, c); break;
    case Field::Kind::list: add_list(form, parent, f, c); break;
    }
    for (QWidget* w : std::initializer_list<QWidget*>{c.line, c.area, c.check, c.radio, c.list})
        if (w) w->setEnabled(f.enabled);
}

void read_text(Field& f, const Control& c) {
    if (c.line) f.text = u8(c.line->text());
    if (c.area) f.text = u8(c.area->toPlainText());
}

void read_check(Field& f, const Control& c) { f.checked = c.check->isChecked(); }

void read_radio(Field& f, const Control& c) { f.checked = c.radio->isChecked(); }

// The position of an item is the index of its row, as add_list() appends the items in row order
// and does not sort them. Walking from the top also leaves the indexes ascending.
void read_list(Field& f, const Control& c) {
    f.selected.clear();
    for (int k = 0; k < c.list->topLevelItemCount(); ++k) {
        QTreeWidgetItem* item = c.list->topLevelItem(k);
        bool on = f.multiple ? item->checkState(0) == Qt::Checked : item->isSelected();
        if (on) f.selected.push_back(static_cast<std::size_t>(k));
    }
}

void read_field(Field& f, const Control& c) {
    switch (f.kind) {
    case Field::Kind::label: break;
    case Field::Kind::text: read_text(f, c); break;
    case Field::Kind::check: read_check(f, c); break;
    case Field::Kind::radio: read_radio(f, c); break;
    case Field::Kind::list: read_list(f, c); break;
    }
}

std::optional<DialogResult> show_dialog(const Dialog& d) {
    if (!usable_application()) return std::nullopt;
    QDialog dlg;
    dlg.setObjectName(q(d.name));
    dlg.setWindowTitle(q(d.title));
    auto* outer = new QVBoxLayout(&dlg);
    auto* form = new QFormLayout;
    outer->addLayout(form);

    std::vector<Control> controls(d.fields.size());
    for (std::size_t i = 0; i < d.fields.size(); ++i) add_field(form, &dlg, d.fields[i], controls[i]);

    std::string pressed;
    auto* row = new QHBoxLayout;
    row->addStretch();
    // A reference into d.buttons, so comparing addresses below marks exactly one button even when
    // several are flagged as default.
    const DialogButton& def = host->default_dialog_button(d);
    for (const DialogButton& b : d.buttons) {
        auto* pb = new QPushButton(q(b.label), &dlg);
        pb->setObjectName(q("button:" + b.id));
        // Otherwise a button that gets the focus would take over as default and Enter would press
        // it.
        pb->setAutoDefault(false);
        if (&b == &def) pb->setDefault(true);
        // The references stay valid because clicks arrive only while exec() runs in this function;
        // the id is recorded before accept() ends that loop.
        QObject::connect(pb, &QPushButton::clicked, &dlg, [&dlg, &pressed, id = b.id] {
            pressed = id;
            dlg.accept();
        });
        row->addWidget(pb);
    }
    outer->addLayout(row);

    post_hook(&dlg);
    dlg.exec();

    DialogResult r;
    r.fields = d.fields;
    // The host refuses empty button ids, so an empty string means that the window was closed or
    // Escape pressed.
    r.button = pressed.empty() ? host->fallback_dialog_button(d).id : pressed;
    // Read while the dialog still exists, and whichever button was pressed: a cancelled dialog
    // also answers what was entered.
    for (std::size_t i = 0; i < r.fields.size(); ++i) read_field(r.fields[i], controls[i]);
    return r;
}

const detail::GuiModule module = {show_message, show_dialog, application};

}  // namespace

}  // namespace ui

// C linkage keeps the symbol name plain, which the loader needs to find it by dlsym(). The host's
// table is borrowed and must outlive every call; it is stored first because the show functions
// call through it.
extern "C" __attribute__((visibility("default"))) const ui::detail::GuiModule* tlvd_ui_gui_module(
    const ui::detail::GuiHost* h) {
    ui::host = h;
    return &ui::module;
}
