// Registry entries answer the store's host, access, mount options, string
// list and mounted flag; the view file system's requests mount and unmount.
#include "client_fixture.h"

#include "cmd.h"
#include "rgy.h"
#include "view.h"

#include <sqlite3.h>

#include <cstring>

namespace vdclient_test {
namespace {

class RgyMountTest : public ClientTest {
protected:
    // The VOB tag entry of vob1, field by field.
    std::map<int, std::string> fields() {
        rgy_cursor_t cursor = nullptr;
        rgy_entry_t e = nullptr;
        int count = 0;
        std::map<int, std::string> out;
        EXPECT_EQ(0, rgy_findbystring_entry(RGY_KIND_VOB_TAG, 0, nullptr, RGY_FIELD_TAG, "vob1", &cursor, 1, &e, &count));
        if (count != 1) return out;
        for (int f : {RGY_FIELD_HOST, RGY_FIELD_ACCESS, RGY_FIELD_MOUNT_OPTIONS, RGY_FIELD_STRINGS, RGY_FIELD_MOUNTED}) {
            const char* t = nullptr;
            if (rgy_getstring_from_entry_const(e, f, &t) == 0) out[f] = t;
        }
        rgy_close_cursor(cursor);
        rgy_delete_entry(&e);
        return out;
    }
    static view_mfs_text_t text(const std::string& s) {
        return {s.c_str(), uint32_t(s.size()), uint32_t(s.size() + 1)};
    }
};

TEST_F(RgyMountTest, TagEntriesAnswerTheStoresFields) {
    auto f = fields();
    EXPECT_EQ(f[RGY_FIELD_HOST], vdstore::current_host());
    EXPECT_EQ(f[RGY_FIELD_ACCESS], "public");
    EXPECT_EQ(f[RGY_FIELD_MOUNT_OPTIONS], "");
    EXPECT_EQ(f.count(RGY_FIELD_STRINGS), 0u);
    EXPECT_EQ(f[RGY_FIELD_MOUNTED], "0");

    // What another host's tools wrote into the registry.
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open((vdstore::verdane_dir() / "registry.db").c_str(), &db));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "UPDATE vob_tags SET host = 'far', access = 'private',"
                                          " mount_options = 'ro,poolmap=x' WHERE tag = 'vob1'", nullptr, nullptr, nullptr));
    sqlite3_close(db);
    vd({"mount", "vob1"});
    f = fields();
    EXPECT_EQ(f[RGY_FIELD_HOST], "far");
    EXPECT_EQ(f[RGY_FIELD_ACCESS], "private");
    EXPECT_EQ(f[RGY_FIELD_MOUNT_OPTIONS], "ro,poolmap=x");
    EXPECT_EQ(f[RGY_FIELD_STRINGS], "ro,poolmap=x");
    EXPECT_EQ(f[RGY_FIELD_MOUNTED], "1");
}

TEST_F(RgyMountTest, ControlRequestsMountAndUnmount) {
    ASSERT_EQ(0, tlvd_fault_reset());
    vd({"mkvob", "-tag", "vob2"});
    const auto vob1 = *vdstore::Registry::vob_tag("vob1");
    const std::string tag = "\\vob1";
    view_mfs_mount_args_t m{};
    m.kind = 12;
    m.size = sizeof m;
    m.flags = VIEW_MFS_MOUNT_VOB;
    m.mount_over = text(tag);
    std::memcpy(&m.family, vob1.family.bytes.data(), sizeof m.family);
    view_mfs_request_t r{};
    r.op = VIEW_MFS_MOUNT;
    r.arg_size = sizeof m;
    r.arg = &m;
    r.answer = -1;
    ASSERT_EQ(0, view_mfs_ioctl(&r));
    EXPECT_EQ(0, r.answer);
    EXPECT_TRUE(vdstore::Registry::vob_tag("vob1")->mounted);
    EXPECT_EQ(TBS_ST_EXISTS, view_mfs_ioctl(&r));
    EXPECT_EQ(TBS_ST_EXISTS, r.answer);
    EXPECT_EQ(TBS_ST_EXISTS, cmd_status());

    vd({"mount", "vob2"});
    view_mfs_umount_args_t u{};
    u.tag = text(tag);
    u.family = m.family;
    u.family.bytes[0] ^= 1;  // another VOB's family
    view_mfs_request_t ur{};
    ur.op = VIEW_MFS_UMOUNT;
    ur.arg_size = sizeof u;
    ur.arg = &u;
    EXPECT_EQ(TBS_ST_NOT_FOUND, view_mfs_ioctl(&ur));
    EXPECT_TRUE(vdstore::Registry::vob_tag("vob1")->mounted);
    u.family = tbs_uuid_t{};  // by tag only
    EXPECT_EQ(0, view_mfs_ioctl(&ur));
    EXPECT_FALSE(vdstore::Registry::vob_tag("vob1")->mounted);
    EXPECT_EQ(TBS_ST_INVALID, view_mfs_ioctl(&ur));

    view_mfs_request_t all{};
    all.op = VIEW_MFS_UMOUNT_ALL;
    EXPECT_EQ(0, view_mfs_ioctl(&all));
    EXPECT_FALSE(vdstore::Registry::vob_tag("vob2")->mounted);

    ur.arg_size = 4;
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, view_mfs_ioctl(&ur));
    view_mfs_request_t bad{};
    bad.op = 38;
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, view_mfs_ioctl(&bad));
    ASSERT_EQ(0, tlvd_fault_set("verdane.view.mfs_ioctl", 1002, 1));
    EXPECT_EQ(1002, view_mfs_ioctl(&r));
    EXPECT_EQ(1, tlvd_fault_fired("verdane.view.mfs_ioctl"));
    EXPECT_FALSE(vdstore::Registry::vob_tag("vob1")->mounted);
}

}  // namespace
}  // namespace vdclient_test
