// Mode selection, the script, the log and the dispatch to the modes.
#include "host.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>

// Picks a mode for each box or dialog, gets an answer in it and logs the outcome as one JSON line.
// Both show() functions take the same path: script mode always ends with an answer, a window that
// cannot be shown falls to the terminal, and a missing terminal falls to stderr with the default
// button. Dialogs pass through normalized() first, and later steps rely on its guarantees of at
// least one button, unique ids and valid selections. Script answers are taken in turn through a
// position file that processes share under a lock.
extern char* program_invocation_short_name;

namespace ui {

namespace {

// Objects keep their members in the order written.
using Json = nlohmann::ordered_json;

// One line of JSON; non-ASCII stays UTF-8, invalid sequences become U+FFFD.
std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Parses a JSON text; on failure answers nothing and says why and where.
std::optional<Json> parse_json(std::string_view text, std::string& why) {
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& e) {
        // what() reads "[json.exception.parse_error.101] parse error at ...".
        std::string_view w = e.what();
        if (std::size_t end = w.find("] "); w.starts_with('[') && end != std::string_view::npos) w.remove_prefix(end + 2);
        why = std::string(w);
        return std::nullopt;
    }
}

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// Only ASCII letters change, so UTF-8 sequences pass through intact and the result does not depend
// on the locale.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return std::string(s.substr(b, e - b));
}

// Guards the set in warn_once() and keeps lines written to stderr by different threads apart. It
// is not recursive: code that holds it must not call detail::warn().
std::mutex warn_mutex;

// Warns about a bad TLVD_UI once per distinct text.
void warn_once(const std::string& text) {
    static std::set<std::string> said;
    {
        // Released before detail::warn() below, which takes the same mutex and would otherwise
        // deadlock.
        std::lock_guard<std::mutex> lock(warn_mutex);
        if (!said.insert(text).second) return;
    }
    detail::warn(text);
}

}  // namespace

// ---- Modes ------------------------------------------------------------------

Mode current_mode() {
    // Read afresh at each call, so a change of the environment takes effect with the next box.
    bool display = env_set("DISPLAY") || env_set("WAYLAND_DISPLAY") || env_set("QT_QPA_PLATFORM");
    if (const char* v = std::getenv("TLVD_UI"); v && *v) {
        std::string name = lower(trim(v));
        if (name == "script") return Mode::script;
        if (name == "tty") return Mode::tty;
        if (name == "gui") {
            if (display) return Mode::gui;
            warn_once("TLVD_UI=gui but no display (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM): using the terminal");
            return Mode::tty;
        }
        warn_once("unknown TLVD_UI value \"" + std::string(v) + "\" (gui, tty or script): using the default");
    }
    return display ? Mode::gui : Mode::tty;
}

const char* mode_name(Mode m) {
    switch (m) {
    case Mode::gui: return "gui";
    case Mode::tty: return "tty";
    case Mode::script: return "script";
    }
    return "?";
}

// These names are also what script answers are matched against and what the log holds, so changing
// one breaks existing scripts.
const char* button_name(Button b) {
    switch (b) {
    case Button::ok: return "OK";
    case Button::cancel: return "Cancel";
    case Button::abort: return "Abort";
    case Button::retry: return "Retry";
    case Button::ignore: return "Ignore";
    case Button::yes: return "Yes";
    case Button::no: return "No";
    }
    return "?";
}

const char* icon_name(Icon i) {
    switch (i) {
    case Icon::none: return "none";
    case Icon::error: return "error";
    case Icon::warning: return "warning";
    case Icon::information: return "information";
    case Icon::question: return "question";
    }
    return "?";
}

// ---- Descriptions -----------------------------------------------------------

Field Field::make_label(std::string text) {
    Field f;
    f.kind = Kind::label;
    f.label = std::move(text);
    return f;
}

Field Field::make_text(std::string id, std::string label, std::string text) {
    Field f;
    f.kind = Kind::text;
    f.id = std::move(id);
    f.label = std::move(label);
    f.text = std::move(text);
    return f;
}

Field Field::make_check(std::string id, std::string label, bool checked) {
    Field f;
    f.kind = Kind::check;
    f.id = std::move(id);
    f.label = std::move(label);
    f.checked = checked;
    return f;
}

Field Field::make_radio(std::string id, std::string label, std::string group, bool checked) {
    Field f = make_check(std::move(id), std::move(label), checked);
    f.kind = Kind::radio;
    f.group = std::move(group);
    return f;
}

Field Field::make_list(std::string id, std::string label, std::vector<std::string> columns, std::vector<Row> rows,
                       bool multiple, std::vector<std::size_t> selected) {
    Field f;
    f.kind = Kind::list;
    f.id = std::move(id);
    f.label = std::move(label);
    f.columns = std::move(columns);
    f.rows = std::move(rows);
    f.multiple = multiple;
    f.selected = std::move(selected);
    return f;
}

// Labels are passed over because their ids are not checked and may be empty or repeated. The
// pointer leads into fields, so it lasts only while this result lives and its fields are not
// replaced; it is null for an unknown id.
const Field* DialogResult::field(std::string_view id) const {
    for (const Field& f : fields)
        if (f.kind != Field::Kind::label && f.id == id) return &f;
    return nullptr;
}

std::string DialogResult::text(std::string_view id) const {
    const Field* f = field(id);
    return f ? f->text : std::string();
}

bool DialogResult::checked(std::string_view id) const {
    const Field* f = field(id);
    return f && f->checked;
}

std::vector<std::size_t> DialogResult::selected(std::string_view id) const {
    const Field* f = field(id);
    return f ? f->selected : std::vector<std::size_t>();
}

// Turns indexes into row keys, in the order of selected. Each index must lie within rows;
// normalized() checks that for the initial selection.
std::vector<std::string> DialogResult::selected_keys(std::string_view id) const {
    std::vector<std::string> keys;
    if (const Field* f = field(id))
        for (std::size_t i : f->selected) keys.push_back(f->rows[i].key);
    return keys;
}

namespace detail {

// Needs at least one button, which show() makes sure of. An index past the end means the first
// button: with two buttons, a default of 5 gives button 0.
Button default_button(const Message& m) {
    return m.buttons[m.default_button < m.buttons.size() ? m.default_button : 0];
}

// Answers for a box that got no usable choice: Cancel when offered, else the default, so a Yes/No
// box with default 1 answers No.
Button fallback_button(const Message& m) {
    if (std::find(m.buttons.begin(), m.buttons.end(), Button::cancel) != m.buttons.end()) return Button::cancel;
    return default_button(m);
}

// The first flagged button wins, and without a flag the first of all. The reference points into
// d.buttons, which lets callers compare addresses, so d must outlive it.
const DialogButton& default_button(const Dialog& d) {
    for (const DialogButton& b : d.buttons)
        if (b.is_default) return b;
    return d.buttons.front();
}

const DialogButton& fallback_button(const Dialog& d) {
    for (const DialogButton& b : d.buttons)
        if (b.is_cancel) return b;
    return default_button(d);
}

// Builds the whole line before a single write, so that lines from several processes are less
// likely to mix. The result is ignored: there is nowhere left to report a failure.
void warn(const std::string& text) {
    std::string line = "tlvd-ui: " + text + "\n";
    std::lock_guard<std::mutex> lock(warn_mutex);
    (void)!::write(2, line.data(), line.size());
}

}  // namespace detail

namespace {

// Checks a dialog description and fills in what may be left out.
Dialog normalized(const Dialog& in) {
    Dialog d = in;
    if (d.buttons.empty()) {
        d.buttons.push_back({"ok", "OK", true, false});
        d.buttons.push_back({"cancel", "Cancel", false, true});
    }
    std::set<std::string> ids;
    for (DialogButton& b : d.buttons) {
        if (b.id.empty()) throw std::invalid_argument("dialog button without an id");
        if (!ids.insert(b.id).second) throw std::invalid_argument("duplicate dialog button id \"" + b.id + "\"");
        if (b.label.empty()) b.label = b.id;
    }
    ids.clear();
    std::set<std::string> groups_checked;
    for (Field& f : d.fields) {
        // Labels hold no value, so their ids need not exist or be unique.
        if (f.kind == Field::Kind::label) continue;
        if (f.id.empty()) throw std::invalid_argument("dialog field without an id");
        if (!ids.insert(f.id).second) throw std::invalid_argument("duplicate dialog field id \"" + f.id + "\"");
        // insert() runs only for checked radios, so a group enters the set with its first checked
        // radio and a second one throws. Radios with an empty group name form one group together.
        if (f.kind == Field::Kind::radio && f.checked && !groups_checked.insert(f.group).second)
            throw std::invalid_argument("several radios of group \"" + f.group + "\" checked");
        if (f.kind != Field::Kind::list) continue;
        std::set<std::string> keys;
        for (std::size_t i = 0; i < f.rows.size(); ++i) {
            Row& r = f.rows[i];
            // A row without a key is named by its first cell, or by its index when it has no
            // cells: an empty row at index 2 gets "2". Uniqueness is checked on the resulting key,
            // so two rows that start with the same cell need keys of their own.
            if (r.key.empty()) r.key = r.cells.empty() ? std::to_string(i) : r.cells.front();
            if (!keys.insert(r.key).second)
                throw std::invalid_argument("duplicate row key \"" + r.key + "\" in list \"" + f.id + "\"");
        }
        // Sorting first lets unique() remove all duplicates and puts the largest index last, where
        // one comparison checks the range. {2, 0, 2} becomes {0, 2}, which passes with three rows
        // and throws with two. Duplicates go before the count below, so {1, 1} is one choice.
        std::sort(f.selected.begin(), f.selected.end());
        f.selected.erase(std::unique(f.selected.begin(), f.selected.end()), f.selected.end());
        if (!f.selected.empty() && f.selected.back() >= f.rows.size())
            throw std::invalid_argument("selection out of range in list \"" + f.id + "\"");
        if (!f.multiple && f.selected.size() > 1)
            throw std::invalid_argument("several rows chosen in single-choice list \"" + f.id + "\"");
    }
    return d;
}

// ---- The log ----------------------------------------------------------------

void write_all(int fd, const std::string& s) {
    // write() may take only part of the data; the rest follows from where it stopped, and a call
    // interrupted by a signal is repeated.
    std::size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category());
        }
        done += static_cast<std::size_t>(n);
    }
}

void write_log(Mode mode, const std::string& line) {
    const char* path = std::getenv("TLVD_UI_LOG");
    std::string text = line + "\n";
    // Without a log file only script mode prints the line; the other modes drop it.
    if (!path || !*path) {
        if (mode == Mode::script) {
            std::lock_guard<std::mutex> lock(warn_mutex);
            (void)!::write(2, text.data(), text.size());
        }
        return;
    }
    // O_APPEND moves each write to the current end, so several processes can share the log.
    // O_NOFOLLOW makes the open fail when the path is a symbolic link, and a newly made file is
    // open to its owner only.
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // The line itself goes to stderr so that the record is not lost; failing to open the log
        // does not change the answer of the box.
        detail::warn(std::string("cannot open the log ") + path + ": " + std::strerror(errno) + "; " + line);
        return;
    }
    try {
        // One appending write: other processes see the line at once.
        write_all(fd, text);
    } catch (const std::system_error& e) {
        detail::warn(std::string("cannot write the log ") + path + ": " + e.what());
    }
    ::close(fd);
}

// The order of these members is the order in the line, since ordered_json keeps it; callers append
// theirs after them.
Json log_head(const char* kind, Mode mode) {
    return Json{{"kind", kind}, {"mode", mode_name(mode)}, {"program", program_invocation_short_name},
                {"pid", static_cast<long long>(::getpid())}};
}

// ---- The script -------------------------------------------------------------

struct ScriptAnswer {
    // When false, error says why and the other two members carry no meaning.
    bool found = false;
    std::string line;
    long long line_no = 0;  // 1-based line of the script
    std::string error;      // why there is no answer
};

std::string read_fd(int fd) {
    std::string data;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category());
        }
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    return data;
}

// Takes the next answer of the script, keeping the position in "<script>.pos"
// under an exclusive lock so that several processes consume answers in turn.
ScriptAnswer next_script_answer() {
    ScriptAnswer a;
    const char* path = std::getenv("TLVD_UI_SCRIPT");
    if (!path || !*path) {
        a.error = "no answer: TLVD_UI_SCRIPT is not set";
        return a;
    }
    int sfd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (sfd < 0) {
        a.error = std::string("no answer: cannot open the script ") + path + ": " + std::strerror(errno);
        return a;
    }
    std::string pos_path = std::string(path) + ".pos";
    int pfd = ::open(pos_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (pfd < 0) {
        a.error = "no answer: cannot keep the script position in " + pos_path + ": " + std::strerror(errno);
        ::close(sfd);
        return a;
    }
    try {
        // The lock is taken before the script and the position are read, and held until the new
        // position is written. Otherwise two processes could read the same offset and use the same
        // answer twice. A signal during the wait only restarts it.
        while (::flock(pfd, LOCK_EX) < 0)
            if (errno != EINTR) throw std::system_error(errno, std::generic_category());
        struct stat st{};
        if (::fstat(sfd, &st) < 0) throw std::system_error(errno, std::generic_category());
        std::string script = read_fd(sfd);

        // Position: "<inode> <offset> <line>"; another file or a shorter one starts again.
        unsigned long long inode = 0, offset = 0, line_no = 0;
        std::string pos = read_fd(pfd);
        // A position file just created is empty, yields no three numbers and so starts at the top.
        // An offset equal to the size is kept: the script is used up, but lines appended to it
        // later are still taken.
        if (std::sscanf(pos.c_str(), "%llu %llu %llu", &inode, &offset, &line_no) != 3 ||
            inode != static_cast<unsigned long long>(st.st_ino) || offset > script.size())
            offset = line_no = 0;

        while (offset < script.size()) {
            std::size_t end = script.find('\n', offset);
            std::size_t next = end == std::string::npos ? script.size() : end + 1;
            std::string line = trim(std::string_view(script).substr(offset, next - offset));
            offset = next;
            ++line_no;
            // Skipped lines still count in line_no, so messages give the line an editor shows.
            if (line.empty() || line[0] == '#') continue;
            a.found = true;
            a.line = line;
            a.line_no = static_cast<long long>(line_no);
            break;
        }
        if (!a.found)
            a.error = std::string("no answer left in the script ") + path + " (" + std::to_string(line_no) +
                      " lines used)";

        std::string out = std::to_string(st.st_ino) + " " + std::to_string(offset) + " " + std::to_string(line_no) + "\n";
        // Written over the old position, cut only where that was longer: a
        // file emptied and written again is flushed by some file systems when
        // it is closed.
        if (::pwrite(pfd, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size()) ||
            (pos.size() > out.size() && ::ftruncate(pfd, static_cast<off_t>(out.size())) < 0))
            throw std::system_error(errno, std::generic_category());
    } catch (const std::system_error& e) {
        // The answer may already have been found when storing the position fails. It is withdrawn
        // then, since the next call could read the same line again.
        a.found = false;
        a.error = std::string("no answer: script ") + path + ": " + e.what();
    }
    ::close(pfd);  // drops the lock
    ::close(sfd);
    return a;
}

std::string where(const ScriptAnswer& a) {
    return "line " + std::to_string(a.line_no) + " of " + std::getenv("TLVD_UI_SCRIPT");
}

// A message box's answer: a button name in any case, or its number.
std::optional<Button> parse_message_answer(const Message& m, const std::string& line) {
    // Indexed by the value of the enumeration, so a new button must be added at the same place in
    // both: Button::yes is 5 and its number 6.
    static const int ids[] = {1, 2, 3, 4, 5, 6, 7};  // in the order of Button
    std::string l = lower(line);
    // Only buttons the box offers are compared, so "7" is No in a Yes/No box and malformed in an
    // OK/Cancel one.
    for (Button b : m.buttons) {
        if (l == lower(button_name(b)) || line == std::to_string(ids[static_cast<int>(b)])) return b;
    }
    return std::nullopt;
}

std::string button_list(const Message& m) {
    std::string s;
    for (Button b : m.buttons) s += (s.empty() ? "" : ", ") + std::string(button_name(b));
    return s;
}

const DialogButton* find_button(const Dialog& d, const std::string& name) {
    // All ids are tried before any label, and an id must match exactly while a label may differ in
    // ASCII case. A label equal to another button's id therefore cannot hide that button.
    for (const DialogButton& b : d.buttons)
        if (b.id == name) return &b;
    for (const DialogButton& b : d.buttons)
        if (lower(b.label) == lower(name)) return &b;
    return nullptr;
}

// Applies one script answer to the dialog; on error answers why and leaves
// the result untouched.
std::string apply_dialog_answer(const Dialog& d, const std::string& line, DialogResult& r) {
    // The line is not empty, as the script reader skips blank lines. Anything not starting with a
    // brace is taken as a button, so a button whose name begins with one can be reached only
    // through JSON.
    if (line[0] != '{') {
        const DialogButton* b = find_button(d, line);
        if (!b) return "\"" + line + "\" is not a button of the dialog";
        r.button = b->id;
        return {};
    }
    std::string why;
    std::optional<Json> v = parse_json(line, why);
    if (!v) return "not valid JSON: " + why;
    if (!v->is_object()) return "the answer is not a JSON object";
    // Changes go to copies and reach the result only at the end, so an error in the last value
    // undoes the earlier ones too.
    std::vector<Field> fields = r.fields;
    // Stays when the object has no "button" member, so {} presses the default button with the
    // initial values.
    std::string button = detail::default_button(d).id;
    for (const auto& [key, value] : v->items()) {
        if (key == "button") {
            if (!value.is_string()) return "\"button\" is not a string";
            const std::string& name = value.get_ref<const std::string&>();
            const DialogButton* b = find_button(d, name);
            if (!b) return "\"" + name + "\" is not a button of the dialog";
            button = b->id;
        } else if (key == "values") {
            if (!value.is_object()) return "\"values\" is not an object";
            for (const auto& entry : value.items()) {
                // A named reference, not a structured binding: the lambda below captures it.
                const std::string& id = entry.key();
                const Json& val = entry.value();
                auto f = std::find_if(fields.begin(), fields.end(),
                                      [&](const Field& x) { return x.kind != Field::Kind::label && x.id == id; });
                if (f == fields.end()) return "the dialog has no field \"" + id + "\"";
                if (!f->enabled) return "field \"" + id + "\" is disabled";
                switch (f->kind) {
                case Field::Kind::text:
                    if (!val.is_string()) return "field \"" + id + "\" takes a string";
                    f->text = val.get<std::string>();
                    break;
                case Field::Kind::check:
                    if (!val.is_boolean()) return "field \"" + id + "\" takes true or false";
                    f->checked = val.get<bool>();
                    break;
                case Field::Kind::radio:
                    // A false is refused because it would not say which radio takes over.
                    if (!val.is_boolean() || !val.get<bool>()) return "radio \"" + id + "\" takes true";
                    for (Field& mate : fields)
                        if (mate.kind == Field::Kind::radio && mate.group == f->group) mate.checked = false;
                    f->checked = true;
                    break;
                case Field::Kind::list: {
                    if (!val.is_array()) return "field \"" + id + "\" takes an array of rows";
                    std::vector<std::size_t> sel;
                    // A string names a row by key and a number by index; -1 marks any other type
                    // and fails the range test. With three rows, 2 and 2.0 choose the last, while
                    // 3, 1.5 and true are errors. The range is tested on the double, before the
                    // cast, because converting a value that does not fit would be undefined.
                    for (const Json& item : val) {
                        if (item.is_string()) {
                            const std::string& row_key = item.get_ref<const std::string&>();
                            auto row = std::find_if(f->rows.begin(), f->rows.end(),
                                                    [&](const Row& rw) { return rw.key == row_key; });
                            if (row == f->rows.end()) return "list \"" + id + "\" has no row \"" + row_key + "\"";
                            sel.push_back(static_cast<std::size_t>(row - f->rows.begin()));
                        } else if (double n = item.is_number() ? item.get<double>() : -1;
                                   n >= 0 && std::floor(n) == n && n < static_cast<double>(f->rows.size())) {
                            sel.push_back(static_cast<std::size_t>(n));
                        } else {
                            return "list \"" + id + "\" has no such row (rows are 0 to " +
                                   std::to_string(f->rows.size()) + " exclusive, or keys)";
                        }
                    }
                    // The same row given twice, once by key and once by index, becomes one choice
                    // before the count.
                    std::sort(sel.begin(), sel.end());
                    sel.erase(std::unique(sel.begin(), sel.end()), sel.end());
                    if (!f->multiple && sel.size() > 1) return "list \"" + id + "\" takes at most one row";
                    f->selected = std::move(sel);
                    break;
                }
                case Field::Kind::label: break;
                }
            }
        } else {
            return "unknown member \"" + key + "\" (button, values)";
        }
    }
    r.fields = std::move(fields);
    r.button = button;
    return {};
}

// ---- Log lines --------------------------------------------------------------

std::vector<std::string> selected_keys(const Field& f) {
    std::vector<std::string> keys;
    for (std::size_t i : f.selected) keys.push_back(f.rows[i].key);
    return keys;
}

// Describes the dialog as it was first shown; the values entered are logged separately by
// values_json().
Json fields_json(const Dialog& d) {
    Json out = Json::array();
    for (const Field& f : d.fields) {
        Json w;
        switch (f.kind) {
        case Field::Kind::label: w = {{"kind", "label"}, {"text", f.label}}; break;
        case Field::Kind::text:
            w = {{"kind", "text"}, {"id", f.id}, {"label", f.label}};
            // The flag replaces the content, so the log shows that there was a field but not what
            // it held.
            if (f.secret) w["secret"] = true;
            else w["text"] = f.text;
            if (f.multiline) w["multiline"] = true;
            break;
        case Field::Kind::check: w = {{"kind", "check"}, {"id", f.id}, {"label", f.label}, {"checked", f.checked}}; break;
        case Field::Kind::radio:
            w = {{"kind", "radio"}, {"id", f.id}, {"label", f.label}, {"group", f.group}, {"checked", f.checked}};
            break;
        case Field::Kind::list: {
            w = {{"kind", "list"}, {"id", f.id}, {"label", f.label}, {"columns", f.columns}};
            Json rows = Json::array();
            for (const Row& r : f.rows) rows.push_back({{"key", r.key}, {"cells", r.cells}});
            w["rows"] = std::move(rows);
            w["multiple"] = f.multiple;
            w["selected"] = selected_keys(f);
            break;
        }
        }
        if (!f.enabled) w["enabled"] = false;
        out.push_back(std::move(w));
    }
    return out;
}

Json values_json(const std::vector<Field>& fields) {
    Json w = Json::object();
    for (const Field& f : fields) {
        switch (f.kind) {
        case Field::Kind::label: break;
        case Field::Kind::text:
            if (!f.secret) w[f.id] = f.text;
            break;
        case Field::Kind::check:
        case Field::Kind::radio: w[f.id] = f.checked; break;
        case Field::Kind::list: w[f.id] = selected_keys(f); break;
        }
    }
    return w;
}

// Comparing addresses marks the button that default_button() picks, which is the first when none
// is flagged; is_default itself could be false on all of them.
Json buttons_json(const Dialog& d) {
    Json out = Json::array();
    for (const DialogButton& b : d.buttons)
        out.push_back({{"id", b.id},
                       {"label", b.label},
                       {"default", &b == &detail::default_button(d)},
                       {"cancel", b.is_cancel}});
    return out;
}

// Without a terminal: the box goes to stderr.
void to_stderr(const std::string& title, const std::string& body, const std::string& answer) {
    detail::warn("no terminal for \"" + title + "\": " + body + " [answered " + answer + "]");
}

}  // namespace

// ---- Showing ----------------------------------------------------------------

Button show(const Message& m) {
    if (m.buttons.empty()) throw std::invalid_argument("message box without a button");
    Mode mode = current_mode();
    // Empty until some mode has answered; each later stage runs only while it still is.
    std::optional<Button> answer;
    std::string error, fallback;
    long long line_no = 0;

    if (mode == Mode::script) {
        ScriptAnswer a = next_script_answer();
        if (!a.found) {
            error = a.error;
        } else {
            line_no = a.line_no;
            answer = parse_message_answer(m, a.line);
            if (!answer) error = "malformed answer \"" + a.line + "\" at " + where(a) + ": not one of " + button_list(m);
        }
        if (!answer) {
            // A bad script answer takes Cancel where there is one, unlike a missing terminal,
            // which takes the default button.
            answer = detail::fallback_button(m);
            detail::warn(error + "; \"" + m.caption + "\" answered " + button_name(*answer));
        }
    }
    if (!answer && mode == Mode::gui) {
        answer = detail::gui_show(m);
        // Changing the mode leads into the terminal branch below and makes the log name the mode
        // really used.
        if (!answer) mode = Mode::tty;
    }
    if (!answer && mode == Mode::tty) {
        answer = detail::tty_show(m);
        if (!answer) {
            answer = detail::default_button(m);
            fallback = "stderr";
            to_stderr(m.caption, m.text, button_name(*answer));
        }
    }

    Json w = log_head("message", mode);
    w["caption"] = m.caption;
    w["text"] = m.text;
    w["icon"] = icon_name(m.icon);
    std::vector<std::string> names;
    for (Button b : m.buttons) names.push_back(button_name(b));
    w["buttons"] = names;
    w["default"] = button_name(detail::default_button(m));
    w["answer"] = button_name(*answer);
    // Script lines count from 1, so 0 means that no line was read.
    if (line_no) w["script_line"] = line_no;
    if (!fallback.empty()) w["fallback"] = fallback;
    if (!error.empty()) w["error"] = error;
    write_log(mode, dump(w));
    return *answer;
}

DialogResult show(const Dialog& in) {
    Dialog d = normalized(in);
    Mode mode = current_mode();
    std::optional<DialogResult> result;
    std::string fallback;
    long long line_no = 0;

    auto initial = [&](const DialogButton& b) {
        DialogResult r;
        r.button = b.id;
        r.fields = d.fields;
        return r;
    };

    if (mode == Mode::script) {
        ScriptAnswer a = next_script_answer();
        // Values not named in the answer keep what is in the result, so the initial fields must be
        // in place first.
        result = initial(detail::default_button(d));
        if (!a.found) {
            result->error = a.error;
        } else {
            line_no = a.line_no;
            std::string why = apply_dialog_answer(d, a.line, *result);
            if (!why.empty()) result->error = "malformed answer at " + where(a) + ": " + why;
        }
        if (!result->error.empty()) {
            // Copied out first, because the assignment replaces the whole result together with its
            // error.
            std::string error = result->error;
            result = initial(detail::fallback_button(d));
            result->error = error;
            detail::warn(error + "; dialog \"" + d.title + "\" answered " + result->button);
        }
    }
    if (!result && mode == Mode::gui) {
        result = detail::gui_show(d);
        if (!result) mode = Mode::tty;
    }
    if (!result && mode == Mode::tty) {
        result = detail::tty_show(d);
        if (!result) {
            result = initial(detail::default_button(d));
            fallback = "stderr";
            // Only captions go to stderr, not contents, so the text of a secret field does not
            // appear there.
            std::string body;
            for (const Field& f : d.fields)
                body += (body.empty() ? "" : "; ") + f.label;
            to_stderr(d.title, body, result->button);
        }
    }

    Json w = log_head("dialog", mode);
    w["name"] = d.name;
    w["title"] = d.title;
    w["fields"] = fields_json(d);
    w["buttons"] = buttons_json(d);
    w["answer"] = {{"button", result->button}, {"values", values_json(result->fields)}};
    if (line_no) w["script_line"] = line_no;
    if (!fallback.empty()) w["fallback"] = fallback;
    if (!result->error.empty()) w["error"] = result->error;
    write_log(mode, dump(w));
    return std::move(*result);
}

void log_event(std::string_view kind, std::string_view members_json) {
    std::string why;
    std::optional<Json> members = parse_json(members_json, why);
    if (!members || !members->is_object()) throw std::invalid_argument("log_event: not a JSON object: " + why);
    Mode mode = current_mode();
    // The view need not end with a NUL, hence the string; Json copies the text, so the temporary
    // may go at the end of the statement.
    Json line = log_head(std::string(kind).c_str(), mode);
    // emplace() leaves an existing member alone, so a "pid" or "kind" among the members is dropped
    // without notice. Moving the values out is fine because members is not used again.
    for (auto& [key, value] : members->items()) line.emplace(key, std::move(value));  // the head stays
    write_log(mode, dump(line));
}

}  // namespace ui
