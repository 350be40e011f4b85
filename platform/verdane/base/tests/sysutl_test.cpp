#include "sysutl.h"
#include "core/faultplan.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {
// Must not exist as a user or group on the machine, or the checks for unknown accounts fail.
const char* kNobodyName = "tlvd-no-such-account-x9";
}

TEST(SysutlTest, CurrentUserAndGroup) {
    const passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    // Copied at once, because getpwuid returns static storage that a later lookup may overwrite.
    const std::string me = pw->pw_name, home = pw->pw_dir;
    const gid_t primary = pw->pw_gid;

    const char* login = sysutl_myloginname();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login, me);
    const group* gr = getgrgid(getgid());
    ASSERT_NE(gr, nullptr);
    ASSERT_NE(sysutl_mygroupname(), nullptr);
    EXPECT_STREQ(sysutl_mygroupname(), gr->gr_name);

    tbs_sid_t usid{}, gsid{};
    ASSERT_EQ(sysutl_user_to_usid(me.c_str(), 0, &usid), 0);
    EXPECT_EQ(sysutl_usid_to_user(&usid, 1, 0), me);
    uid_t uid = 99;
    ASSERT_EQ(sysutl_usid_to_uid(&usid, &uid), 0);
    EXPECT_EQ(uid, getuid());
    // A user id is not a group id.
    EXPECT_EQ(sysutl_gsid_to_group(&usid, 1, 0), nullptr);

    // This is the primary group of the user's account entry, which can differ from the process's
    // current group checked above.
    ASSERT_EQ(sysutl_user_to_gsid(me.c_str(), 0, &gsid), 0);
    gid_t gid = 99;
    ASSERT_EQ(sysutl_gsid_to_gid(&gsid, &gid), 0);
    EXPECT_EQ(gid, primary);
    const char* gname = sysutl_gsid_to_group(&gsid, 1, 0);
    ASSERT_NE(gname, nullptr);
    tbs_sid_t again{};
    ASSERT_EQ(sysutl_group_to_gsid(gname, 0, &again), 0);
    EXPECT_EQ(std::memcmp(&again, &gsid, sizeof gsid), 0);

    char buf[1024];
    // Answers non-zero on success and 0 on failure, the reverse of the status calls around it.
    ASSERT_NE(sysutl_get_homedir(me.c_str(), sizeof buf, buf), 0);
    EXPECT_EQ(buf, home);
    EXPECT_EQ(sysutl_get_homedir(me.c_str(), home.size(), buf), 0);  // no room for the NUL

    tbs_sid_t groups[64];
    // Goes in as the room in the array and comes back as the number of groups.
    int count = 64;
    ASSERT_EQ(sysutl_user_groups(me.c_str(), groups, &count), 0);
    ASSERT_GE(count, 1);
    // The primary group comes first.
    EXPECT_EQ(std::memcmp(&groups[0], &gsid, sizeof gsid), 0);
}

TEST(SysutlTest, UnknownAccountsAnswerTwoOrNull) {
    tbs_sid_t sid{};
    EXPECT_EQ(sysutl_user_to_usid(kNobodyName, 0, &sid), TBS_ST_NOT_FOUND);
    EXPECT_EQ(sysutl_group_to_gsid(kNobodyName, 0, &sid), TBS_ST_NOT_FOUND);
    EXPECT_EQ(sysutl_user_to_gsid(kNobodyName, 0, &sid), TBS_ST_NOT_FOUND);
    EXPECT_EQ(sysutl_user_to_usid("", 0, &sid), TBS_ST_INVALID);
    EXPECT_EQ(sysutl_user_to_usid(nullptr, 0, &sid), TBS_ST_INVALID);
    EXPECT_EQ(sysutl_user_to_fullname(kNobodyName), nullptr);
    char buf[64] = "stale";
    EXPECT_EQ(sysutl_get_homedir(kNobodyName, sizeof buf, buf), 0);
    int count = 4;
    EXPECT_EQ(sysutl_user_groups(kNobodyName, &sid, &count), TBS_ST_NOT_FOUND);

    tbs_sid_t junk;
    // A pattern that came from no lookup must give null, not a name.
    std::memset(&junk, 0x5a, sizeof junk);
    EXPECT_EQ(sysutl_usid_to_user(&junk, 1, 0), nullptr);
    EXPECT_EQ(sysutl_gsid_to_group(nullptr, 1, 0), nullptr);
}

TEST(SysutlTest, FullNameIsTheCommentUpToComma) {
    const passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    std::string gecos = pw->pw_gecos ? pw->pw_gecos : "";
    // Without a comma, find gives npos and substr keeps the whole field.
    std::string expected = gecos.substr(0, gecos.find(','));
    const char* full = sysutl_user_to_fullname(pw->pw_name);
    // An empty name is answered as null, not as an empty string.
    if (expected.empty()) EXPECT_EQ(full, nullptr);
    else EXPECT_EQ(full, expected);
}
