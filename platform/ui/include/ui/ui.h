// The message-box and dialog host.
//
// Every box and dialog is shown modally in one of three modes, chosen by the
// environment variable TLVD_UI at each call:
//   gui     a Qt Widgets window (a QApplication is made when none exists)
//   tty     prompts on the controlling terminal (/dev/tty); without one, the
//           box is written to stderr and answered with its default button
//   script  answers read in order from the file named by TLVD_UI_SCRIPT
// Without TLVD_UI (or with an unknown value, which is reported on stderr) the
// mode is gui when DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set, else
// tty; gui asked for without any of them falls back to tty.
//
// Log: when TLVD_UI_LOG names a file, every box and dialog shown in any mode is
// appended to it as one JSON line (written in one piece and fsync'ed), with
// "kind" ("message" or "dialog"), "mode", "program", "pid", what was shown,
// "answer", and "error" when a script answer was missing or malformed. In
// script mode without TLVD_UI_LOG the line goes to stderr. The content of a
// secret text field is never logged.
//
// Script file: one answer per line; blank lines and lines starting with '#'
// are skipped. The position reached is kept in "<script>.pos" (locked while
// read), so that the answers are consumed in order across processes; remove
// that file, or replace the script by a new file, to start again from the top.
//   message box  the button's name, any case ("OK", "Cancel", "Yes", "No",
//                "Abort", "Retry", "Ignore"), or its number (1 OK, 2 Cancel,
//                3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No).
//   dialog       a button id (or label), keeping every field's initial value,
//                or a JSON object:
//                  {"button": "ok", "values": {"name": "text", "flag": true,
//                                              "requests": ["DEF0001", 2]}}
//                "button" may be left out (the default button); a field left
//                out of "values" keeps its initial value. A text field takes a
//                string, a check box true/false, a radio button true (which
//                clears the others of its group), a list an array of rows, each
//                given by its key (string) or its 0-based index (number); a
//                single-choice list takes at most one. A disabled field takes
//                no value.
// A missing answer (script not set, unreadable or used up) or a malformed one
// (unknown button, unknown field, wrong value) is an error: it is reported on
// stderr and in the log, the line is consumed, and the box answers its cancel
// button (else its default button) with the initial values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

enum class Mode { gui, tty, script };
Mode current_mode();
const char* mode_name(Mode m);

// ---- Message boxes ----------------------------------------------------------

enum class Button { ok, cancel, abort, retry, ignore, yes, no };
enum class Icon { none, error, warning, information, question };

const char* button_name(Button b);  // "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"
const char* icon_name(Icon i);      // "none", "error", "warning", "information", "question"

struct Message {
    std::string caption;
    std::string text;  // UTF-8; line breaks are kept
    std::vector<Button> buttons{Button::ok};
    std::size_t default_button = 0;  // index into buttons; out of range means the first
    Icon icon = Icon::none;
};

// Shows the box and answers the button chosen. Throws std::invalid_argument
// when there is no button.
Button show(const Message& message);

// ---- Dialogs ----------------------------------------------------------------

struct Row {
    std::string key;                 // names the row in script answers; by default its first cell
    std::vector<std::string> cells;  // one per column
};

struct Field {
    enum class Kind { label, text, check, radio, list };
    Kind kind = Kind::label;
    std::string id;     // names the value in answers and logs; not needed for labels
    std::string label;  // caption of the control; for a label, its text
    bool enabled = true;  // a disabled field is shown but takes no value

    std::string text;        // text: the content
    bool secret = false;     // text: masked input, content never logged
    bool multiline = false;  // text: several lines

    bool checked = false;  // check, radio
    std::string group;     // radio: at most one radio of a group is checked

    std::vector<std::string> columns;    // list: column headings (may be empty)
    std::vector<Row> rows;               // list: the rows offered
    bool multiple = false;               // list: several rows may be chosen
    std::vector<std::size_t> selected;   // list: indexes of the chosen rows

    static Field make_label(std::string text);
    static Field make_text(std::string id, std::string label, std::string text = {});
    static Field make_check(std::string id, std::string label, bool checked = false);
    static Field make_radio(std::string id, std::string label, std::string group, bool checked = false);
    static Field make_list(std::string id, std::string label, std::vector<std::string> columns,
                           std::vector<Row> rows, bool multiple, std::vector<std::size_t> selected = {});
};

struct DialogButton {
    std::string id;
    std::string label;
    bool is_default = false;  // answered by Enter, and when nothing is chosen
    bool is_cancel = false;   // answered by Escape or closing the window
};

struct Dialog {
    std::string name;   // identifies the dialog in logs and in the window's object name
    std::string title;
    std::vector<Field> fields;
    std::vector<DialogButton> buttons;  // none: "ok" (OK, default) and "cancel" (Cancel)
};

struct DialogResult {
    std::string button;         // id of the button pressed
    std::vector<Field> fields;  // the dialog's fields holding the values entered
    std::string error;          // set when a script answer was missing or malformed

    const Field* field(std::string_view id) const;
    std::string text(std::string_view id) const;
    bool checked(std::string_view id) const;
    std::vector<std::size_t> selected(std::string_view id) const;
    std::vector<std::string> selected_keys(std::string_view id) const;
};

// Shows the dialog and answers the button pressed and the values. Throws
// std::invalid_argument for an inconsistent description (duplicate or empty
// ids, a selection out of range, several rows chosen in a single-choice list,
// several radios of a group checked).
DialogResult show(const Dialog& dialog);

// ---- Other log lines ---------------------------------------------------------

// Appends a line of the given kind to the log, under the same rules as the
// boxes (and so beside them, in order): "kind", "mode", "program", "pid", then
// the members of members_json, a JSON object text such as
// {"property":"Title"}. Throws std::invalid_argument when members_json is not
// a JSON object.
void log_event(std::string_view kind, std::string_view members_json);

}  // namespace ui
