/*
 * Runs small programs through core::run_process and compares what its ProcessResult says: whether
 * the program started, its exit code or signal, and its collected output. The scripts turn what
 * the child received, such as arguments, environment or folder, into text or an exit code that
 * this process can check. The last test also covers GetCurrentProcessId and Sleep.
 */
#include "core/process.h"
#include "win/process.h"

#include "site_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <string>

namespace {

// A child ended by a signal is reported in both fields: SIGTERM is 15, so the exit code is 128 +
// 15 = 143. An exit status keeps 8 bits, so 300 arrives as 44.
TEST(Process, ExitCodesAndSignals) {
    struct Case {
        const char* script;
        int exit_code;
        int signal;
    } cases[] = {
        {"exit 0", 0, 0},
        {"exit 7", 7, 0},
        {"exit 300", 300 & 0xFF, 0},
        {"kill -TERM $$", 128 + SIGTERM, SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        core::ProcessResult r = core::run_process({"/bin/sh", {"-c", c.script}});
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.signal, c.signal);
    }
}

TEST(Process, ArgumentsReachTheProgramVerbatim) {
    const std::vector<std::string> args = {"plain", "two words", "a;b", "$HOME", "\"dq\"", "it's", "$(id)", "`id`",
                                           "*", "x|y&z>w", ""};
    // printf uses its format again for each further argument, which gives one bracketed line per
    // argument. Any shell in between would expand $HOME or the star, and the empty last argument
    // has to survive as [].
    core::ProcessOptions spec{"/usr/bin/printf", {"[%s]\\n"}};
    spec.args.insert(spec.args.end(), args.begin(), args.end());
    spec.capture_output = true;
    core::ProcessResult r = core::run_process(spec);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exit_code, 0);
    std::string want;
    for (const std::string& a : args) want += "[" + a + "]\n";
    EXPECT_EQ(r.output, want);
}

TEST(Process, EnvironmentAdditionsAndWorkingDirectory) {
    tlvd::testing::ScopedSite site;
    // Set here so that the child would inherit it, which lets the replaced value in spec.env show
    // that it wins.
    setenv("TLVD_PROCESS_TEST_OLD", "inherited", 1);
    core::ProcessOptions spec{"/bin/sh",
                          {"-c", "printf '%s|%s|%s|' \"$TLVD_PROCESS_TEST_NEW\" \"$TLVD_PROCESS_TEST_OLD\" \"$TLVD_SITE\"; pwd -P"}};
    spec.env = {{"TLVD_PROCESS_TEST_NEW", "a b;$c"}, {"TLVD_PROCESS_TEST_OLD", "replaced"}};
    spec.cwd = site.path();
    spec.capture_output = true;
    core::ProcessResult r = core::run_process(spec);
    // Removed before the assertion below, which would leave the test on failure.
    unsetenv("TLVD_PROCESS_TEST_OLD");
    ASSERT_TRUE(r.started);
    // pwd -P prints the folder with its links resolved, hence canonical. TLVD_SITE is not in
    // spec.env, so it shows that the rest of the environment is inherited.
    EXPECT_EQ(r.output, "a b;$c|replaced|" + site.path().string() + "|" +
                            std::filesystem::canonical(site.path()).string() + "\n");
}

TEST(Process, StandardErrorIsCollectedOnlyWhenMerged) {
    for (bool merge : {false, true}) {
        core::ProcessOptions spec{"/bin/sh", {"-c", "printf out; printf err >&2; printf more"}};
        spec.capture_output = true;
        spec.merge_error = merge;
        core::ProcessResult r = core::run_process(spec);
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.output, merge ? "outerrmore" : "outmore") << merge;
    }
}

TEST(Process, RefusesWhatItCannotStartWithoutSearching) {
    // The program exists in this case and the next, so the error can only come from the name with
    // an equals sign or from the missing folder.
    core::ProcessOptions bad_env("/bin/sh", {"-c", "exit 0"});
    bad_env.env = {{"BAD=NAME", "x"}};
    core::ProcessOptions bad_cwd("/bin/sh", {"-c", "exit 0"});
    bad_cwd.cwd = "/nonexistent/dir";
    struct Case {
        core::ProcessOptions spec;
        int error;
    } cases[] = {
        {{"sh", {"-c", "exit 0"}}, EINVAL},  // relative: no search path
        {{"/nonexistent/program"}, ENOENT},
        {bad_env, EINVAL},
        {bad_cwd, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec.program.string());
        core::ProcessResult r = core::run_process(c.spec);
        EXPECT_FALSE(r.started);
        EXPECT_EQ(r.error, c.error);
    }
}

TEST(Process, CurrentProcessAndSleep) {
    EXPECT_EQ(GetCurrentProcessId(), DWORD(::getpid()));
    Sleep(1);  // returns; the duration is not measured here
    // The shell compares its parent's id with ours and answers by its exit code: 5 if equal, 6 if
    // not.
    core::ProcessResult r = core::run_process({"/bin/sh", {"-c", "exit $(( $PPID == " + std::to_string(::getpid()) + " ? 5 : 6 ))"}});
    EXPECT_EQ(r.exit_code, 5);  // the child's parent is this process
}

}  // namespace
