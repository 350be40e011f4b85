// Behaviour that depends on the environment, each case in its own process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "site_fixture.h"

// Starts the probe as a child process with a hand-built environment and compares its exit code and
// streams with exact text. EnvTest::probe does the work for each case: it sends the child's output
// to two files in the site directory, waits for the child, then reads the files into a ProbeRun.
// Later runs in the same test reuse those files, so a result lives in the returned value and not
// on disk.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ProbeRun {
    // Stays -1 when the child could not be started; a child killed by a signal gives -1 too.
    int exit_code = -1;
    std::string out, err;
};

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class EnvTest : public tlvd::testing::SiteTest {
protected:
    // Runs the probe with the given arguments and exactly the given
    // variables added to a clean environment.
    ProbeRun probe(std::vector<std::string> args, const std::vector<std::string>& vars) {
        const fs::path exe = tlvd::testing::build_dir() / "bin" / "foundation_env_probe";
        // Nothing is inherited by default, so a setting in the developer's shell cannot change a
        // result.
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TLVD_SITE=" + site().string()};
        // Sanitizer options are the exception: they are carried over when set, so an instrumented
        // probe runs under the same options as the test.
        for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
        env.insert(env.end(), vars.begin(), vars.end());
        // By convention argv[0] is the program, which puts the probe's command at argv[1].
        args.insert(args.begin(), exe.string());
        // These pointers refer to the strings inside args and env, so neither vector may change
        // between here and the spawn. Both arrays need the closing null.
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        const fs::path out = site() / "probe.out", err = site() / "probe.err";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // O_TRUNC drops what an earlier run in the same test left behind.
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid;
        ProbeRun r;
        const int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        // posix_spawn returns the error itself, and pid has no usable value then, so waitpid must
        // not be reached.
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << exe;
            return r;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Read after the wait, when the child has finished writing.
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }
};

TEST_F(EnvTest, DebugLevelsFromTheEnvironment) {
    // Area 3 has no level given and gets 1; the range 10-12 takes the 2 after the dot for each of
    // its three areas.
    ProbeRun r = probe({"debug"}, {"NORVA_GCL_DEBUG=3,10-12.2"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "3=1\n10=2\n11=2\n12=2\nstderr=1\n");
    r = probe({"debug"}, {});
    EXPECT_EQ(r.out, "stderr=1\n");
}

TEST_F(EnvTest, DebugFileIsEmptiedAtStart) {
    const fs::path file = site() / "debug.log";
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // the probe starts.
    std::ofstream(file) << "old trace\n";
    ProbeRun r = probe({"debug"}, {"NORVA_GCL_DEBUG_FILE=" + file.string()});
    EXPECT_EQ(r.out, "stderr=0\n");
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 0u);

    const fs::path fresh = site() / "new.log";
    probe({"debug"}, {"NORVA_GCL_DEBUG_FILE=" + fresh.string()});
    EXPECT_TRUE(fs::exists(fresh));
    // A file that cannot be opened leaves the standard error stream.
    r = probe({"debug"}, {"NORVA_GCL_DEBUG_FILE=" + (site() / "no" / "such" / "dir").string()});
    EXPECT_EQ(r.out, "stderr=1\n");
}

TEST_F(EnvTest, IndentDefaults) {
    ProbeRun r = probe({"indent"}, {});
    EXPECT_EQ(r.out,
              "Did not find GCL_INDENT_STRING environment variable\n"
              "Did not find GCL_INDENT_HEADER_FORMAT environment variable\n"
              "Did not find GCL_INDENT_FOOTER_FORMAT environment variable\n");
    // The default unit is one space. Headers and footers stand at the enclosing depth, so the
    // inner ones are indented once while b is indented twice.
    EXPECT_EQ(r.err, "\nBEGIN outer\n a\n\n BEGIN inner\n  b\n END inner\nEND outer\n");
}

TEST_F(EnvTest, IndentSettingsAreTextNotFormats) {
    // The first %s takes the block's title and the rest is copied as it stands. Handed to a printf
    // call, the further conversions would read arguments that are not there, and %n would write
    // through one.
    ProbeRun r = probe({"indent"}, {"GCL_INDENT_STRING=..", "GCL_INDENT_HEADER_FORMAT=<%s %d %n %s>",
                               "GCL_INDENT_FOOTER_FORMAT=done"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out,
              "Got GCL_INDENT_STRING: ..\n"
              "Got GCL_INDENT_HEADER_FORMAT: <%s %d %n %s>\n"
              "Got GCL_INDENT_FOOTER_FORMAT: done\n");
    EXPECT_EQ(r.err,
              "\n<outer %d %n %s>\n..a\n"
              "\n..<inner %d %n %s>\n....b\n..done\n"
              "done\n");
    // An empty header format writes no header line; an empty unit no prefix.
    r = probe({"indent"}, {"GCL_INDENT_STRING=", "GCL_INDENT_HEADER_FORMAT="});
    EXPECT_EQ(r.err, "\na\n\nb\nEND inner\nEND outer\n");
}

TEST_F(EnvTest, StatusCopiesCapturedTextsOnlyForTrue) {
    const struct { const char* value; bool copied; } cases[] = {
        {"true", true}, {"TRUE", true}, {"True", false}, {"1", false}, {nullptr, false}};
    for (const auto& c : cases) {
        std::vector<std::string> vars;
        // A null value stands for a variable that is not passed at all.
        if (c.value) vars.push_back(std::string("GCL_STATUS_IMSG_COPY=") + c.value);
        ProbeRun r = probe({"capture"}, vars);
        EXPECT_EQ(r.err, "message=captured text\n") << (c.value ? c.value : "(unset)");
        EXPECT_EQ(r.out, c.copied ? "captured text\n" : "") << (c.value ? c.value : "(unset)");
    }
}

TEST_F(EnvTest, LostOutputNoticeIsDecidedOncePerRun) {
    const std::string notice = "Notice: some imsg output may not have been displayed:\n";
    ProbeRun r = probe({"lost"}, {"IMSG_LOST_OUTPUT=yes"});
    // Each collector writes its own notice, with the newest text first: "two" was printed after
    // "one".
    EXPECT_EQ(r.out, notice + "two\none\n" + notice + "three\n");
    // Unset after the first collector went: the notice stays on.
    r = probe({"lost", "flip"}, {"IMSG_LOST_OUTPUT=yes"});
    EXPECT_EQ(r.out, notice + "two\none\n" + notice + "three\n");
    // Set only after the first collector went: it stays off.
    r = probe({"lost", "flip"}, {});
    EXPECT_EQ(r.out, "");
    r = probe({"lost"}, {"IMSG_LOST_OUTPUT="});
    EXPECT_EQ(r.out, "");
}

TEST_F(EnvTest, TimeFollowsTheZone) {
    const int64_t march_2000 = 951868800;  // 2000-03-01 00:00:00 UTC
    // TZ counts hours west of Greenwich, so its sign is the opposite of the offset: 5:30 gives -(5
    // * 3600 + 30 * 60) = -19800.
    const struct { const char* tz; int64_t offset; } cases[] = {
        {"TZ=UTC0", 0},          {"TZ=<+01>-1", 3600},        {"TZ=<-0530>5:30", -19800},
        {"TZ=<+13>-13", 46800},  {"TZ=<+14>-14", 50400},      {"TZ=<-12>12", -43200},
        {"TZ=<+1245>-12:45", 45900}};
    for (const auto& c : cases) {
        ProbeRun r = probe({"time"}, {c.tz});
        // Midnight comes earlier in zones east of Greenwich: with offset 3600 it is 951868800 -
        // 3600 = 951865200.
        EXPECT_EQ(r.out, std::to_string(c.offset) + " " + std::to_string(march_2000 - c.offset) + "\n") << c.tz;
    }
}

}  // namespace
