// Every program of the build that is not a test answers --help with its usage
// on standard output and exit 0, before it touches a site or the home folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// One row of the table below. short_flag decides whether the test makes a second run with -h, and
// bench whether the row counts in a build without the benchmarks.
struct Program {
    const char* name;
    bool short_flag;  // answers -h as well
    bool bench;       // built only with the benchmarks
};

const Program kPrograms[] = {
    {"tl", true, false},
    {"tlload", true, false},
    {"tlstore_probe", true, false},
    {"vd", true, false},
    {"vdauto_probe", true, false},
    {"trigger_probe", true, false},
    {"tlvdidl", true, false},
    {"tlvdrc", true, false},
    {"tlvdreg", true, false},
    {"tlvdregsvr", true, false},
    {"tlvdfault", true, false},
    {"win_registry_helper", true, false},
    {"atl_sample_client", true, false},
    {"tlvdint_adder", true, false},
    {"tlvdint_demo_client", true, false},
    {"tltrigger_coci", true, false},
    {"tltrigger_unco", true, false},
    {"foundation_env_probe", true, false},
    {"perlext_token_helper", false, false},
    {"linkdump", false, false},
    {"tlconfig", true, false},
    {"vd_bench_noop", true, true},
    {"bench_cxx_noop", true, true},
    {"vd_bench_floor", true, true},
};

// The defaults also stand for a run that never started, because pipe or fork failed.
struct Outcome {
    int status = -1;  // exit code, or -1 when it did not exit normally
    std::string out;
};

// Runs program with one argument and the environment of this process, but
// with TLVD_SITE and HOME replaced; stdin is /dev/null.
Outcome run(const fs::path& program, const char* arg, const fs::path& site, const fs::path& home) {
    std::vector<std::string> env;
    // The old values are left out so that each name occurs once in the new environment. The
    // compared lengths include the equals sign, so a variable such as HOMEPAGE is kept.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TLVD_SITE=", 10) != 0 && std::strncmp(*e, "HOME=", 5) != 0) env.emplace_back(*e);
    env.push_back("TLVD_SITE=" + site.string());
    env.push_back("HOME=" + home.string());
    // Holds pointers into the strings of env, so it is filled after env has stopped growing.
    // execve needs the null at the end.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    std::string word = arg;
    char* argv[] = {path.data(), word.data(), nullptr};

    Outcome r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        // The child: standard error is not redirected, so usage printed there does not reach the
        // parent's pipe.
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execve(argv[0], argv, envp.data());
        // Reached when execve fails. _exit leaves without running the exit handlers or flushing
        // the stdio buffers copied from the parent.
        _exit(127);
    }
    // The parent must give up its write end, or the read loop would never see the end of the
    // output.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return r;
    }
    // The output is read to its end before waitpid: a child blocked on a full pipe would otherwise
    // never exit.
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A program killed by a signal keeps status -1 and so fails the test's comparison with 0.
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    return r;
}

// mkdtemp replaces the X characters in tmpl itself, so tmpl is the created folder's path
// afterwards. Failure answers an empty path.
fs::path fresh_dir(const char* what) {
    std::string tmpl = (fs::temp_directory_path() / (std::string("tlvd_help_") + what + "_XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) return {};
    return tmpl;
}

std::string lower(std::string s) {
    // tolower is undefined for negative values other than EOF, hence the step through unsigned
    // char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A folder that the program deleted counts as touched: is_directory is false then, and is_empty,
// which would throw, is not called.
bool empty_dir(const fs::path& dir) { return fs::is_directory(dir) && fs::is_empty(dir); }

}  // namespace

TEST(ProgramHelp, EveryProgramPrintsUsageAndTouchesNothing) {
    const char* build = std::getenv("TLVD_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    const fs::path bin = fs::path(build) / "bin";
    for (const Program& p : kPrograms) {
#ifndef TLVD_BENCH_PROGRAMS
        // Without TLVD_BENCH_PROGRAMS these rows are passed over, as the existence check below
        // would end the test.
        if (p.bench) continue;
#endif
        const fs::path program = bin / p.name;
        ASSERT_TRUE(fs::exists(program)) << program;
        std::vector<const char*> flags = {"--help"};
        if (p.short_flag) flags.push_back("-h");
        for (const char* flag : flags) {
            SCOPED_TRACE(std::string(p.name) + " " + flag);
            // New folders for each flag, so that what one run leaves behind cannot be blamed on
            // the next.
            const fs::path site = fresh_dir("site"), home = fresh_dir("home");
            ASSERT_FALSE(site.empty() || home.empty());
            const Outcome r = run(program, flag, site, home);
            EXPECT_EQ(r.status, 0);
            EXPECT_NE(lower(r.out).find("usage:"), std::string::npos) << r.out;
            EXPECT_TRUE(empty_dir(site)) << "the site was touched";
            EXPECT_TRUE(empty_dir(home)) << "the home folder was touched";
            fs::remove_all(site);
            fs::remove_all(home);
        }
    }
}
