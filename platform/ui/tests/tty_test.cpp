// Terminal mode, driven through a pseudo-terminal, and its fallback without one.
#include "ui/ui.h"
#include "ui/testing/ui_test.h"
#include "win/winuser.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

using ui::testing::strings_of;
using ui::testing::string_of;
using ui::testing::UiTest;

namespace {

// Forks a child that shows a message box or a dialog on a pseudo-terminal, types scripted answers
// as the expected prompts appear, and checks the exit code, the terminal's text and the site's
// log. A test hands a body and its steps to run_on_pty, which collects the text through read_some
// and answers a PtyRun. The last test gives the child a pipe as stderr instead of a terminal. The
// log is written by the children and read by the parent, so it is looked at only after they have
// been waited for.
struct Step {
    std::string wait_for;  // text the child must have written (after the previous step's)
    std::string send;      // then typed on the terminal
};

// status stays -1 when the fork fails or a signal ends the child; an exit code lies between 0 and
// 255, so the two cannot be confused.
struct PtyRun {
    int status = -1;     // exit code of the child
    std::string output;  // everything written on the terminal
    bool stuck = false;  // a step's text never came
};

// Reads from the terminal's master side; false at its end or when nothing
// comes for a long while (a guard against a hanging child, not a timing).
bool read_some(int master, std::string& out) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) return false;
    char buf[1024];
    ssize_t n = ::read(master, buf, sizeof buf);
    // On Linux a read of the master side fails with EIO once the child's side is closed, so a
    // negative result is an ordinary end here.
    if (n <= 0) return false;
    out.append(buf, static_cast<std::size_t>(n));
    return true;
}

// The result of body becomes the child's exit code, of which the parent sees only the low eight
// bits, so body must answer 0 to 255.
PtyRun run_on_pty(const std::function<int()>& body, const std::vector<Step>& steps) {
    PtyRun run;
    int master = -1;
    pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child < 0) {
        ADD_FAILURE() << "forkpty: " << std::strerror(errno);
        return run;
    }
    // _exit ends the child at once; returning would let a second copy of the test program run on
    // from here.
    if (child == 0) _exit(body());
    // The end of the last matched text. After "perhaps" the prompt "Answer [Yes]: " must come a
    // second time, and searching from here keeps the first one from matching again.
    std::size_t from = 0;
    for (const Step& s : steps) {
        std::size_t at;
        // The search comes before the read because one read may bring several prompts. It covers
        // all the text since the last match, so a prompt split over two reads is found too.
        while ((at = run.output.find(s.wait_for, from)) == std::string::npos) {
            if (!read_some(master, run.output)) {
                run.stuck = true;
                break;
            }
        }
        // The break above leaves only the inner loop. The child may still be waiting for input, so
        // it is killed, or waitpid below would not return.
        if (run.stuck) {
            ADD_FAILURE() << "never saw \"" << s.wait_for << "\" in:\n" << run.output;
            ::kill(child, SIGKILL);
            break;
        }
        from = at + s.wait_for.size();
        (void)!::write(master, s.send.data(), s.send.size());
    }
    // Reads on to the end, so that output holds what follows the last answer and the child does
    // not block on a full terminal buffer.
    while (!run.stuck && read_some(master, run.output)) {
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(master);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class TtyTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The forked children inherit this setting.
        setenv("TLVD_UI", "tty", 1);
    }
};

TEST_F(TtyTest, MessageBoxIsAnsweredOnTheTerminal) {
    struct Case {
        std::vector<Step> steps;
        UINT type;
        int expected;
    };
    // The answers are a first letter, an empty line for the default in brackets, a button's number
    // (3 is Cancel among Yes, No, Cancel) and a whole word in any case; an unknown word brings the
    // prompt again. End of input cancels if the box has a Cancel button and otherwise takes the
    // default.
    const std::vector<Case> cases = {
        {{{"Answer [Yes]: ", "n\n"}}, MB_YESNOCANCEL, IDNO},
        {{{"Answer [Yes]: ", "\n"}}, MB_YESNOCANCEL, IDYES},
        {{{"Answer [No]: ", "\n"}}, MB_YESNO | MB_DEFBUTTON2, IDNO},
        {{{"Answer [Yes]: ", "3\n"}}, MB_YESNOCANCEL, IDCANCEL},
        {{{"Answer [Yes]: ", "perhaps\n"}, {"Answer [Yes]: ", "YES\n"}}, MB_YESNOCANCEL, IDYES},
        {{{"Answer [OK]: ", "c\n"}}, MB_OKCANCEL, IDCANCEL},
        {{{"Answer [Yes]: ", "\x04"}}, MB_YESNOCANCEL, IDCANCEL},  // end of input
        {{{"Answer [Yes]: ", "\x04"}}, MB_YESNO, IDYES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps.front().send);
        UINT type = c.type | MB_ICONWARNING;
        PtyRun run = run_on_pty([&] { return MessageBoxW(nullptr, u"Line one\nline \x1b[31mtwo", u"Trigger", type); },
                             c.steps);
        EXPECT_EQ(run.status, c.expected) << run.output;
        EXPECT_NE(run.output.find("== Trigger (warning) =="), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("Line one"), std::string::npos);
        EXPECT_NE(run.output.find("line ?[31mtwo"), std::string::npos);  // no escape sequence reaches the terminal
        EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
    }
    auto log = log_entries();
    // One entry for each case in the order of the runs, so log[0] belongs to the answer "n".
    ASSERT_EQ(log.size(), cases.size());
    EXPECT_EQ(string_of(log[0], "mode"), "tty");
    EXPECT_EQ(string_of(log[0], "answer"), "No");
    EXPECT_EQ(string_of(log[0], "caption"), "Trigger");
}

TEST_F(TtyTest, DialogIsFilledInOnTheTerminal) {
    ui::Dialog d;
    d.name = "form";
    d.title = "Associate";
    d.fields.push_back(ui::Field::make_label("Choose requests"));
    d.fields.push_back(ui::Field::make_text("comment", "Comment", "initial"));
    ui::Field pw = ui::Field::make_text("password", "Password", "");
    pw.secret = true;
    d.fields.push_back(pw);
    d.fields.push_back(ui::Field::make_check("keep", "Keep", false));
    d.fields.push_back(ui::Field::make_list("requests", "Requests", {"id", "headline"},
                                            {{"", {"DEF1", "One"}}, {"", {"DEF2", "Two"}}, {"", {"DEF3", "Three"}}},
                                            true, {1}));
    d.fields.push_back(ui::Field::make_list("owner", "Owner", {}, {{"", {"ann"}}, {"", {"bob"}}}, false));
    // The label takes no step. Preselected row {1} counts from 0 and is shown as 2, while "1, 3"
    // picks DEF1 and DEF3. "maybe" and "1 2" are refused and asked again; the step that sends
    // nothing moves the search past the refusal, so that "[-]: " matches the repeated prompt.
    const std::vector<Step> steps = {
        {"Comment [initial]: ", "changed text\n"},
        {"Password []: ", "zebra42\n"},
        {"Keep (yes/no) [no]: ", "maybe\n"},
        {"Keep (yes/no) [no]: ", "y\n"},
        {"[2]: ", "1, 3\n"},
        {"Choose a row by number", "1 2\n"},
        {"one at most", ""},
        {"[-]: ", "2\n"},
        {"Answer [OK]: ", "ok\n"},
    };
    PtyRun run = run_on_pty([&] { return ui::show(d).button == "ok" ? 0 : 1; }, steps);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("== Associate =="), std::string::npos);
    EXPECT_NE(run.output.find("[x]   2) DEF2  |  Two"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("zebra42"), std::string::npos);  // not echoed

    auto log = log_entries();
    ASSERT_EQ(log.size(), 1u);
    ASSERT_TRUE(log[0].at("answer").contains("values"));
    const auto& values = log[0].at("answer").at("values");
    EXPECT_EQ(string_of(values, "comment"), "changed text");
    EXPECT_TRUE(values.at("keep").get<bool>());
    EXPECT_EQ(strings_of(values.at("requests")), (std::vector<std::string>{"DEF1", "DEF3"}));
    EXPECT_EQ(strings_of(values.at("owner")), (std::vector<std::string>{"bob"}));
    // The raw line is searched, so the password would be found under any key.
    EXPECT_EQ(log_lines()[0].find("zebra42"), std::string::npos);
}

TEST_F(TtyTest, WithoutTerminalTheBoxGoesToStderrAndAnswersItsDefault) {
    // gui without a display, or with a local display nobody serves, falls back to the terminal.
    const std::pair<const char*, const char*> cases[] = {{"tty", nullptr}, {"gui", nullptr}, {"gui", ":987"}};
    for (auto [mode, display] : cases) {
        SCOPED_TRACE(mode);
        int err[2];
        ASSERT_EQ(::pipe(err), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setsid();  // no controlling terminal
            ::dup2(err[1], 2);
            setenv("TLVD_UI", mode, 1);
            // Removes the tester's own desktop settings, so that only the display of the case
            // counts.
            for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(v);
            if (display) setenv("DISPLAY", display, 1);
            int a = MessageBoxW(nullptr, u"Nobody to ask", u"Lonely", MB_YESNOCANCEL | MB_DEFBUTTON2);
            ui::Dialog d;
            d.title = "Form";
            // The expected button is the second one, so an answer that just takes the first would
            // be noticed.
            d.buttons = {{"cancel", "Cancel", false, true}, {"go", "Go", true, false}};
            _exit(a == IDNO && ui::show(d).button == "go" ? 0 : 1);
        }
        ::close(err[1]);
        std::string text;
        char buf[512];
        // The read ends only when no process holds the write end any more, which is why the parent
        // has closed its own copy.
        for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
        ::close(err[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
        EXPECT_NE(text.find("\"Lonely\": Nobody to ask [answered No]"), std::string::npos) << text;
        if (display) {
            EXPECT_NE(text.find("cannot reach the display \":987\""), std::string::npos) << text;
        }
    }
    auto log = log_entries();
    // Three cases with a box and a dialog each: log[0] is the first case's box, log[1] its dialog.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(string_of(log[0], "fallback"), "stderr");
    EXPECT_EQ(string_of(log[0], "answer"), "No");
    EXPECT_EQ(string_of(log[1].at("answer"), "button"), "go");
}

}  // namespace
