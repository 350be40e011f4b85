// Process credentials, access checks and credentialed file creation.
#include "credutl.h"
#include "fsutl.h"
#include "core/faultplan.h"

#include "site_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

namespace {

class CredutlTest : public tlvd::testing::SiteTest {
protected:
    std::string path(const char* name) const { return (site() / name).string(); }

    // The library fills in the record with set_owner at 1, as the first test checks, so each test
    // states here which setting it wants.
    static credutl_sid_credentials_t creds(uint32_t set_owner) {
        credutl_sid_credentials_t c;
        EXPECT_EQ(credutl_get_sid_credentials(&c), TBS_ST_OK);
        c.set_owner = set_owner;
        return c;
    }

    static mode_t mode_of(const std::string& p) {
        // lstat describes the object at the path itself, so a symbolic link would show up as a
        // link and not as its target.
        struct stat st{};
        EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
        return st.st_mode;
    }
};

TEST_F(CredutlTest, CredentialsAreThoseOfTheProcess) {
    credutl_sid_credentials_t c;
    ASSERT_EQ(credutl_get_sid_credentials(&c), TBS_ST_OK);
    EXPECT_EQ(c.uid, getuid());
    EXPECT_EQ(c.gid, getgid());
    EXPECT_EQ(c.euid, geteuid());
    EXPECT_EQ(c.egid, getegid());
    EXPECT_EQ(c.set_owner, 1u);
    // A size of 0 asks getgroups only for the number. The extra element keeps the second call from
    // being such a query too when the process has no supplementary groups.
    std::vector<gid_t> groups(static_cast<size_t>(getgroups(0, nullptr)) + 1);
    int n = getgroups(static_cast<int>(groups.size()), groups.data());
    ASSERT_GE(n, 0);
    // The record holds at most CREDUTL_MAX_GROUPS groups, so a process with more is compared only
    // up to that limit.
    EXPECT_EQ(c.ngroups, static_cast<uint32_t>(std::min(n, CREDUTL_MAX_GROUPS)));
    for (uint32_t i = 0; i < c.ngroups; ++i) EXPECT_EQ(c.groups[i], groups[i]);
    // Word 17 of the record is the owner switch.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(&c)[17], c.set_owner);

    EXPECT_EQ(credutl_get_sid_credentials(nullptr), TBS_ST_INVALID);
}

TEST_F(CredutlTest, AccessChecks) {
    std::string file = path("file"), link = path("link");
    std::ofstream(file) << "x";
    ASSERT_EQ(symlink(path("nowhere").c_str(), link.c_str()), 0);
    struct Case {
        std::string p;
        int amode;
        int want;
    };
    // The wanted values are errno codes returned directly, not -1 with errno set. The two link
    // rows show that F_OK looks at the link itself while R_OK follows it, and the last row uses a
    // mode bit outside read, write and execute.
    const Case cases[] = {
        {file, F_OK, 0},
        {file, R_OK | W_OK, 0},
        {site().string(), X_OK, 0},
        {path("missing"), F_OK, ENOENT},
        {path("missing"), R_OK, ENOENT},
        {link, F_OK, 0},  // present, though it leads nowhere
        {link, R_OK, ENOENT},
        {file + "/below", F_OK, ENOTDIR},
        {"", F_OK, EINVAL},
        {file, 0100, EINVAL},
    };
    for (const Case& c : cases) EXPECT_EQ(unix_nt_access(c.p.c_str(), c.amode), c.want) << c.p << " " << c.amode;
    EXPECT_EQ(unix_nt_access(nullptr, F_OK), EINVAL);
}

TEST_F(CredutlTest, CreatesDirectoriesAndFilesWithTheMode) {
    // The mask belongs to the whole process, so a known value is set for the three calls and the
    // old one is restored before anything is checked. Under 022, 0777 becomes 0755, while 0750 and
    // 0640 lose nothing.
    mode_t old = umask(022);
    credutl_sid_credentials_t c = creds(0);
    EXPECT_EQ(server_create_fsobj(path("dir").c_str(), &c, 0750, SERVER_FSOBJ_DIR), 0);
    EXPECT_EQ(server_create_fsobj(path("open").c_str(), &c, 0777, SERVER_FSOBJ_DIR), 0);
    EXPECT_EQ(server_create_fsobj(path("file").c_str(), &c, 0640, SERVER_FSOBJ_FILE), 0);
    umask(old);
    EXPECT_EQ(mode_of(path("dir")), S_IFDIR | 0750);
    EXPECT_EQ(mode_of(path("open")), S_IFDIR | 0755);  // narrowed by the umask
    EXPECT_EQ(mode_of(path("file")), S_IFREG | 0640);
    struct stat st{};
    ASSERT_EQ(stat(path("file").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_uid, geteuid());
}

TEST_F(CredutlTest, NeverReplacesOrFollows) {
    credutl_sid_credentials_t c = creds(0);
    std::string file = path("file"), link = path("link"), target = path("target");
    std::ofstream(file) << "keep";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // Both kinds must refuse an existing name in the same way, even when the name is a link to
    // nothing.
    for (int kind : {SERVER_FSOBJ_FILE, SERVER_FSOBJ_DIR}) {
        EXPECT_EQ(server_create_fsobj(file.c_str(), &c, 0700, kind), EEXIST);
        EXPECT_EQ(server_create_fsobj(link.c_str(), &c, 0700, kind), EEXIST);
        EXPECT_EQ(server_create_fsobj(path("missing/child").c_str(), &c, 0700, kind), ENOENT);
    }
    // Creating a file through the dangling link would have produced its target, so the target's
    // absence shows that the link was not followed.
    EXPECT_EQ(unix_nt_access(target.c_str(), F_OK), ENOENT);
    std::string content;
    std::ifstream(file) >> content;
    // The old content proves that the refused calls did not truncate the file either.
    EXPECT_EQ(content, "keep");
}

TEST_F(CredutlTest, BadArguments) {
    credutl_sid_credentials_t c = creds(0);
    EXPECT_EQ(server_create_fsobj(nullptr, &c, 0700, SERVER_FSOBJ_DIR), EINVAL);
    EXPECT_EQ(server_create_fsobj(path("a").c_str(), nullptr, 0700, SERVER_FSOBJ_DIR), EINVAL);
    EXPECT_EQ(server_create_fsobj(path("a").c_str(), &c, 0700, 2), EINVAL);
    // An empty path is reported as ENOENT here, whereas unix_nt_access answers EINVAL for the same
    // path.
    EXPECT_EQ(server_create_fsobj("", &c, 0700, SERVER_FSOBJ_DIR), ENOENT);
    // Confirms that none of the refused calls for this path left an object behind.
    EXPECT_EQ(unix_nt_access(path("a").c_str(), F_OK), ENOENT);
}

TEST_F(CredutlTest, OwnerFromTheCredentials) {
    credutl_sid_credentials_t c = creds(1);
    ASSERT_EQ(server_create_fsobj(path("mine").c_str(), &c, 0700, SERVER_FSOBJ_DIR), 0);
    struct stat st{};
    ASSERT_EQ(stat(path("mine").c_str(), &st), 0);
    // With the owner switch on, the new object carries the effective ids from the record.
    EXPECT_EQ(st.st_uid, c.euid);
    EXPECT_EQ(st.st_gid, c.egid);

    // Another owner: only a privileged process may give it; otherwise the
    // object is removed again.
    c.euid = c.euid == 4242 ? 4243 : 4242;
    // The owner asked for now differs from the process's own: 4242, or 4243 if the process itself
    // runs as 4242. Each kind has its own name, so the second round cannot fail with EEXIST
    // because of the first.
    for (int kind : {SERVER_FSOBJ_DIR, SERVER_FSOBJ_FILE}) {
        std::string p = path(kind == SERVER_FSOBJ_DIR ? "theirs-dir" : "theirs-file");
        int err = server_create_fsobj(p.c_str(), &c, 0700, kind);
        if (geteuid() == 0) {
            ASSERT_EQ(err, 0);
            ASSERT_EQ(lstat(p.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, c.euid);
        } else {
            EXPECT_EQ(err, EPERM);
            // The object must be gone after the failed change of owner; otherwise the caller would
            // get an error and a directory or file with the wrong owner.
            EXPECT_EQ(unix_nt_access(p.c_str(), F_OK), ENOENT);
        }
    }
}

TEST_F(CredutlTest, FaultPlan) {
    tlvd_fault_reset();
    credutl_sid_credentials_t c = creds(0);
    ASSERT_EQ(tlvd_fault_set("verdane.credutl.get_sid_credentials", TBS_ST_ACCESS, 1), 0);
    credutl_sid_credentials_t d;
    EXPECT_EQ(credutl_get_sid_credentials(&d), TBS_ST_ACCESS);
    EXPECT_EQ(tlvd_fault_fired("verdane.credutl.get_sid_credentials"), 1);

    ASSERT_EQ(tlvd_fault_set("verdane.server.create_fsobj", ENOSPC, 1), 0);
    EXPECT_EQ(server_create_fsobj(path("d").c_str(), &c, 0700, SERVER_FSOBJ_DIR), ENOSPC);
    EXPECT_EQ(tlvd_fault_fired("verdane.server.create_fsobj"), 1);
    EXPECT_EQ(unix_nt_access(path("d").c_str(), F_OK), ENOENT);  // no side effect

    // Code 0 is no fault: the check still looks at the file.
    EXPECT_EQ(tlvd_fault_set("verdane.unix.nt_access", 0, 1), 1);
    EXPECT_EQ(unix_nt_access(path("d").c_str(), F_OK), ENOENT);
    ASSERT_EQ(tlvd_fault_set("verdane.unix.nt_access", EACCES, 1), 0);
    EXPECT_EQ(unix_nt_access(path("d").c_str(), F_OK), EACCES);
    EXPECT_EQ(tlvd_fault_fired("verdane.unix.nt_access"), 1);
    EXPECT_EQ(tlvd_fault_calls("verdane.unix.nt_access"), 3);
    tlvd_fault_reset();
}

}  // namespace
