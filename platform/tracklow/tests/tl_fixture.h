// Test support: a site with one tracking database, and programs run with an
// argument vector, standard input from a text, output collected.
#pragma once

#include "site_fixture.h"
#include "tlstore/store.h"
#include "tracklow_testing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Runs the tracking tools as real child processes and sets up the database they work on. run()
// gives spawn() a text, which becomes the child's standard input through a file, then waits,
// collects the output and deletes both files. The fixture class creates the database in SetUp and
// keeps an open handle and an administrator session, so a test can prepare or check records in its
// own process while the tools change the same database from theirs.
extern char** environ;

namespace tltest {

inline std::filesystem::path program(const std::string& name) { return tlvd::testing::build_dir() / "bin" / name; }

struct Run {
    // Stays -1 when the program could not be started, a value no finished child yields.
    int exit_code = -1;
    std::string output;  // standard output and standard error
};

// Starts the program; its standard input reads `input`, its output goes to
// out_file. Answers the pid.
inline pid_t spawn(const std::string& name, const std::vector<std::string>& args, const std::string& input,
                   const std::filesystem::path& out_file) {
    const auto dir = out_file.parent_path();
    const auto in_file = out_file.string() + ".in";
    {
        // The inner scope closes the stream, so the whole text is in the file before the child
        // opens it.
        std::ofstream f(in_file, std::ios::binary);
        f << input;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, in_file.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the opening of descriptor 1: the actions run in order, and descriptor 2 copies
    // whatever 1 is at that moment.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    const std::string path = program(name).string();
    // argv holds pointers into path and args, so both must outlive the posix_spawn call. The
    // const_casts only satisfy its parameter type.
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns the error number itself instead of setting errno, so rc is compared with
    // 0.
    const int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    EXPECT_EQ(rc, 0) << path;
    return rc == 0 ? pid : -1;
}

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Waits again when a signal interrupts the wait. A child killed by a signal yields 128 plus its
// number, as in a shell: SIGKILL, 9, gives 137.
inline int wait_exit(pid_t pid) {
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

inline Run run(const std::string& name, const std::vector<std::string>& args, const std::string& input = "") {
    static int n = 0;
    // The process id separates test programs running at once, and the counter separates runs
    // within one program.
    const auto out = std::filesystem::temp_directory_path() /
                     ("tltest-" + std::to_string(getpid()) + "-" + std::to_string(++n) + ".out");
    Run r;
    const pid_t pid = spawn(name, args, input, out);
    if (pid < 0) return r;
    r.exit_code = wait_exit(pid);
    r.output = read_file(out);
    // A sanitizer report in the output fails the test, even when the exit code is the expected
    // one.
    EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("runtime error:"), std::string::npos) << r.output;
    std::filesystem::remove(out);
    std::filesystem::remove(out.string() + ".in");
    return r;
}

// The shipped package file.
inline std::string package_text() { return tracklow::testing::schema_text(); }

// A site with the database "demo", an administrator "admin" (password
// "s3cret-Admin") and the users alice and bob.
class TlTest : public tlvd::testing::SiteTest {
protected:
    // alice and bob get no password, so only admin can log on with one. The package is not
    // imported here; tests that need its record types do that first.
    void SetUp() override {
        tlstore::create_database("demo");
        db = tlstore::Database::open("demo");
        tlstore::UserSetup a;
        a.login = "admin";
        a.password = "s3cret-Admin";
        a.admin = true;
        db->add_user(a);
        for (const char* n : {"alice", "bob"}) {
            tlstore::UserSetup u;
            u.login = n;
            db->add_user(u);
        }
        session = db->admin_session();
    }

    void import() { db->import_package(tlstore::parse_package(package_text()), "defect", "defect"); }

    // A committed request with the headline.
    std::string add_defect(const std::string& headline) {
        auto e = session->create_entity("defect");
        EXPECT_EQ(e->set_field("headline", headline), "");
        EXPECT_EQ(e->commit(), "");
        return e->display_name();
    }

    // Needs the package imported, since vd_vob_object comes from it. The name derives from the
    // oid: "oid-7" gives "/vobs/a/oid-7". Calls that leave out uuid share one family.
    std::string add_version(const std::string& oid, const std::string& uuid = "uuid-1") {
        auto e = session->create_entity("vd_vob_object");
        EXPECT_EQ(e->set_field("object_oid", oid), "");
        EXPECT_EQ(e->set_field("vob_family_uuid", uuid), "");
        EXPECT_EQ(e->set_field("name", "/vobs/a/" + oid), "");
        EXPECT_EQ(e->commit(), "");
        return e->display_name();
    }

    std::shared_ptr<tlstore::Database> db;
    std::shared_ptr<tlstore::Session> session;
};

}  // namespace tltest
