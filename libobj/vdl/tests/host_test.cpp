// Hosts: names compared ignoring case, host information fetched once per
// body, failed fetches, and the operating-system tests.
#include "libobj_fixture.h"

#include "vdl_host.h"

namespace libobj_test {
namespace {

class HostTest : public LibobjTest {};

lbrk_hostinfo_t record(const char* host, const char* os, const char* options) {
    lbrk_hostinfo_t info{};
    info.host = const_cast<char*>(host);
    static char empty[] = "";
    for (auto& t : info.text) t = empty;
    info.text[2] = const_cast<char*>(os);
    info.text[8] = const_cast<char*>(options);
    return info;
}

TEST_F(HostTest, NamesAndTheDefaultHost) {
    EXPECT_TRUE(VDL_Host().is_null());
    EXPECT_EQ(VDL_Host(), VDL_Host());
    EXPECT_STREQ(VDL_Host().name().chars(), "");
    EXPECT_TRUE(VDL_Host(GCL_String("Build01")) == VDL_Host(GCL_String("bUILD01")));
    EXPECT_TRUE(static_cast<const GCL_HandleBase&>(VDL_Host(GCL_String("a"))) ==
                static_cast<const GCL_HandleBase&>(VDL_Host(GCL_String("A"))));
    EXPECT_FALSE(VDL_Host(GCL_String("a")).is_null());

    GCL_Status s;
    s.set_code(4);
    const VDL_Host local(s);
    EXPECT_EQ(s.code(), 0);
    EXPECT_STREQ(local.name().chars(), vdstore::current_host().c_str());
    ASSERT_EQ(0, tlvd_fault_set("verdane.sysutl.myhostname", 1, 1));
    const VDL_Host unknown(s);
    EXPECT_EQ(s.code(), 1001);
    EXPECT_STREQ(unknown.name().chars(), "");
}

TEST_F(HostTest, InformationIsFetchedOncePerBody) {
    GCL_Status s;
    VDL_Host host(s, GCL_String(vdstore::current_host().c_str()));
    VDL_Host copy = host;
    EXPECT_STREQ(host.os_name().chars(), "");  // nothing fetched yet
    EXPECT_TRUE(host.is_other_os());
    GCL_String os;
    host.os_name(s, os);
    EXPECT_EQ(s.code(), 0);
    EXPECT_STREQ(os.chars(), "Windows NT");
    bool nt = false;
    copy.is_windows_nt(s, nt);
    EXPECT_TRUE(nt);
    EXPECT_FALSE(copy.option_flag(s));
    EXPECT_EQ(calls("verdane.lbrk.hostinfo"), 1);
    EXPECT_EQ(calls("verdane.lbrk.hostinfo_free"), 1);
    host.refresh(s);
    EXPECT_EQ(s.code(), 0);
    EXPECT_EQ(calls("verdane.lbrk.hostinfo"), 2);
    // A separate body for the same name fetches on its own.
    VDL_Host other(GCL_String(vdstore::current_host().c_str()));
    other.os_name(s, os);
    EXPECT_EQ(calls("verdane.lbrk.hostinfo"), 3);
}

TEST_F(HostTest, AFailedFetchLeavesTheOutputAndTriesAgain) {
    VDL_Host far(GCL_String("far"));
    GCL_Status s;
    GCL_String out("kept");
    far.info_1(s, out);
    EXPECT_EQ(s.code(), VDCL_ST_UNKNOWN_HOST);
    EXPECT_STREQ(out.chars(), "kept");
    bool flag = true;
    far.is_windows(s, flag);
    EXPECT_TRUE(flag);
    EXPECT_FALSE(far.option_flag(s));
    EXPECT_EQ(calls("verdane.lbrk.hostinfo"), 3);
}

TEST_F(HostTest, OperatingSystemTestsReadTheOsText) {
    struct Case {
        const char* os;
        bool nt, nine_x, windows, win32s, other;
    } cases[] = {
        {"Windows NT", true, false, true, false, false},
        {"Windows 95", false, true, true, false, false},
        {"Microsoft Windows 98", false, true, true, false, false},
        {"Windows NT 4.0", false, false, false, false, true},
        {"Windows/Win32s", false, false, false, true, false},
        {"Linux", false, false, false, false, true},
    };
    for (const Case& c : cases) {
        GCL_Status s;
        const VDL_Host h(s, record("h", c.os, "1,0"));
        ASSERT_EQ(s.code(), 0) << c.os;
        EXPECT_EQ(h.is_windows_nt(), c.nt) << c.os;
        EXPECT_EQ(h.is_windows_9x(), c.nine_x) << c.os;
        EXPECT_EQ(h.is_windows(), c.windows) << c.os;
        EXPECT_EQ(h.is_win32s(), c.win32s) << c.os;
        EXPECT_EQ(h.is_other_os(), c.other) << c.os;
        EXPECT_TRUE(h.option_flag());
        EXPECT_STREQ(h.name().chars(), "h");
    }
    EXPECT_EQ(calls("verdane.lbrk.hostinfo"), 0);  // counted as fetched

    GCL_Status s;
    const VDL_Host nameless(s, record("", "Linux", "0"));
    EXPECT_EQ(s.code(), 1001);
    const VDL_Host off(s, record("h", "Linux", "0"));
    EXPECT_FALSE(off.option_flag());
}

}  // namespace
}  // namespace libobj_test
