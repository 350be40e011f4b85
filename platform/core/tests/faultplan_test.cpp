/*
 * Tests the fault plan, a file of named faults and their counters that several processes share.
 * Each fixture test starts from an empty plan and removes the plan at the end. Calls to
 * tlvd_fault_enter ask whether a named fault fires, and the call and fired counters are then
 * compared with what should have happened. Where a second process matters, in_child forks one and
 * reports its exit code and standard error, or the command line tool is run.
 */
#include "core/faultplan.h"

#include "site_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace {

// Status keeps its -1 when the pipe or fork fails or a signal ends the child, so such a run
// matches no expected exit code.
struct Child {
    int status = -1;     // the child's exit code
    std::string stderr;  // what it wrote there
};

// Runs body in a forked child, its standard error captured; body's answer
// is the child's exit code. A child still running after a minute is ended by
// its alarm, so a call that hangs fails the test.
Child in_child(const std::function<int()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    // Text still buffered here would be copied into the child and written twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(60);
        ::close(fds[0]);
        ::dup2(fds[1], 2);
        const int rc = body();
        // _exit does not flush stdio, so this must come first. It is used so that the child runs
        // none of the parent's exit handlers or remaining tests.
        std::fflush(nullptr);
        ::_exit(rc);
    }
    ::close(fds[1]);
    Child c;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) c.stderr.append(buf, size_t(n));
    ::close(fds[0]);
    // The pipe is read to its end before waiting; a child that filled it would otherwise block
    // while the parent waited for it.
    int st = 0;
    if (pid > 0 && ::waitpid(pid, &st, 0) == pid && WIFEXITED(st)) c.status = WEXITSTATUS(st);
    return c;
}

// Writes a row into the plan file by hand, as someone who shares the site could.
void plant(const std::filesystem::path& file, const char* name, int code) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // Goes round tlvd_fault_set, which refuses code 0. The name goes into the SQL unescaped, so it
    // must hold no quote.
    const std::string sql =
        "INSERT OR REPLACE INTO faults(name, code, remaining) VALUES('" + std::string(name) + "', " +
        std::to_string(code) + ", -1)";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

class FaultPlanTest : public tlvd::testing::SiteTest {
protected:
    void SetUp() override { ASSERT_EQ(tlvd_fault_reset(), 0); }
    void TearDown() override { tlvd_fault_off(); }
};

}  // namespace

TEST_F(FaultPlanTest, FiresTheGivenTimesAndCounts) {
    ASSERT_EQ(tlvd_fault_set("test.family.call", 7, 2), 0);
    int code = 0;
    EXPECT_EQ(tlvd_fault_enter("test.family.call", &code), 1);
    EXPECT_EQ(code, 7);
    // The code pointer may be null when only the answer matters.
    EXPECT_EQ(tlvd_fault_enter("test.family.call", nullptr), 1);
    EXPECT_EQ(tlvd_fault_enter("test.family.call", &code), 0);  // spent
    // The third call found the fault spent, yet it counts as a call: three calls, two fired.
    EXPECT_EQ(tlvd_fault_calls("test.family.call"), 3);
    EXPECT_EQ(tlvd_fault_fired("test.family.call"), 2);

    // A count of -1 sets no limit, and codes may be negative.
    ASSERT_EQ(tlvd_fault_set("test.family.always", -3, -1), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tlvd_fault_enter("test.family.always", &code), 1);
    EXPECT_EQ(code, -3);
    // Code 0 with count 0 removes the fault but keeps its counters, so the three firings can still
    // be read below.
    ASSERT_EQ(tlvd_fault_set("test.family.always", 0, 0), 0);  // removed
    EXPECT_EQ(tlvd_fault_enter("test.family.always", &code), 0);
    EXPECT_EQ(tlvd_fault_fired("test.family.always"), 3);
    // An empty or null name is refused.
    EXPECT_EQ(tlvd_fault_set("", 1, 1), 1);
    EXPECT_EQ(tlvd_fault_set(nullptr, 1, 1), 1);
}

TEST_F(FaultPlanTest, WithoutPlanNothingIsCountedOrFailed) {
    ASSERT_EQ(tlvd_fault_set("test.family.call", 7, -1), 0);
    tlvd_fault_off();
    EXPECT_FALSE(std::filesystem::exists(core::faultplan::file()));
    int code = 0;
    EXPECT_EQ(tlvd_fault_active(), 0);
    EXPECT_EQ(tlvd_fault_enter("test.family.call", &code), 0);
    // The call just above left no trace, as there was no plan to count it in.
    EXPECT_EQ(tlvd_fault_calls("test.family.call"), 0);
    ASSERT_EQ(tlvd_fault_reset(), 0);  // counting again, with an empty plan
    EXPECT_EQ(tlvd_fault_active(), 1);
    EXPECT_EQ(tlvd_fault_enter("test.family.call", &code), 0);
    EXPECT_EQ(tlvd_fault_calls("test.family.call"), 1);
    struct stat st{};
    ASSERT_EQ(::lstat(core::faultplan::file().c_str(), &st), 0);
    // Neither group nor others have any permission on the plan.
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(FaultPlanTest, CodeZeroIsNoFault) {
    // Code 0 is accepted only with count 0, as a removal; with a count of 1 or -1 it is an error.
    EXPECT_EQ(tlvd_fault_set("test.family.zero", 0, 1), 1);
    EXPECT_EQ(tlvd_fault_set("test.family.zero", 0, -1), 1);
    EXPECT_EQ(tlvd_fault_enter("test.family.zero", nullptr), 0);

    plant(core::faultplan::file(), "test.family.planted", 0);
    // A value the plan does not hold, to show that a call that does not fire leaves code alone.
    int code = 5;
    EXPECT_EQ(tlvd_fault_enter("test.family.planted", &code), 0);
    EXPECT_EQ(code, 5);
    // The planted row does not fire, but the call is still counted.
    EXPECT_EQ(tlvd_fault_calls("test.family.planted"), 1);
    EXPECT_EQ(tlvd_fault_fired("test.family.planted"), 0);
}

TEST_F(FaultPlanTest, CountersAreSharedWithChildProcesses) {
    ASSERT_EQ(tlvd_fault_set("test.family.call", 9, 1), 0);
    Child c = in_child([] {
        int fired = 0, code = 0;
        for (int i = 0; i < 3; ++i) fired += tlvd_fault_enter("test.family.call", &code);
        // Packs both results into one exit code: one firing with code 9 gives 1 * 10 + 1 = 11. The
        // two later calls do not fire and leave the 9 in place.
        return fired * 10 + (code == 9 ? 1 : 0);
    });
    EXPECT_EQ(c.status, 11) << c.stderr;
    // All three calls were made by the child; the parent reads them from the shared plan.
    EXPECT_EQ(tlvd_fault_calls("test.family.call"), 3);
    EXPECT_EQ(tlvd_fault_fired("test.family.call"), 1);
    EXPECT_EQ(tlvd_fault_enter("test.family.call", nullptr), 0);  // the child spent it
    EXPECT_EQ(tlvd_fault_calls("test.family.call"), 4);
}

// Another process's new plan, put where this process's plan was, is met.
TEST_F(FaultPlanTest, ReplacedPlanIsMet) {
    // Uses the old plan from this process first, so that the replacement happens after this
    // process has met it.
    EXPECT_EQ(tlvd_fault_enter("test.family.call", nullptr), 0);
    Child c = in_child([] {
        tlvd_fault_off();
        return tlvd_fault_reset() == 0 && tlvd_fault_set("test.family.call", 4, -1) == 0 ? 0 : 1;
    });
    ASSERT_EQ(c.status, 0) << c.stderr;
    int code = 0;
    EXPECT_EQ(tlvd_fault_enter("test.family.call", &code), 1);
    EXPECT_EQ(code, 4);
    // One and not two: the call made before the replacement belonged to the old plan.
    EXPECT_EQ(tlvd_fault_calls("test.family.call"), 1);  // the new plan's counters

    // Removal by another process is noticed too: the next call neither fires nor counts.
    ASSERT_EQ(in_child([] { tlvd_fault_off(); return 0; }).status, 0);
    EXPECT_EQ(tlvd_fault_enter("test.family.call", &code), 0);
    EXPECT_EQ(tlvd_fault_calls("test.family.call"), 0);
}

// A plan made by another process while this one had none is not met by this
// process's calls, but its counters can be read here.
TEST_F(FaultPlanTest, PlanMadeElsewhereIsReadByCounters) {
    tlvd_fault_off();
    // Lets this process find that there is no plan before the child makes one.
    EXPECT_EQ(tlvd_fault_enter("test.family.call", nullptr), 0);
    Child c = in_child([] {
        if (tlvd_fault_reset() != 0 || tlvd_fault_set("test.family.call", 2, -1) != 0) return 1;
        // The exit code tells a plan that could not be made (1) from a fault that did not fire
        // (2).
        return tlvd_fault_enter("test.family.call", nullptr) == 1 ? 0 : 2;
    });
    ASSERT_EQ(c.status, 0) << c.stderr;
    // Only the child's call is counted; the parent's earlier one had no plan.
    EXPECT_EQ(tlvd_fault_calls("test.family.call"), 1);
    EXPECT_EQ(tlvd_fault_fired("test.family.call"), 1);
    EXPECT_EQ(tlvd_fault_enter("test.family.call", nullptr), 1);  // found by the read
}

// A plan that another user owns or may write, or that is no regular file,
// is ignored, with one warning naming the file and why.
TEST_F(FaultPlanTest, PlanOthersControlIsIgnoredWithOneWarning) {
    const std::filesystem::path file = core::faultplan::file();
    const std::filesystem::path aside = file.string() + ".real";
    // spoil makes the plan unacceptable, restore undoes it, and reason is the text the warning
    // must contain.
    struct Case {
        const char* label;
        bool needs_root;
        std::function<void()> spoil, restore;
        const char* reason;
    } cases[] = {
        {"another owner", true, [&] { ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0); },
         [&] { ASSERT_EQ(::chown(file.c_str(), ::geteuid(), ::getegid()), 0); }, "belongs to user 65534"},
        {"writable by others", false, [&] { ASSERT_EQ(::chmod(file.c_str(), 0666), 0); },
         [&] { ASSERT_EQ(::chmod(file.c_str(), 0600), 0); }, "others may write it (mode 0666)"},
        {"symbolic link", false,
         [&] {
             // The link leads to the genuine plan, so the link itself is the only ground for
             // refusal.
             std::filesystem::rename(file, aside);
             std::filesystem::create_symlink(aside, file);
         },
         [&] {
             std::filesystem::remove(file);
             std::filesystem::rename(aside, file);
         },
         "symbolic link"},
        {"FIFO", false,
         [&] {
             // Opening a FIFO can wait for a peer; if it did, the child's alarm would end it and
             // the status would not be 0.
             std::filesystem::rename(file, aside);
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         },
         [&] {
             std::filesystem::remove(file);
             std::filesystem::rename(aside, file);
         },
         "not a regular file"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        // Only root can give a file away. The other cases still run, and the skip is reported
        // after the loop.
        if (k.needs_root && ::geteuid() != 0) continue;
        // Each case starts with zeroed counters, which the checks at the end of the loop rely on.
        ASSERT_EQ(tlvd_fault_reset(), 0);
        ASSERT_EQ(tlvd_fault_set("test.family.call", 3, -1), 0);
        k.spoil();
        // Every term is 0 when the plan is ignored, including the one for tlvd_fault_set, which
        // must fail. Any fault fired, plan seen or call counted makes the exit code nonzero.
        Child c = in_child([] {
            int fired = 0;
            for (int i = 0; i < 3; ++i) fired += tlvd_fault_enter("test.family.call", nullptr);
            fired += tlvd_fault_active();  // a plan that is not honoured is none
            fired += tlvd_fault_set("test.family.other", 1, 1) == 0 ? 1 : 0;
            return fired + int(tlvd_fault_calls("test.family.call"));
        });
        // Must come before the counters are read below, since this process would ignore the
        // spoiled plan as well.
        k.restore();
        EXPECT_EQ(c.status, 0);
        const std::string line =
            "tlvd: the fault plan " + file.string() + " is ignored: ";
        // rfind from position 0 matches only at the start, so nothing may precede the warning.
        EXPECT_EQ(c.stderr.rfind(line, 0), 0u) << c.stderr;
        EXPECT_NE(c.stderr.find(k.reason), std::string::npos) << c.stderr;
        // The first newline is also the last character: several refused calls in one process give
        // a single line.
        EXPECT_EQ(c.stderr.find('\n'), c.stderr.size() - 1) << "one line: " << c.stderr;
        EXPECT_EQ(tlvd_fault_calls("test.family.call"), 0);  // the child counted nothing
        EXPECT_EQ(tlvd_fault_fired("test.family.other"), 0);
    }
    if (::geteuid() != 0) GTEST_SKIP() << "a plan of another owner needs root to make";
}

TEST(FaultNamesTest, EachNameIsBuiltOnce) {
    core::faultplan::Names names("product.family.");
    const char* a = names("call");
    EXPECT_STREQ(a, "product.family.call");
    // Compares addresses, not text: the second request must return the string already built, even
    // when asked with a std::string.
    EXPECT_EQ(names(std::string("call")), a);
    EXPECT_STREQ(names("other"), "product.family.other");
}

TEST_F(FaultPlanTest, ToolPlansAndReads) {
    const std::string tool = TLVDFAULT;
    // Returns the status from std::system, 0 on success. The tool's output goes to a file in the
    // test's site, out of the test log.
    auto run = [&](const std::string& args) {
        const std::string cmd = tool + " " + args + " > " + (site() / "out.txt").string() + " 2>&1";
        return std::system(cmd.c_str());
    };
    ASSERT_EQ(run("set test.family.call 6 1"), 0);
    int code = 0;
    // The plan was set by the tool's process and fires in this one.
    EXPECT_EQ(tlvd_fault_enter("test.family.call", &code), 1);
    EXPECT_EQ(code, 6);
    // The tool refuses code 0 here with a nonzero exit.
    EXPECT_NE(run("set test.family.call 0"), 0);
    // Read through a pipe, because run gives only the status. The 1 expected below is the firing
    // in this process, seen by the tool.
    FILE* f = ::popen((tool + " fired test.family.call").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[32] = {};
    ASSERT_NE(std::fgets(buf, sizeof buf, f), nullptr);
    EXPECT_EQ(::pclose(f), 0);
    EXPECT_STREQ(buf, "1\n");
    ASSERT_EQ(run("off"), 0);
    EXPECT_FALSE(std::filesystem::exists(core::faultplan::file()));
    // An unknown command has to fail.
    EXPECT_NE(run("bogus"), 0);
}
