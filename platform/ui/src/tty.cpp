// Terminal mode: prompts on the controlling terminal.
#include "host.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

namespace ui::detail {

namespace {

// Changes ASCII letters only, independent of the locale; the bytes of UTF-8 characters stay as
// they are and the length does not change.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r");
    // Blank input must leave here, as the substr below needs a first character that is not blank.
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Outside text is shown with its control characters (escape sequences
// included) made visible, so it cannot drive the terminal.
std::string printable(const std::string& s, bool keep_newlines = true) {
    std::string out;
    for (char ch : s) {
        // Unsigned, so that bytes from 0x80 up do not count as negative and turn into '?'; UTF-8
        // text stays readable.
        unsigned char c = static_cast<unsigned char>(ch);
        if ((c == '\n' && keep_newlines) || c == '\t' || (c >= 0x20 && c != 0x7F)) out += ch;
        else out += '?';
    }
    return out;
}

// Owns one descriptor on the controlling terminal, which works even when stdin and stdout are
// redirected. Copying is disabled because a second owner would close the descriptor twice. Check
// ok() before any other call.
class Terminal {
public:
    Terminal() : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~Terminal() {
        if (fd_ >= 0) ::close(fd_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool ok() const { return fd_ >= 0; }

    // Continues after partial writes and interrupts. Any other failure drops the rest silently;
    // the caller learns of a lost terminal from the next read_line.
    void write(const std::string& s) {
        std::size_t done = 0;
        while (done < s.size()) {
            ssize_t n = ::write(fd_, s.data() + done, s.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

    // Writes the prompt, then reads one line without its end; nullopt at end
    // of input. Without echo, echo is off before the prompt shows, so nothing
    // typed in answer to it is echoed.
    std::optional<std::string> read_line(const std::string& prompt = {}, bool echo = true) {
        termios saved{};
        bool restore = false;
        // TCSADRAIN, not TCSAFLUSH: what was typed ahead is kept.
        if (!echo && ::tcgetattr(fd_, &saved) == 0) {
            termios quiet = saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // The old settings are put back only if they were read and the change took effect.
            restore = ::tcsetattr(fd_, TCSADRAIN, &quiet) == 0;
        }
        write(prompt);
        std::string line;
        bool got = false;
        for (;;) {
            char c;
            // Reads byte by byte, so nothing beyond the newline is taken; lines typed ahead stay
            // in the terminal for the next prompt or the next Terminal.
            ssize_t n = ::read(fd_, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            // Tells an empty line, which is an answer, from the end of input. A last line cut off
            // by the end of input still counts as a line.
            got = true;
            if (c == '\n') break;
            line += c;
        }
        if (restore) {
            ::tcsetattr(fd_, TCSADRAIN, &saved);
            // The user's Enter was not echoed, so the next output would continue on the prompt's
            // line.
            write("\n");
        }
        if (!got) return std::nullopt;
        return line;
    }

private:
    int fd_;
};

// Asks for one of the names: its number, its name or a unique beginning of
// it, any case; an empty line answers the default. nullopt at end of input.
std::optional<std::size_t> ask_choice(Terminal& t, const std::vector<std::string>& names, std::size_t def) {
    std::string menu;
    for (std::size_t i = 0; i < names.size(); ++i)
        menu += "  " + std::to_string(i + 1) + ") " + printable(names[i], false);
    for (;;) {
        // names[def] is read unchecked: def must be a valid index, and so names must not be empty.
        t.write(menu + "\nAnswer [" + printable(names[def], false) + "]: ");
        auto line = t.read_line();
        if (!line) return std::nullopt;
        std::string a = lower(trim(*line));
        if (a.empty()) return def;
        std::optional<std::size_t> hit;
        int prefixes = 0;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // A number or full name settles it at once and overrides prefixes counted before. With
            // "None" listed ahead of "No", the answer "no" first counts "None" as a prefix, then
            // meets "No" exactly and takes that.
            if (a == std::to_string(i + 1) || a == lower(names[i])) {
                hit = i;
                prefixes = 1;
                break;
            }
            if (lower(names[i]).compare(0, a.size(), a) == 0) {
                hit = i;
                ++prefixes;
            }
        }
        // With Yes, No and Cancel, "c" counts one prefix and picks Cancel. Two or more matches are
        // ambiguous and ask again, just like none.
        if (hit && prefixes == 1) return hit;
        t.write("Please choose one of the answers below.\n");
    }
}

void heading(Terminal& t, const std::string& title, const char* note) {
    std::string line = "== " + printable(title, false);
    if (note) line += std::string(" (") + note + ")";
    t.write("\n" + line + " ==\n");
}

// Parses "1 3,4" against n rows into 0-based indexes; "-" is none.
std::optional<std::vector<std::size_t>> parse_rows(const std::string& s, std::size_t n) {
    std::vector<std::size_t> out;
    if (trim(s) == "-") return out;
    std::string tok;
    // Ends the current token and stores its index; an empty token, as between the comma and the
    // blank in "1, 3", is skipped.
    auto flush = [&]() -> bool {
        if (tok.empty()) return true;
        char* end = nullptr;
        unsigned long v = std::strtoul(tok.c_str(), &end, 10);
        // Refuses trailing letters, 0 and numbers beyond n. A negative or huge number comes out of
        // strtoul as a very large value and fails the same test.
        if (*end || v < 1 || v > n) return false;
        out.push_back(v - 1);
        tok.clear();
        return true;
    };
    for (char c : s) {
        if (c == ' ' || c == ',' || c == '\t' || c == '\r') {
            if (!flush()) return std::nullopt;
        } else {
            tok += c;
        }
    }
    if (!flush()) return std::nullopt;
    // Sorted and without duplicates, so "3 1 3" gives {0, 2}, and "2 2" passes as a single choice
    // where only one row is allowed.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The reverse of parse_rows: {0, 2} becomes "1 3" and no rows become "-", so the default shown in
// brackets can be typed back as it stands.
std::string join_rows(const std::vector<std::size_t>& sel) {
    std::string s;
    for (std::size_t i : sel) s += (s.empty() ? "" : " ") + std::to_string(i + 1);
    return s.empty() ? "-" : s;
}

// Each kind of field is asked by one function; false at end of input.

bool ask_label(Terminal& t, Field& f) {
    t.write(printable(f.label) + "\n");
    return true;
}

bool ask_text(Terminal& t, Field& f) {
    std::string shown = f.secret ? (f.text.empty() ? "" : "hidden") : printable(f.text, false);
    auto line = t.read_line(printable(f.label, false) +
                                (f.multiline ? " (end with a line holding only \".\")" : "") + " [" + shown + "]: ",
                            !f.secret);
    if (!line) return false;
    if (line->empty() || *line == "\r") return true;  // keeps the text
    std::string text = *line;
    if (f.multiline && text != ".") {
        for (;;) {
            auto more = t.read_line();
            if (!more) return false;
            if (trim(*more) == ".") break;
            text += "\n" + *more;
        }
    } else if (f.multiline) {
        text.clear();
    }
    f.text = text;
    return true;
}

bool ask_check(Terminal& t, Field& f) {
    for (;;) {
        t.write(printable(f.label, false) + " (yes/no) [" + (f.checked ? "yes" : "no") + "]: ");
        auto line = t.read_line();
        if (!line) return false;
        std::string a = lower(trim(*line));
        if (a.empty()) return true;
        if (a == "y" || a == "yes") {
            f.checked = true;
            return true;
        }
        if (a == "n" || a == "no") {
            f.checked = false;
            return true;
        }
    }
}

bool ask_radio(Terminal& t, Field& f) {
    for (;;) {
        t.write(std::string("(") + (f.checked ? "x" : " ") + ") " + printable(f.label, false) + " (choose: yes) [" +
                (f.checked ? "yes" : "no") + "]: ");
        auto line = t.read_line();
        if (!line) return false;
        std::string a = lower(trim(*line));
        if (a.empty() || a == "n" || a == "no") return true;
        if (a == "y" || a == "yes") {
            f.checked = true;
            return true;
        }
    }
}

// A disabled field is shown with its value and not asked.
void show_disabled(Terminal& t, const Field& f) {
    std::string value;
    switch (f.kind) {
    case Field::Kind::text: value = f.secret ? "" : printable(f.text, false); break;
    case Field::Kind::check:
    case Field::Kind::radio: value = f.checked ? "yes" : "no"; break;
    case Field::Kind::list: value = join_rows(f.selected); break;
    case Field::Kind::label: break;
    }
    t.write(printable(f.label, false) + " [" + value + "] (disabled)\n");
}

void write_rows(Terminal& t, const Field& f) {
    if (!f.columns.empty()) {
        std::string head(11, ' ');
        for (std::size_t c = 0; c < f.columns.size(); ++c) head += (c ? "  |  " : "") + printable(f.columns[c], false);
        t.write(head + "\n");
    }
    for (std::size_t i = 0; i < f.rows.size(); ++i) {
        bool on = std::find(f.selected.begin(), f.selected.end(), i) != f.selected.end();
        std::string num = std::to_string(i + 1);
        std::string line = std::string("  [") + (on ? "x" : " ") + "] " +
                           std::string(num.size() < 3 ? 3 - num.size() : 0, ' ') + num + ") ";
        for (std::size_t c = 0; c < f.rows[i].cells.size(); ++c)
            line += (c ? "  |  " : "") + printable(f.rows[i].cells[c], false);
        t.write(line + "\n");
    }
}

bool ask_list(Terminal& t, Field& f) {
    t.write(printable(f.label) + "\n");
    write_rows(t, f);
    for (;;) {
        t.write(std::string(f.multiple ? "Choose rows by number (several separated by blanks or commas; "
                                       : "Choose a row by number (") +
                "\"-\" for none) [" + join_rows(f.selected) + "]: ");
        auto line = t.read_line();
        if (!line) return false;
        if (trim(*line).empty()) return true;
        auto rows = parse_rows(*line, f.rows.size());
        if (rows && (f.multiple || rows->size() <= 1)) {
            f.selected = *rows;
            return true;
        }
        t.write("Please give row numbers from 1 to " + std::to_string(f.rows.size()) +
                (f.multiple ? ".\n" : ", one at most.\n"));
    }
}

bool ask_field(Terminal& t, Field& f) {
    if (!f.enabled && f.kind != Field::Kind::label) {
        show_disabled(t, f);
        return true;
    }
    switch (f.kind) {
    case Field::Kind::label: return ask_label(t, f);
    case Field::Kind::text: return ask_text(t, f);
    case Field::Kind::check: return ask_check(t, f);
    case Field::Kind::radio: return ask_radio(t, f);
    case Field::Kind::list: return ask_list(t, f);
    }
    return true;
}

}  // namespace

std::optional<Button> tty_show(const Message& m) {
    Terminal t;
    if (!t.ok()) return std::nullopt;
    heading(t, m.caption, m.icon == Icon::none ? nullptr : icon_name(m.icon));
    t.write(printable(m.text) + "\n");
    std::vector<std::string> names;
    for (Button b : m.buttons) names.push_back(button_name(b));
    // A default beyond the buttons means the first one, which keeps the index valid for
    // ask_choice.
    std::size_t def = m.default_button < m.buttons.size() ? m.default_button : 0;
    auto choice = ask_choice(t, names, def);
    if (!choice) {
        t.write("\n");
        return fallback_button(m);
    }
    return m.buttons[*choice];
}

std::optional<DialogResult> tty_show(const Dialog& d) {
    Terminal t;
    if (!t.ok()) return std::nullopt;
    DialogResult r;
    r.fields = d.fields;
    heading(t, d.title, nullptr);
    for (Field& f : r.fields) {
        bool was = f.checked;
        if (!ask_field(t, f)) {
            t.write("\n");
            r.fields = d.fields;
            r.button = fallback_button(d).id;
            return r;
        }
        if (f.kind == Field::Kind::radio && f.checked && !was)
            for (Field& mate : r.fields)
                if (&mate != &f && mate.kind == Field::Kind::radio && mate.group == f.group) mate.checked = false;
    }
    std::vector<std::string> names;
    std::size_t def = 0;
    for (std::size_t i = 0; i < d.buttons.size(); ++i) {
        names.push_back(d.buttons[i].label);
        if (&d.buttons[i] == &default_button(d)) def = i;
    }
    auto choice = ask_choice(t, names, def);
    if (!choice) {
        t.write("\n");
        r.fields = d.fields;
        r.button = fallback_button(d).id;
        return r;
    }
    r.button = d.buttons[*choice].id;
    return r;
}

}  // namespace ui::detail
