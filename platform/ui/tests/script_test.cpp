// Script mode: answers, log lines, missing and malformed answers, mode rules.
#include "ui/ui.h"
#include "ui/testing/ui_test.h"
#include "core/utf.h"
#include "win/winuser.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

using ui::testing::strings_of;
using ui::testing::string_of;
using ui::testing::UiTest;

namespace {

// Gives the inode number that the script's position file is expected to start with, or 0 when stat
// fails.
unsigned long long ino_of(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// One box: the type passed to MessageBoxW, the script line that answers it, the id that must come
// back, and what the log must say about the box.
struct BoxCase {
    UINT type;
    const char* answer;
    int expected;
    std::vector<std::string> buttons;
    const char* default_button;
    const char* icon;
};

TEST_F(UiTest, MessageBoxesTakeTheScriptAnswersInOrder) {
    // The answers cover the accepted spellings: a button's name in either case, with blanks or a
    // carriage return around it, or its Windows id. "7" is IDNO, although that box has three
    // buttons, so the number is not a position. The modality and foreground flags must change
    // nothing.
    const std::vector<BoxCase> cases = {
        {MB_OK | MB_ICONERROR, "ok", IDOK, {"OK"}, "OK", "error"},
        {MB_OKCANCEL | MB_ICONSTOP, "Cancel", IDCANCEL, {"OK", "Cancel"}, "OK", "error"},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, "YES", IDYES, {"Yes", "No"}, "No", "question"},
        {MB_YESNOCANCEL | MB_ICONWARNING, "7", IDNO, {"Yes", "No", "Cancel"}, "Yes", "warning"},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON3 | MB_SYSTEMMODAL | MB_SETFOREGROUND, " cancel \r",
         IDCANCEL, {"Yes", "No", "Cancel"}, "Cancel", "warning"},
        {MB_OK | MB_ICONINFORMATION | MB_TASKMODAL, "1", IDOK, {"OK"}, "OK", "information"},
        {MB_OKCANCEL | MB_ICONASTERISK | MB_DEFBUTTON2 | MB_APPLMODAL, "2", IDCANCEL, {"OK", "Cancel"}, "Cancel",
         "information"},
        {MB_OK, "OK", IDOK, {"OK"}, "OK", "none"},
        {MB_YESNO | MB_DEFBUTTON4, "no", IDNO, {"Yes", "No"}, "Yes", "none"},  // beyond the buttons: the first
    };
    // Comment lines and blank lines are skipped when an answer is looked for, but they still count
    // as lines.
    std::string script = "# answers for the boxes below\n\n";
    for (const BoxCase& c : cases) script += std::string(c.answer) + "\n";
    write_script(script);

    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The index in the text ties each log entry to its box, so a lost or swapped entry shows
        // up.
        std::u16string text = u"box " + core::to_utf16(std::to_string(i));
        EXPECT_EQ(MessageBoxW(nullptr, text.c_str(), u"Caption", cases[i].type), cases[i].expected) << i;
    }
    auto log = log_entries();
    ASSERT_EQ(log.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& e = log[i];
        EXPECT_EQ(string_of(e, "kind"), "message");
        EXPECT_EQ(string_of(e, "mode"), "script");
        EXPECT_EQ(string_of(e, "caption"), "Caption");
        EXPECT_EQ(string_of(e, "text"), "box " + std::to_string(i));
        EXPECT_EQ(strings_of(e.at("buttons")), cases[i].buttons);
        EXPECT_EQ(string_of(e, "default"), cases[i].default_button);
        EXPECT_EQ(string_of(e, "icon"), cases[i].icon);
        EXPECT_FALSE(e.contains("error"));
        ASSERT_TRUE(e.contains("pid"));
        EXPECT_EQ(e.at("pid").get<pid_t>(), getpid());
        EXPECT_EQ(e.at("script_line").get<std::size_t>(), i + 3);
    }
    // The log holds the button's own label, not what the script wrote: "ok" is logged as "OK" and
    // "7" as "No".
    EXPECT_EQ(string_of(log[0], "answer"), "OK");
    EXPECT_EQ(string_of(log[3], "answer"), "No");
}

// The windows' module, and with it Qt, is loaded only for a window.
TEST_F(UiTest, ScriptModeDoesNotLoadQt) {
    // The kernel lists the files mapped into this process in /proc/self/maps, so a library loaded
    // at run time appears there by path.
    auto qt_mapped = [] {
        std::ifstream maps("/proc/self/maps");
        for (std::string l; std::getline(maps, l);)
            if (l.find("libQt6") != std::string::npos || l.find("tlvd_ui_gui") != std::string::npos) return true;
        return false;
    };
    // Were Qt mapped before the first box, the check at the end would say nothing about script
    // mode, so the test stops here in that case.
    ASSERT_FALSE(qt_mapped());
    write_script("ok\n");
    EXPECT_EQ(MessageBoxW(nullptr, u"text", u"Caption", MB_OK), IDOK);
    EXPECT_EQ(MessageBoxW(nullptr, u"text", u"Caption", MB_OKCANCEL), IDCANCEL);  // no answer left
    EXPECT_FALSE(qt_mapped());
}

TEST_F(UiTest, LogLinesEscapeTheirTexts) {
    write_script("OK\nOK\n");
    // Mixes what JSON must escape (quote, backslash, newline, tab, a control character) with what
    // may stand as it is: accented, Japanese and emoji characters.
    const std::u16string text = u"Say \"hi\"\\ now\nsecond\tline \x01 caf\u00e9 \u65e5\u672c \U0001F600";
    ASSERT_EQ(MessageBoxW(nullptr, text.c_str(), nullptr, MB_OK), IDOK);
    // 0xD800 is the first half of a surrogate pair, and the "b" after it is no second half. The
    // conversion to UTF-8 puts U+FFFD in its place, the bytes EF BF BD expected below.
    const char16_t broken[] = {u'a', 0xD800, u'b', 0};  // a lone surrogate
    ASSERT_EQ(MessageBoxW(nullptr, broken, u"\u00c5\"", MB_OK), IDOK);

    auto lines = log_lines();
    ASSERT_EQ(lines.size(), 2u);
    // Looks at the raw line, because parsing would undo the escapes. Control characters must be
    // escaped, while other characters stay as UTF-8.
    EXPECT_NE(lines[0].find(R"(Say \"hi\"\\ now\nsecond\tline \u0001 café 日本 😀)"), std::string::npos) << lines[0];
    auto log = log_entries();
    EXPECT_EQ(string_of(log[0], "text"), core::to_utf8(text));
    EXPECT_EQ(string_of(log[0], "caption"), "Error");  // no caption given
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // \xBD escape.
    EXPECT_EQ(string_of(log[1], "text"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(string_of(log[1], "caption"), "\xC3\x85\"");
}

// Without a usable answer the host takes Cancel when the box has it, and the default button
// otherwise. So MB_YESNOCANCEL gives Cancel, MB_YESNO with MB_DEFBUTTON2 gives No, and MB_OK gives
// OK.
TEST_F(UiTest, MissingAnswerIsAnErrorThatAnswersCancelOrTheDefault) {
    write_script("yes\n");
    EXPECT_EQ(MessageBoxW(nullptr, u"first", u"C", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"C", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"C", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"C", MB_OK), IDOK);
    // Takes effect on the next box although earlier ones have run in this process, so the host
    // must look the variable up again and not keep its first value.
    unsetenv("TLVD_UI_SCRIPT");
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"C", MB_OKCANCEL), IDCANCEL);
    setenv("TLVD_UI_SCRIPT", (site() / "absent.txt").c_str(), 1);
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"C", MB_YESNO), IDYES);

    auto log = log_entries();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_FALSE(log[0].contains("error"));
    const char* answers[] = {"Cancel", "No", "OK", "Cancel", "Yes"};
    const char* reasons[] = {"no answer left", "no answer left", "no answer left", "TLVD_UI_SCRIPT is not set",
                             "cannot open the script"};
    // Entry 0 is the box that had an answer, so the five failures start at entry 1.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(string_of(log[i + 1], "answer"), answers[i]);
        EXPECT_NE(string_of(log[i + 1], "error").find(reasons[i]), std::string::npos) << string_of(log[i + 1], "error");
    }
}

// A bad line is used up like a good one, so each box takes the next line. If "Maybe" stayed in
// place, the later boxes would fail on it too.
TEST_F(UiTest, MalformedAnswerIsConsumedAndAnswersCancelOrTheDefault) {
    write_script("Maybe\nCancel\nno\n");
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"C", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"C", MB_YESNO | MB_DEFBUTTON2), IDNO);  // Cancel is not a button here
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"C", MB_YESNO), IDNO);
    auto log = log_entries();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(string_of(log[0], "error").find("\"Maybe\""), std::string::npos);
    EXPECT_NE(string_of(log[0], "error").find("line 1"), std::string::npos);
    // The message lists the buttons of this box, since "Cancel" is a good answer only where that
    // button exists.
    EXPECT_NE(string_of(log[1], "error").find("not one of Yes, No"), std::string::npos);
    EXPECT_FALSE(log[2].contains("error"));
}

TEST_F(UiTest, AnswersAreConsumedInOrderAcrossProcesses) {
    write_script("no\nyes\ncancel\n");
    for (int expected : {IDNO, IDYES}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        // The button id travels as the exit status: IDNO is 7 and IDYES is 6, both within the
        // eight bits a status holds. _exit keeps the child from running the test program's exit
        // handlers or flushing its copied output buffers.
        if (child == 0) _exit(MessageBoxW(nullptr, u"child", u"C", MB_YESNOCANCEL));
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), expected);
    }
    // This is the parent's first box, yet it must get the third answer, because the children used
    // the first two.
    EXPECT_EQ(MessageBoxW(nullptr, u"parent", u"C", MB_YESNOCANCEL), IDCANCEL);
    auto log = log_entries();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[0].at("pid"), log[2].at("pid"));

    // A new script file starts from its top, and the kept position is its
    // alone, though shorter than the one before.
    std::filesystem::remove(script_);
    write_script("ok\n");
    EXPECT_EQ(MessageBoxW(nullptr, u"again", u"C", MB_OKCANCEL), IDOK);
    std::ifstream in(script_ + ".pos");
    const std::string pos((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The inode number ties the position to one script file. The 3 and the 1 match the three bytes
    // and the single line of "ok\n" that have been used.
    EXPECT_EQ(pos, std::to_string(ino_of(script_)) + " 3 1\n");
}

TEST_F(UiTest, UnknownButtonSetOrIconFailsWithoutShowing) {
    write_script("ok\n");
    // Clears the thread's last error, so that a value left by an earlier call cannot satisfy the
    // check below.
    SetLastError(0);
    // All four bits of the button field are set, which names no button set.
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"C", 0x0000000Fu), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The button set is good here and the icon bits are not, so this reaches the second check.
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"C", MB_OK | 0x00000050u), 0);
    // Both calls were turned away before the host was asked, hence no log line.
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(UiTest, ScriptModeWithoutLogWritesTheLineToStderr) {
    // The fixture has set a log path, so it must be removed before the host falls back to stderr.
    unsetenv("TLVD_UI_LOG");
    write_script("ok\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxW(nullptr, u"to stderr", u"C", MB_OK), IDOK);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(R"("text":"to stderr")"), std::string::npos) << err;
}

// ---- Dialogs ----

ui::Dialog sample_dialog() {
    // Other tests reach the fields by index: 0 is the label, 1 comment, 2 password, 3 keep, 4
    // requests and 5 owner. A new field belongs at the end, or those indexes shift.
    ui::Dialog d;
    d.name = "sample";
    d.title = "Choose \"requests\"";
    d.fields.push_back(ui::Field::make_label("Pick the requests\nfor this version"));
    d.fields.push_back(ui::Field::make_text("comment", "Comment", "initial"));
    ui::Field pw = ui::Field::make_text("password", "Password", "s3cret-initial");
    // A secret field is logged without its text, both as shown and as answered.
    pw.secret = true;
    d.fields.push_back(pw);
    d.fields.push_back(ui::Field::make_check("keep", "Keep for the series", false));
    // The first two rows have no key of their own and go by their first cell; the third is known
    // as "k3", not "DEF3". The selection {1} is an index, so DEF2 is chosen at the start.
    d.fields.push_back(ui::Field::make_list("requests", "Requests", {"id", "headline"},
                                            {{"", {"DEF1", "Crash on \u00e9"}}, {"", {"DEF2", "Slow"}},
                                             {"k3", {"DEF3", "Other"}}},
                                            true, {1}));
    d.fields.push_back(ui::Field::make_list("owner", "Owner", {}, {{"", {"ann"}}, {"", {"bob"}}}, false, {}));
    // The two flags mark the default button and the cancel button; Help is neither.
    d.buttons = {{"ok", "OK", true, false}, {"cancel", "Cancel", false, true}, {"help", "Help", false, false}};
    return d;
}

TEST_F(UiTest, DialogTakesButtonAndValuesFromTheScript) {
    // Three answers, one a line: a full JSON object, a bare button id, and an object that names no
    // button. Rows may be given by key or by zero-based index, so owner 1 is bob.
    write_script(R"({"button":"ok","values":{"comment":"new \"text\"\n2","password":"typed","keep":true,"requests":["DEF1","k3",0],"owner":[1]}})"
                 "\nhelp\n{\"values\":{\"owner\":[]}}\n");
    auto r = ui::show(sample_dialog());
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.button, "ok");
    EXPECT_EQ(r.text("comment"), "new \"text\"\n2");
    EXPECT_EQ(r.text("password"), "typed");
    EXPECT_TRUE(r.checked("keep"));
    // "DEF1" and 0 name the same row, which must count once; "k3" is row 2.
    EXPECT_EQ(r.selected("requests"), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(r.selected_keys("requests"), (std::vector<std::string>{"DEF1", "k3"}));
    EXPECT_EQ(r.selected_keys("owner"), (std::vector<std::string>{"bob"}));

    auto plain = ui::show(sample_dialog());  // a button alone keeps the initial values
    EXPECT_EQ(plain.button, "help");
    EXPECT_EQ(plain.text("comment"), "initial");
    EXPECT_EQ(plain.selected("requests"), (std::vector<std::size_t>{1}));

    // The button comes from the dialog's default flag, not from the previous answer.
    auto def = ui::show(sample_dialog());  // no button: the default one
    EXPECT_EQ(def.button, "ok");
    EXPECT_TRUE(def.selected("owner").empty());

    auto log = log_entries();
    ASSERT_EQ(log.size(), 3u);
    const auto& e = log[0];
    EXPECT_EQ(string_of(e, "kind"), "dialog");
    EXPECT_EQ(string_of(e, "name"), "sample");
    EXPECT_EQ(string_of(e, "title"), "Choose \"requests\"");
    const auto& fields = e.at("fields");
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_EQ(string_of(fields[0], "text"), "Pick the requests\nfor this version");
    // The "fields" member records the dialog as it was shown, so it holds "initial" here; what was
    // entered stands under "answer".
    EXPECT_EQ(string_of(fields[1], "text"), "initial");
    EXPECT_FALSE(fields[2].contains("text"));
    EXPECT_TRUE(fields[2].at("secret").get<bool>());
    EXPECT_FALSE(fields[3].at("checked").get<bool>());
    EXPECT_EQ(strings_of(fields[4].at("columns")), (std::vector<std::string>{"id", "headline"}));
    ASSERT_EQ(fields[4].at("rows").size(), 3u);
    EXPECT_EQ(string_of(fields[4].at("rows")[0], "key"), "DEF1");
    EXPECT_EQ(strings_of(fields[4].at("rows")[0].at("cells")),
              (std::vector<std::string>{"DEF1", "Crash on \u00e9"}));
    // The initial selection, index 1, logged as a key.
    EXPECT_EQ(strings_of(fields[4].at("selected")), (std::vector<std::string>{"DEF2"}));
    EXPECT_EQ(e.at("buttons").size(), 3u);
    ASSERT_TRUE(e.contains("answer"));
    const auto& answer = e.at("answer");
    EXPECT_EQ(string_of(answer, "button"), "ok");
    const auto& values = answer.at("values");
    EXPECT_EQ(string_of(values, "comment"), "new \"text\"\n2");
    // The password is left out of the answer altogether, not written as an empty string.
    EXPECT_FALSE(values.contains("password"));
    EXPECT_TRUE(values.at("keep").get<bool>());
    EXPECT_EQ(strings_of(values.at("requests")), (std::vector<std::string>{"DEF1", "k3"}));
    // Searches whole lines, so a leak into another member would be caught too. "s3cret" comes from
    // the initial password and "typed" from the scripted one.
    for (const std::string& line : log_lines()) {
        EXPECT_EQ(line.find("s3cret"), std::string::npos);
        EXPECT_EQ(line.find("typed"), std::string::npos);
    }
}

TEST_F(UiTest, MalformedDialogAnswersAnswerCancelWithTheInitialValues) {
    struct Case {
        const char* line;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {R"({"button":"ok",)", "not valid JSON"},
        {R"({"button":"ok"} x)", "not valid JSON"},
        {R"({"button" "ok"})", "not valid JSON"},
        {R"({"button":"\ud800"})", "not valid JSON"},
        {"{\"button\":\"\xff\"}", "not valid JSON"},
        {R"({"values":{"requests":[01]}})", "not valid JSON"},
        {"[1,2]", "not a button"},
        {R"(["ok"])", "not a button"},
        {"Maybe", "not a button"},
        {R"({"button":"yes"})", "not a button"},
        {R"({"button":1})", "\"button\" is not a string"},
        {R"({"values":{"nope":"x"}})", "no field \"nope\""},
        {R"({"values":{"comment":5}})", "takes a string"},
        {R"({"values":{"keep":"yes"}})", "takes true or false"},
        {R"({"values":{"requests":"DEF1"}})", "takes an array"},
        {R"({"values":{"requests":[3]}})", "no such row"},
        {R"({"values":{"requests":[-1]}})", "no such row"},
        {R"({"values":{"requests":[0.5]}})", "no such row"},
        {R"({"values":{"requests":["DEF9"]}})", "no row \"DEF9\""},
        {R"({"values":{"owner":[0,1]}})", "at most one row"},
        {R"({"button":"ok","extra":1})", "unknown member \"extra\""},
        {R"({"values":{"comment":"changed"},"button":"nope"})", "not a button"},
    };
    // There is no heading here, so case i stands on line i + 1, which the error text must name.
    std::string script;
    for (const Case& c : cases) script += std::string(c.line) + "\n";
    write_script(script);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].line);
        auto r = ui::show(sample_dialog());
        EXPECT_EQ(r.button, "cancel");
        EXPECT_NE(r.error.find(cases[i].reason), std::string::npos) << r.error;
        EXPECT_NE(r.error.find("line " + std::to_string(i + 1)), std::string::npos) << r.error;
        // An answer is taken whole or not at all: the last case gives a good comment and a bad
        // button, and the comment must still read "initial".
        EXPECT_EQ(r.text("comment"), "initial");
        EXPECT_EQ(r.selected("requests"), (std::vector<std::size_t>{1}));
    }
    auto log = log_entries();
    ASSERT_EQ(log.size(), cases.size());
    for (const auto& e : log) {
        EXPECT_EQ(string_of(e.at("answer"), "button"), "cancel");
        EXPECT_FALSE(string_of(e, "error").empty());
    }

    // Used up: the cancel button; without one, the default button.
    auto r = ui::show(sample_dialog());
    EXPECT_EQ(r.button, "cancel");
    EXPECT_NE(r.error.find("no answer left"), std::string::npos);
    ui::Dialog d = sample_dialog();
    // Neither button has the cancel flag, and the default comes second, so "apply" cannot be
    // chosen merely for being first.
    d.buttons = {{"close", "Close", false, false}, {"apply", "Apply", true, false}};
    EXPECT_EQ(ui::show(d).button, "apply");
}

TEST_F(UiTest, InconsistentDialogsAreRefused) {
    write_script("");
    // Makes one change to a fresh sample dialog, so that each refusal below has a single cause.
    auto with = [](auto change) {
        ui::Dialog d = sample_dialog();
        change(d);
        return d;
    };
    // "keep" is already the id of field 3, and answers find their field by id.
    EXPECT_THROW(ui::show(with([](ui::Dialog& d) { d.fields[1].id = "keep"; })), std::invalid_argument);
    EXPECT_THROW(ui::show(with([](ui::Dialog& d) { d.fields[1].id.clear(); })), std::invalid_argument);
    // The list has rows 0 to 2, so index 3 points past its end.
    EXPECT_THROW(ui::show(with([](ui::Dialog& d) { d.fields[4].selected = {3}; })), std::invalid_argument);
    // Both rows exist, but "owner" takes only one.
    EXPECT_THROW(ui::show(with([](ui::Dialog& d) { d.fields[5].selected = {0, 1}; })), std::invalid_argument);
    // Row 1 has no key of its own and goes by its first cell, "DEF2", so the clash is with a
    // derived key.
    EXPECT_THROW(ui::show(with([](ui::Dialog& d) { d.fields[4].rows[2].key = "DEF2"; })), std::invalid_argument);
    EXPECT_THROW(ui::show(with([](ui::Dialog& d) { d.buttons[1].id = "ok"; })), std::invalid_argument);
    // The empty list is a message without buttons, which nothing could answer.
    EXPECT_THROW(ui::show(ui::Message{"c", "t", {}, 0, ui::Icon::none}), std::invalid_argument);
    // The refusals come before anything is logged.
    EXPECT_TRUE(log_lines().empty());

    // Without buttons a dialog offers OK and Cancel.
    write_script("cancel\n");
    auto r = ui::show(with([](ui::Dialog& d) { d.buttons.clear(); }));
    EXPECT_EQ(r.button, "cancel");
    EXPECT_EQ(r.error, "");
}

// ---- Mode rules ----

TEST(UiMode, ChosenByTlvdUiElseByTheDisplay) {
    struct Case {
        const char* ui;  // null: unset
        const char* display;
        const char* wayland;
        const char* qpa;
        ui::Mode expected;
    };
    // Names match in either case. "gui" needs a display from one of the three other variables and
    // falls back to tty without one. An empty variable counts as unset, and an unknown TLVD_UI
    // value leaves the choice to the display.
    const std::vector<Case> cases = {
        {"script", ":0", nullptr, nullptr, ui::Mode::script},
        {"tty", ":0", nullptr, nullptr, ui::Mode::tty},
        {"gui", ":0", nullptr, nullptr, ui::Mode::gui},
        {"GUI", nullptr, "wayland-0", nullptr, ui::Mode::gui},
        {"gui", nullptr, nullptr, "offscreen", ui::Mode::gui},
        {"gui", nullptr, nullptr, nullptr, ui::Mode::tty},  // no display at all
        {"gui", "", "", "", ui::Mode::tty},
        {nullptr, ":0", nullptr, nullptr, ui::Mode::gui},
        {nullptr, nullptr, "wayland-0", nullptr, ui::Mode::gui},
        {nullptr, nullptr, nullptr, "offscreen", ui::Mode::gui},
        {nullptr, nullptr, nullptr, nullptr, ui::Mode::tty},
        {"", nullptr, nullptr, nullptr, ui::Mode::tty},
        {"bogus", ":0", nullptr, nullptr, ui::Mode::gui},
        {"bogus", nullptr, nullptr, nullptr, ui::Mode::tty},
    };
    // Unsets on null, so that a value from the case before, or from the shell running the tests,
    // cannot decide this one.
    auto put = [](const char* name, const char* v) { v ? setenv(name, v, 1) : unsetenv(name); };
    for (const Case& c : cases) {
        put("TLVD_UI", c.ui);
        put("DISPLAY", c.display);
        put("WAYLAND_DISPLAY", c.wayland);
        put("QT_QPA_PLATFORM", c.qpa);
        EXPECT_EQ(ui::current_mode(), c.expected)
            << (c.ui ? c.ui : "-") << " " << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-")
            << " " << (c.qpa ? c.qpa : "-");
    }
    ::testing::internal::CaptureStderr();
    // Misspelt on purpose: an unknown value must be named on stderr as well as passed over.
    put("TLVD_UI", "sript");
    ui::current_mode();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("unknown TLVD_UI value \"sript\""), std::string::npos);
}

// Whatever bytes a box holds, its log line is valid JSON in UTF-8; escapes
// in answers are decoded.
TEST_F(UiTest, ScriptAndLogCarryAnyText) {
    write_script("ok\n" R"({"values":{"comment":"caf\u00e9 \ud83d\ude00 \/ \u0001"}})" "\n");
    const std::string caption = "q\"b\\s/\n\r\t\b\f\x1f\x7f \u00e9\U0001F600";
    ui::Message m;
    m.caption = caption;
    // \xff never occurs in UTF-8, and \xc3 opens a two-byte character that has no second byte
    // here. Each is logged as U+FFFD.
    m.text = "a\xff" "b\xc3";
    // No buttons were set, yet OK is accepted, so a new Message comes with that button; only a
    // list emptied by the caller is refused.
    EXPECT_EQ(ui::show(m), ui::Button::ok);
    EXPECT_EQ(ui::show(sample_dialog()).text("comment"), "caf\u00e9 \U0001F600 / \x01");

    auto log = log_entries();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(string_of(log[0], "caption"), caption);
    EXPECT_EQ(string_of(log[0], "text"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    EXPECT_EQ(string_of(log[1].at("answer").at("values"), "comment"), "caf\u00e9 \U0001F600 / \x01");
}

}  // namespace

namespace {

TEST_F(UiTest, OtherLinesJoinTheLogInOrder) {
    write_script("ok\n");
    // The members given here stand beside the kind, mode and pid that the host adds, in one flat
    // object.
    ui::log_event("property", R"({"name":"Title","value":"Pick \"one\""})");
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"C", MB_OK), IDOK);
    ui::log_event("start", "{}");
    // The second argument must be a complete JSON object. An array or cut-off text throws and
    // leaves no line, so three entries remain below.
    EXPECT_THROW(ui::log_event("bad", "[1]"), std::invalid_argument);
    EXPECT_THROW(ui::log_event("bad", "{\"a\":"), std::invalid_argument);
    auto log = log_entries();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(string_of(log[0], "kind"), "property");
    EXPECT_EQ(string_of(log[0], "mode"), "script");
    EXPECT_EQ(string_of(log[0], "value"), "Pick \"one\"");
    EXPECT_EQ(string_of(log[1], "kind"), "message");
    EXPECT_EQ(string_of(log[2], "kind"), "start");
    EXPECT_TRUE(log[2].contains("pid"));
}

}  // namespace

namespace {

// "never" and "prompt" share the group "policy", with "never" chosen at the start. No buttons are
// given, so the dialog offers OK and Cancel.
ui::Dialog radio_dialog() {
    ui::Dialog d;
    d.name = "radios";
    d.title = "Radios";
    d.fields = {ui::Field::make_radio("never", "Never", "policy", true), ui::Field::make_radio("prompt", "Prompt", "policy"),
                ui::Field::make_text("type", "Type", "defect")};
    // The field is still shown and logged, but it takes no value from an answer.
    d.fields[2].enabled = false;
    return d;
}

TEST_F(UiTest, RadiosClearTheirGroupAndDisabledFieldsTakeNoValue) {
    write_script("{\"values\": {\"prompt\": true}}\n"
                 "{\"values\": {\"never\": false}}\n"
                 "{\"values\": {\"type\": \"bug\"}}\n");
    ui::DialogResult chosen = ui::show(radio_dialog());
    EXPECT_EQ(chosen.button, "ok");
    // The script mentions only "prompt"; choosing it must clear "never", as one radio of a group
    // excludes the others.
    EXPECT_FALSE(chosen.checked("never"));
    EXPECT_TRUE(chosen.checked("prompt"));

    ui::DialogResult cleared = ui::show(radio_dialog());  // a radio is chosen, never cleared
    EXPECT_NE(cleared.error.find("takes true"), std::string::npos) << cleared.error;
    EXPECT_EQ(cleared.button, "cancel");
    // The refused answer changes nothing: clearing "never" would have left the group without a
    // choice.
    EXPECT_TRUE(cleared.checked("never"));

    ui::DialogResult disabled = ui::show(radio_dialog());
    EXPECT_NE(disabled.error.find("\"type\" is disabled"), std::string::npos) << disabled.error;
    // The "bug" from the script is dropped and the initial text comes back.
    EXPECT_EQ(disabled.text("type"), "defect");

    auto log = log_entries();
    ASSERT_EQ(log.size(), 3u);
    const auto& fields = log[0].at("fields");
    EXPECT_EQ(fields[0].at("kind"), "radio");
    EXPECT_EQ(fields[0].at("group"), "policy");
    EXPECT_EQ(fields[2].at("enabled"), false);
    EXPECT_EQ(log[0].at("answer").at("values").at("prompt"), true);
}

TEST_F(UiTest, TwoCheckedRadiosOfOneGroupAreRefused) {
    ui::Dialog d = radio_dialog();
    // radio_dialog() has already checked "never", so this makes two in the group "policy".
    d.fields[1].checked = true;
    EXPECT_THROW(ui::show(d), std::invalid_argument);
}

}  // namespace
