// Accounts held by name, their lookups through the base services, and
// identities built from credentials records. Uses the accounts of the
// machine: the process's own user and group and the groups "daemon" and "bin".
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gcl_osuser.h"
#include "sysutl.h"
#include "core/faultplan.h"
#include "site_fixture.h"

namespace {

// Compares the library's answers with what the system's own account functions report for the
// running process. The fault plan serves two purposes: its call counts, summed by sysutl_calls,
// show that an operation made no lookup, and its forced failures show which status code a broken
// lookup gives. SetUp resets the plan so that each test counts from zero. The identity tests take
// real ids from ids, pack them into bytes with record, and then vary the count, the size or a
// single id.
const char* kUnknown = "tlvd_no_such_account";

// The system may reuse the returned entry on the next lookup, so the name is copied into a string
// at once. The process's user needs an entry in the account database.
std::string my_login() { return getpwuid(getuid())->pw_name; }
std::string my_group() { return getgrgid(getgid())->gr_name; }

// Adds up the calls since the last reset. A zero says that none of the listed functions was
// reached, so a new lookup function has to be listed here for the zero checks to cover it.
long sysutl_calls() {
    long n = 0;
    for (const char* f : {"verdane.sysutl.myloginname", "verdane.sysutl.mygroupname",
                          "verdane.sysutl.user_to_usid", "verdane.sysutl.group_to_gsid",
                          "verdane.sysutl.user_to_gsid", "verdane.sysutl.usid_to_user",
                          "verdane.sysutl.gsid_to_group", "verdane.sysutl.user_to_fullname",
                          "verdane.sysutl.get_homedir"})
        n += tlvd_fault_calls(f);
    return n;
}

class OSUserTest : public tlvd::testing::SiteTest {
protected:
    void SetUp() override { ASSERT_EQ(tlvd_fault_reset(), 0); }
};

TEST_F(OSUserTest, NamesNeedNoLookupAndCompareByBytes) {
    GCL_Status s;
    // A leftover code, to show that the constructor taking a status sets it back to ok even though
    // it looks nothing up.
    s.set_code(99);
    GCL_OSUser a(GCL_String("alice"));
    GCL_OSUser b(s, GCL_String("alice"));
    EXPECT_TRUE(s.is_ok());
    GCL_OSUser c(a);
    GCL_OSUser upper(GCL_String("Alice"));
    GCL_OSGroup g(GCL_String("staff")), g2(s, GCL_String("staff"));
    // Holding, copying and constructing from a name must not touch the account database.
    EXPECT_EQ(sysutl_calls(), 0);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == c);
    EXPECT_TRUE(a != upper);
    EXPECT_TRUE(g == g2);
    EXPECT_TRUE(GCL_OSUser() == GCL_OSUser(GCL_String("")));
    GCL_OSUserList list(4);
    list.Append(a);
    // The search goes by equal names, not by object: a fresh "alice" is found at 0, while "Alice"
    // differs in one byte and gives -1.
    EXPECT_EQ(list.Location(GCL_OSUser(GCL_String("alice"))), 0);
    EXPECT_EQ(list.Location(upper), -1);
}

TEST_F(OSUserTest, CurrentUserAndGroup) {
    GCL_Status s;
    GCL_OSUser me(s);
    EXPECT_TRUE(s.is_ok());
    EXPECT_STREQ(me.name().chars(), my_login().c_str());
    GCL_OSGroup mine(s);
    EXPECT_TRUE(s.is_ok());
    EXPECT_STREQ(mine.name().chars(), my_group().c_str());

    tlvd_fault_set("verdane.sysutl.myloginname", 1, 1);
    GCL_OSUser nobody(s);
    // The fired count ties the error to this lookup and not to some other step.
    EXPECT_EQ(tlvd_fault_fired("verdane.sysutl.myloginname"), 1);
    EXPECT_EQ(s.code(), 1001);
    EXPECT_EQ(nobody.name().length(), 0u);
    tlvd_fault_set("verdane.sysutl.mygroupname", 1, 1);
    GCL_OSGroup none(s);
    // The status still holds 1001 from the step before, so the code alone would not prove that
    // this lookup failed.
    EXPECT_EQ(tlvd_fault_fired("verdane.sysutl.mygroupname"), 1);
    EXPECT_EQ(s.code(), 1001);
}

TEST_F(OSUserTest, IdLookups) {
    GCL_Status s;
    GCL_OSUser me(GCL_String(my_login().c_str()));
    tbs_sid_t uid = me.user_id(s);
    ASSERT_TRUE(s.is_ok());
    // A round trip: the id found for the name must lead back to the same name.
    EXPECT_TRUE(GCL_OSUser(s, uid) == me);
    EXPECT_TRUE(s.is_ok());

    GCL_OSGroup grp(GCL_String(my_group().c_str()));
    tbs_sid_t gid = grp.group_id(s);
    ASSERT_TRUE(s.is_ok());
    EXPECT_TRUE(GCL_OSGroup(s, gid) == grp);

    GCL_OSUser unknown{GCL_String(kUnknown)};
    unknown.user_id(s);
    // A name without an account gives 1002, which lets callers tell it from the forced failure
    // below, where the same lookup gives 1001.
    EXPECT_EQ(s.code(), 1002);
    GCL_OSGroup(GCL_String(kUnknown)).group_id(s);
    EXPECT_EQ(s.code(), 1002);

    tlvd_fault_set("verdane.sysutl.user_to_usid", 7, 1);
    me.user_id(s);
    EXPECT_EQ(tlvd_fault_fired("verdane.sysutl.user_to_usid"), 1);
    EXPECT_EQ(s.code(), 1001);

    // An id left at its initial value leads to neither a user nor a group, and this direction
    // reports 1001 where an unknown name gave 1002.
    tbs_sid_t bogus{};
    GCL_OSUser from_bogus(s, bogus);
    EXPECT_EQ(s.code(), 1001);
    GCL_OSGroup group_bogus(s, bogus);
    EXPECT_EQ(s.code(), 1001);
}

TEST_F(OSUserTest, FullNameHomeDirAndPrimaryGroup) {
    GCL_Status s;
    GCL_OSUser unknown{GCL_String(kUnknown)};
    // full_name takes no status to report through, so it falls back to the account name.
    EXPECT_STREQ(unknown.full_name().chars(), kUnknown);
    EXPECT_STREQ(unknown.home_dir(s).chars(), "");
    // For the same unknown user home_dir gives 1001 but primary_group gives 1002.
    EXPECT_EQ(s.code(), 1001);
    GCL_OSGroup g = unknown.primary_group(s);
    EXPECT_EQ(s.code(), 1002);
    EXPECT_EQ(g.name().length(), 0u);

    GCL_OSUser me(GCL_String(my_login().c_str()));
    const passwd* pw = getpwnam(my_login().c_str());
    EXPECT_STREQ(me.home_dir(s).chars(), pw->pw_dir);
    EXPECT_TRUE(s.is_ok());
    EXPECT_STREQ(me.primary_group(s).name().chars(), getgrgid(pw->pw_gid)->gr_name);
    EXPECT_TRUE(s.is_ok());

    tlvd_fault_set("verdane.sysutl.user_to_fullname", 1, 1);
    // The fallback also covers an account that exists but whose lookup fails.
    EXPECT_STREQ(me.full_name().chars(), my_login().c_str());
    EXPECT_EQ(tlvd_fault_fired("verdane.sysutl.user_to_fullname"), 1);
    tlvd_fault_set("verdane.sysutl.user_to_gsid", 6, 1);
    EXPECT_EQ(me.primary_group(s).name().length(), 0u);
    EXPECT_EQ(s.code(), 1001);
    EXPECT_EQ(tlvd_fault_fired("verdane.sysutl.user_to_gsid"), 1);
}

// Builds a credentials record of a user, a primary group and further groups.
std::vector<unsigned char> record(const tbs_sid_t& user, const tbs_sid_t& primary,
                                  const std::vector<tbs_sid_t>& groups, int32_t count) {
    // The layout is the user id, the primary group id, a four-byte count and then the further
    // group ids. The size follows the groups passed in and not the count, so a test can write a
    // count that disagrees with the bytes present.
    std::vector<unsigned char> r(GCL_Credentials::kGroupsOffset + groups.size() * TBS_SID_SIZE);
    std::memcpy(r.data(), user.bytes, TBS_SID_SIZE);
    std::memcpy(r.data() + TBS_SID_SIZE, primary.bytes, TBS_SID_SIZE);
    std::memcpy(r.data() + GCL_Credentials::kCountOffset, &count, 4);
    for (size_t i = 0; i < groups.size(); ++i)
        std::memcpy(r.data() + GCL_Credentials::kGroupsOffset + i * TBS_SID_SIZE, groups[i].bytes, TBS_SID_SIZE);
    return r;
}

struct Ids {
    tbs_sid_t user, primary, daemon, bin;
};

// Gets the ids through the library's own lookups, so a record made from them should resolve to the
// same names. These calls are counted, so a test that expects zero calls must reset the plan
// afterwards.
Ids ids() {
    Ids i{};
    GCL_Status s;
    i.user = GCL_OSUser(GCL_String(my_login().c_str())).user_id(s);
    i.primary = GCL_OSGroup(GCL_String(my_group().c_str())).group_id(s);
    i.daemon = GCL_OSGroup(GCL_String("daemon")).group_id(s);
    i.bin = GCL_OSGroup(GCL_String("bin")).group_id(s);
    EXPECT_TRUE(s.is_ok()) << "the machine needs the groups daemon and bin";
    return i;
}

TEST_F(OSUserTest, IdentityListsFurtherGroupsInReverse) {
    const Ids i = ids();
    auto r = record(i.user, i.primary, {i.daemon, i.bin}, 2);
    GCL_Status s;
    GCL_OSIdentity id(s, GCL_Credentials{r.data(), r.size()});
    ASSERT_TRUE(s.is_ok());
    EXPECT_STREQ(id.user().name().chars(), my_login().c_str());
    EXPECT_STREQ(id.group().name().chars(), my_group().c_str());
    ASSERT_EQ(id.groups().Length(), 2u);
    // The record holds daemon, then bin; the list holds them the other way round.
    EXPECT_STREQ(id.groups()[0].name().chars(), "bin");
    EXPECT_STREQ(id.groups()[1].name().chars(), "daemon");

    GCL_OSIdentity copy(id);
    id.groups().Clear();
    EXPECT_EQ(copy.groups().Length(), 2u);  // deep copy
    // Self-assignment must not release the groups before copying them, or both would be lost.
    copy = copy;
    EXPECT_EQ(copy.groups().Length(), 2u);

    // A zero or negative count means no further groups. The list then exists and is empty, unlike
    // after a failure, where has_groups is false.
    for (int32_t count : {0, -3}) {
        auto none = record(i.user, i.primary, {}, count);
        GCL_OSIdentity bare(s, GCL_Credentials{none.data(), none.size()});
        EXPECT_TRUE(s.is_ok());
        ASSERT_TRUE(bare.has_groups());
        EXPECT_TRUE(bare.groups().IsEmpty());
    }
}

TEST_F(OSUserTest, FailedIdentityKeepsNoUserOrGroups) {
    const Ids i = ids();
    auto r = record(i.user, i.primary, {i.daemon}, 1);
    GCL_Status s;
    tlvd_fault_set("verdane.sysutl.gsid_to_group", 1, 1);  // the primary group's lookup
    GCL_OSIdentity failed(s, GCL_Credentials{r.data(), r.size()});
    EXPECT_EQ(tlvd_fault_fired("verdane.sysutl.gsid_to_group"), 1);
    EXPECT_EQ(s.code(), 1001);
    // The user id in the record is valid, yet it is not kept: an identity gets its parts together
    // or not at all.
    EXPECT_FALSE(failed.has_user());
    EXPECT_FALSE(failed.has_group());
    EXPECT_FALSE(failed.has_groups());

    tbs_sid_t bogus{};
    // One bad id among the further groups is enough to drop the valid user and primary group as
    // well.
    auto bad_group = record(i.user, i.primary, {i.daemon, bogus}, 2);
    GCL_OSIdentity late(s, GCL_Credentials{bad_group.data(), bad_group.size()});
    EXPECT_EQ(s.code(), 1001);
    EXPECT_FALSE(late.has_user() || late.has_group() || late.has_groups());
}

TEST_F(OSUserTest, IdentityMembersMadeOnFirstUse) {
    GCL_OSIdentity id;
    EXPECT_FALSE(id.has_user());
    // user() gives a user with an empty name even when none was set, so has_user is the way to
    // tell the difference.
    EXPECT_EQ(id.user().name().length(), 0u);
    EXPECT_EQ(id.groups().ChunkSize(), 8u);
    EXPECT_TRUE(id.groups().IsEmpty());
    GCL_OSGroupList list(32);
    list.Append(GCL_OSGroup(GCL_String("a")));
    list.Append(GCL_OSGroup(GCL_String("b")));
    id.set_groups(list);
    // set_groups takes over the elements but not the chunk size: the list passed in has 32, the
    // identity's own keeps 8.
    EXPECT_EQ(id.groups().ChunkSize(), 8u);
    EXPECT_TRUE(id.groups() == list);
    id.set_user(GCL_OSUser(GCL_String("u")));
    id.set_group(GCL_OSGroup(GCL_String("g")));
    GCL_OSIdentity other;
    other = id;
    EXPECT_STREQ(other.user().name().chars(), "u");
    EXPECT_STREQ(other.group().name().chars(), "g");
}

TEST_F(OSUserTest, MalformedRecordGives1001AndNoParts) {
    const Ids i = ids();
    const size_t header = GCL_Credentials::kGroupsOffset;
    auto one = record(i.user, i.primary, {i.daemon}, 1);
    // The size is stated apart from the bytes, so a case can declare a record shorter than its
    // buffer. With the largest count, multiplying by the id size in 32 bits would overflow, and a
    // length check must not be fooled by that.
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        size_t size;
    } cases[] = {
        {"no bytes", {}, 0},
        {"shorter than the ids", one, 10},
        {"shorter than the count", one, header - 1},
        {"count past the groups", record(i.user, i.primary, {i.daemon}, 2), header + TBS_SID_SIZE},
        {"largest count", record(i.user, i.primary, {}, INT32_MAX), header},
        {"last group cut short", one, header + TBS_SID_SIZE - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // ids and the earlier cases made calls or may have, so the count starts again for each
        // case.
        ASSERT_EQ(tlvd_fault_reset(), 0);
        GCL_Status s;
        const unsigned char* bytes = c.bytes.empty() ? nullptr : c.bytes.data();
        GCL_OSIdentity id(s, GCL_Credentials{bytes, c.size});
        EXPECT_EQ(s.code(), 1001);
        EXPECT_FALSE(id.has_user() || id.has_group() || id.has_groups());
        // The lengths are checked before the first lookup, so a malformed record costs none.
        EXPECT_EQ(sysutl_calls(), 0);
    }
    // The whole record of one group is well formed.
    GCL_Status s;
    // The same bytes at full size succeed, which shows that the cases above failed on length and
    // not on the ids.
    GCL_OSIdentity whole(s, GCL_Credentials{one.data(), one.size()});
    EXPECT_TRUE(s.is_ok());
    EXPECT_EQ(whole.groups().Length(), 1u);
}

TEST_F(OSUserTest, NamesHoldingNulAreLookedUpNowhere) {
    // Each cut short at its NUL would name an account of this machine.
    const std::string tails[] = {std::string(1, '\0'), std::string("\0x", 2), std::string("\0\0", 2)};
    // The NUL comes last, before another byte, and twice, so a check of the final byte alone would
    // miss the second tail.
    for (const std::string& tail : tails) {
        const std::string user = my_login() + tail, group = my_group() + tail;
        SCOPED_TRACE(testing::Message() << "tail of " << tail.size());
        // The length is passed along because a plain C string would end at the NUL and lose the
        // tail.
        const GCL_OSUser u(GCL_String(user.data(), static_cast<uint32_t>(user.size())));
        const GCL_OSGroup g(GCL_String(group.data(), static_cast<uint32_t>(group.size())));
        GCL_Status s;
        u.user_id(s);
        EXPECT_EQ(s.code(), 1001);
        // Each step expects the same 1001, so the old code is cleared to keep it from passing for
        // a new one.
        s.clear();
        EXPECT_EQ(u.home_dir(s).length(), 0u);
        EXPECT_EQ(s.code(), 1001);
        s.clear();
        EXPECT_EQ(u.primary_group(s).name().length(), 0u);
        EXPECT_EQ(s.code(), 1001);
        s.clear();
        g.group_id(s);
        EXPECT_EQ(s.code(), 1001);
        // The length is compared because a C string comparison would stop at the NUL.
        EXPECT_EQ(u.full_name().length(), user.size());
        // my_login and my_group use the system's functions directly, so they do not add to this
        // count.
        EXPECT_EQ(sysutl_calls(), 0);
    }
}

}  // namespace
