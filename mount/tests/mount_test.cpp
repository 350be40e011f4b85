// Mounting and unmounting VOB tags, across processes, and what a failed
// mount leaves behind.
#include "mount_fixture.h"

#include "rgy.h"
#include "vob.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>

namespace mount_test {
namespace {

namespace fs = std::filesystem;

const char* kMountIoctl = "verdane.view.mfs_ioctl(op=36)";
const char* kUmountIoctl = "verdane.view.mfs_ioctl(op=37)";

TEST_F(MountTest, ATagMountedByOneProcessIsSeenMountedByAnother) {
    EXPECT_EQ(0, probe({"mounted", "vob1"}).exit_code);
    ASSERT_EQ(0, mntrpc_mount_tag("vob1", "", "")) << all_printed();
    EXPECT_TRUE(printed("Mounting VERFS filesystem vob1.\n", IMSG_K_INFO)) << all_printed();
    EXPECT_TRUE(mapped(storage()));
    EXPECT_EQ(1, probe({"mounted", "vob1"}).exit_code);

    // Mounting it again is refused, in this process and in another.
    const Run again = probe({"mount", "vob1"});
    EXPECT_EQ(again.exit_code, 1001 & 0xff) << again.output;
    EXPECT_NE(again.output.find("vob1 is already mounted.\n"), std::string::npos) << again.output;
    take();
    EXPECT_EQ(1001, mntrpc_mount_tag("vob1", "", ""));
    EXPECT_TRUE(printed("vob1 is already mounted.\n", IMSG_K_INFO)) << all_printed();
    EXPECT_EQ(1, tlvd_fault_calls(kMountIoctl)) << "a refused mount makes no request";

    // Another process unmounts it: this one sees it gone and the mapping removed.
    const Run off = probe({"umount", "vob1"});
    EXPECT_EQ(off.exit_code, 0) << off.output;
    EXPECT_NE(off.output.find("Unmounting VERFS filesystem vob1.\n"), std::string::npos) << off.output;
    EXPECT_FALSE(vob_utl_is_mounted_vob_pname("vob1"));
    EXPECT_FALSE(mapped(storage()));
    EXPECT_EQ(1, tlvd_fault_calls(kUmountIoctl));
    // Its global path no longer converts, which an unmount needs first.
    take();
    EXPECT_EQ(1002, mntrpc_umount_tag("vob1", ""));
    EXPECT_TRUE(printed("VOB tag entry does not contain a required key.\n")) << all_printed();
    ASSERT_EQ(0, ntpfxmap_register(storage().c_str()));
    take();
    EXPECT_EQ(1001, mntrpc_umount_tag("vob1", ""));
    EXPECT_TRUE(printed("vob1 is not currently mounted.\n", IMSG_K_INFO)) << all_printed();
    EXPECT_EQ(1, tlvd_fault_calls(kUmountIoctl));
    EXPECT_EQ(0, mntrpc_mount_tag("vob1", "", ""));
    EXPECT_TRUE(is_mounted("vob1"));
}

TEST_F(MountTest, UnknownTags) {
    EXPECT_EQ(1001, mntrpc_mount_tag("nosuch", "", ""));
    EXPECT_TRUE(printed("nosuch is not a registered VOB tag.\n", IMSG_K_ERROR)) << all_printed();
    take();
    EXPECT_EQ(1001, mntrpc_umount_tag("nosuch", ""));
    EXPECT_TRUE(printed("nosuch is not a registered VOB tag.\n", IMSG_K_ERROR)) << all_printed();
    EXPECT_TRUE(printed("nosuch is not currently mounted.\n")) << all_printed();
    EXPECT_EQ(0, tlvd_fault_calls("verdane.view.mfs_ioctl"));

    // A tag of another region is not found in the default one.
    vd({"mkvob", "-tag", "far", "-region", "east"});
    take();
    EXPECT_EQ(1001, mntrpc_mount_tag("far", "", ""));
    EXPECT_TRUE(printed("far is not a registered VOB tag.\n"));
    ASSERT_EQ(0, tlvd_fault_set("verdane.rgy.get_default_region", 46, 1));
    EXPECT_EQ(46, mntrpc_mount_tag("vob1", "", ""));
    EXPECT_EQ(1, tlvd_fault_fired("verdane.rgy.get_default_region"));
}

// A failed mount removes exactly the mappings it made: a path mapped before
// the mount stays mapped, pool mappings it made go. Each case has a VOB of
// its own.
TEST_F(MountTest, AFailedMountUndoesWhatItRegisteredOnly) {
    const fs::path pool1 = site() / "pool1", pool2 = site() / "pool2";
    fs::create_directories(pool1);
    fs::create_directories(pool2);
    const fs::path missing = site() / "missing", plain = site() / "plain";
    std::ofstream(plain) << "x";
    const std::string pools = "poolmap=p1=" + pool1.string() + "/;p2=" + pool2.string();
    const char* kOptions = "UPDATE vob_tags SET mount_options = ?2 WHERE tag = ?1";
    const struct {
        const char* tag;
        std::function<void(const std::string&)> prepare;
        const char* fault;
        int code;
        int answer;
        std::string message;
        bool premapped;  // the global path was mapped before
        int registrations;
    } cases[] = {
        {"mounted", [](const std::string& t) { vd({"mount", t}); }, nullptr, 0, 1001, "mounted is already mounted.\n",
         true, 0},
        {"refused", [](const std::string&) {}, "verdane.ntpfxmap.register", TBS_ST_IO, 1002,
         "The VOB storage directory \"%s\" was not found.\n", true, 1},
        {"nogpath",
         [](const std::string& t) { update_tag("UPDATE vob_tags SET storage = '<no-gpath>' WHERE tag = ?1", {t}); },
         nullptr, 0, 1002, "The VOB storage directory \"<no-gpath>\" was not found.\n", false, 0},
        {"nopool",
         [&](const std::string& t) { update_tag(kOptions, {t, pools + ";p3=" + missing.string()}); }, nullptr, 0,
         1002, "The VOB storage directory \"" + missing.string() + "\" was not found.\n", true, 4},
        {"request", [&](const std::string& t) { update_tag(kOptions, {t, pools}); }, "verdane.view.mfs_ioctl", 1002,
         1002, "Unable to mount: Unknown status 1002\n", true, 3},
        {"record", [&](const std::string& t) { update_tag(kOptions, {t, pools}); }, "verdane.rgy.getuuid_by_uuid",
         1002, 1001, "Unable to mount: Unknown status 1001\n", true, 3},
        {"private",
         [&](const std::string& t) {
             update_tag("UPDATE vob_tags SET access = 'private', storage = ?2 WHERE tag = ?1", {t, plain.string()});
         },
         nullptr, 0, 1051, "was denied. \"" + plain.string() + "\" is not a directory.\n", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const std::string gpath = vdstore::Vob::create(c.tag)->storage().string();
        c.prepare(c.tag);
        if (c.premapped) ASSERT_EQ(0, ntpfxmap_register(gpath.c_str()));
        ASSERT_EQ(0, tlvd_fault_reset());
        if (c.fault) ASSERT_EQ(0, tlvd_fault_set(c.fault, c.code, 1));
        take();
        EXPECT_EQ(c.answer, mntrpc_mount_tag(c.tag, "", ""));
        char message[2048];
        std::snprintf(message, sizeof message, c.message.c_str(), gpath.c_str());
        EXPECT_TRUE(printed(message)) << all_printed();
        if (c.fault) EXPECT_EQ(1, tlvd_fault_fired(c.fault));
        EXPECT_EQ(c.registrations, tlvd_fault_calls("verdane.ntpfxmap.register"));
        if (c.premapped) {
            EXPECT_TRUE(mapped(gpath)) << "a mapping made before stays";
            EXPECT_EQ(std::max(0, c.registrations - 1), tlvd_fault_calls("verdane.ntpfxmap.unregister"));
        } else {
            EXPECT_FALSE(mapped(gpath));
            EXPECT_EQ(c.registrations, tlvd_fault_calls("verdane.ntpfxmap.unregister"));
        }
        EXPECT_FALSE(mapped(pool1.string()));
        EXPECT_FALSE(mapped(pool2.string()));
        EXPECT_FALSE(mapped(missing.string()));
        EXPECT_EQ(c.tag == std::string("mounted"), is_mounted(c.tag));
    }
}

TEST_F(MountTest, APrivateTagWithAStorageDirectoryMounts) {
    update_tag("UPDATE vob_tags SET access = 'private', mount_options = 'ro' WHERE tag = 'vob1'");
    ASSERT_EQ(0, mntrpc_mount_tag("vob1", "", "")) << all_printed();
    EXPECT_TRUE(is_mounted("vob1"));
    EXPECT_EQ(0, mntrpc_umount_tag("vob1", ""));
    EXPECT_FALSE(is_mounted("vob1"));
}

TEST_F(MountTest, UnmountingRemovesTheMappingsOfTheTagAndItsPools) {
    const fs::path pool = site() / "pool1";
    fs::create_directories(pool);
    update_tag("UPDATE vob_tags SET mount_options = ?1", {"poolmap=p1=" + pool.string() + "/"});
    ASSERT_EQ(0, mntrpc_mount_tag("vob1", "", "")) << all_printed();
    EXPECT_TRUE(mapped(storage()));
    EXPECT_TRUE(mapped(pool.string()));
    ASSERT_EQ(0, mntrpc_umount_tag("vob1", ""));
    EXPECT_FALSE(mapped(storage()));
    EXPECT_FALSE(mapped(pool.string()));

    // A refused unmount keeps them.
    ASSERT_EQ(0, mntrpc_mount_tag("vob1", "", ""));
    ASSERT_EQ(0, tlvd_fault_set("verdane.view.mfs_ioctl", 1002, 1));
    take();
    EXPECT_EQ(1002, mntrpc_umount_tag("vob1", ""));
    EXPECT_TRUE(printed("Unable to unmount: Unknown status 1002\n")) << all_printed();
    EXPECT_TRUE(is_mounted("vob1"));
    EXPECT_TRUE(mapped(storage()));

    // The family is read as a uuid text; one that does not parse stops the unmount.
    ASSERT_EQ(0, tlvd_fault_reset());
    ASSERT_EQ(0, tlvd_fault_set("verdane.tbs.str_to_uuid", TBS_ST_BAD_DATA, 1));
    take();
    EXPECT_EQ(1002, mntrpc_umount_tag("vob1", ""));
    EXPECT_TRUE(printed("VOB tag entry does not contain a required key.\n")) << all_printed();
    EXPECT_EQ(1, tlvd_fault_fired("verdane.tbs.str_to_uuid"));
    EXPECT_EQ(0, tlvd_fault_calls("verdane.tbs.dstr_to_oid"));
    EXPECT_EQ(0, tlvd_fault_calls("verdane.view.mfs_ioctl"));
    EXPECT_TRUE(is_mounted("vob1"));
}

TEST_F(MountTest, AReplicatedVobMountsAndUnmountsByItsFamily) {
    vd({"mkvob", "-tag", "rep", "-replicated"});
    ASSERT_EQ(0, tlvd_fault_reset());
    ASSERT_EQ(0, mntrpc_mount_tag("rep", "", "")) << all_printed();
    EXPECT_TRUE(is_mounted("rep"));
    EXPECT_EQ(0, mntrpc_umount_tag("rep", ""));
    EXPECT_FALSE(is_mounted("rep"));
    EXPECT_EQ(1, tlvd_fault_calls(kMountIoctl));
    EXPECT_EQ(1, tlvd_fault_calls(kUmountIoctl));
}

TEST_F(MountTest, MountingAllTakesPublicTagsWithoutNoauto) {
    vd({"mkvob", "-tag", "vob2"});
    vd({"mkvob", "-tag", "vob3"});
    vd({"mkvob", "-tag", "vob4"});
    vd({"mkvob", "-tag", "far", "-region", "east"});
    update_tag("UPDATE vob_tags SET mount_options = 'ro,noauto' WHERE tag = 'vob2'");
    update_tag("UPDATE vob_tags SET access = 'private' WHERE tag = 'vob3'");
    ASSERT_EQ(0, mntrpc_mount_tag(nullptr, "", " -a ")) << all_printed();
    EXPECT_TRUE(is_mounted("vob1"));
    EXPECT_FALSE(is_mounted("vob2"));
    EXPECT_FALSE(is_mounted("vob3"));
    EXPECT_TRUE(is_mounted("vob4"));
    EXPECT_FALSE(is_mounted("far"));
    // Again: the mounted ones count as a failure, the others are still tried.
    update_tag("UPDATE vob_tags SET mount_options = '' WHERE tag = 'vob2'");
    EXPECT_EQ(1001, mntrpc_mount_tag(nullptr, "", " -a "));
    EXPECT_TRUE(is_mounted("vob2"));

    // Unmounting all: the mounted VOBs of every region, a tag of another
    // region without its registry entry.
    vd({"mount", "far"});
    take();
    EXPECT_EQ(0, mntrpc_umount_tag(nullptr, " -a ")) << all_printed();
    for (const char* t : {"vob1", "vob2", "vob4", "far"}) EXPECT_FALSE(is_mounted(t)) << t;
    EXPECT_TRUE(printed("far is not a registered VOB tag.\n")) << all_printed();
}

TEST_F(MountTest, UnmountingAllWithoutTheFileSystemDoesNothing) {
    vd({"mount", "vob1"});
    ASSERT_EQ(0, tlvd_fault_set("verdane.verfs.view_root_open_sil", TBS_ST_NOT_FOUND, 1));
    EXPECT_EQ(0, mntrpc_umount_tag(nullptr, " -a "));
    EXPECT_EQ(1, tlvd_fault_fired("verdane.verfs.view_root_open_sil"));
    EXPECT_TRUE(is_mounted("vob1"));
    EXPECT_EQ(0, tlvd_fault_calls("verdane.vob.utl_get_mounted_vob_pnames"));
    EXPECT_TRUE(nothing_printed()) << "the test is silent";

    ASSERT_EQ(0, tlvd_fault_set("verdane.stg.create_area", 1, 1));
    EXPECT_EQ(1001, mntrpc_umount_tag(nullptr, " -a "));
    EXPECT_TRUE(printed("Call to stg_create_area failed: Unknown status 1001\n")) << all_printed();
    EXPECT_TRUE(is_mounted("vob1"));
}

TEST_F(MountTest, UnmountAllTagsIsOneRequest) {
    vd({"mkvob", "-tag", "vob2"});
    vd({"mount", "vob1"});
    vd({"mount", "vob2"});
    ASSERT_EQ(0, tlvd_fault_reset());
    EXPECT_EQ(0, mntrpc_umount_alltags());
    EXPECT_FALSE(is_mounted("vob1"));
    EXPECT_FALSE(is_mounted("vob2"));
    EXPECT_EQ(1, tlvd_fault_calls("verdane.view.mfs_ioctl(op=39)"));
    ASSERT_EQ(0, tlvd_fault_set("verdane.view.mfs_ioctl", 1002, 1));
    EXPECT_EQ(1002, mntrpc_umount_alltags());
}

TEST_F(MountTest, TheFileSystemIsAvailable) {
    EXPECT_EQ(1, mntrpc_is_verfs_avail());
    EXPECT_EQ(1, mntrpc_is_verfs_avail_sil());
    EXPECT_EQ(2, tlvd_fault_calls("verdane.verfs.view_root_close"));
    ASSERT_EQ(0, tlvd_fault_set("verdane.verfs.view_root_open_sil", TBS_ST_NOT_FOUND, 2));
    EXPECT_EQ(0, mntrpc_is_verfs_avail_sil());
    EXPECT_TRUE(nothing_printed());
    EXPECT_EQ(0, mntrpc_is_verfs_avail());
    EXPECT_TRUE(printed("Unable to open the view root: Not found\n")) << all_printed();
}

TEST_F(MountTest, TagCollisionsAreNeverReported) {
    int collides = 1;
    EXPECT_EQ(0, mntrpc_check_tag_collision("vob1", nullptr, nullptr, nullptr, &collides));
    EXPECT_EQ(collides, 0);
}

TEST_F(MountTest, TagInfoAnswersTheFirstFailedRead) {
    vd({"mkvob", "-tag", "rep", "-replicated", "-region", "east"});
    const auto rep = *vdstore::Registry::vob_tag("rep");
    update_tag("UPDATE vob_tags SET access = 'private' WHERE tag = 'rep'");
    int is_public = -1;
    char gpath[1024];
    tbs_uuid_t family{};
    ASSERT_EQ(0, mntrpc_get_tag_info("rep", "east", 0, &is_public, gpath, sizeof gpath, &family));
    EXPECT_EQ(is_public, 0);
    EXPECT_EQ(std::string(gpath), rep.storage.string());
    EXPECT_EQ(0, std::memcmp(family.bytes, rep.family.bytes.data(), 16)) << "the family, not the replica";
    EXPECT_EQ(1, tlvd_fault_calls("verdane.rgy.findbystring_entry(kind=3,flags=0,max=1)"));

    // The default region; outputs not asked for are not read.
    ASSERT_EQ(0, mntrpc_get_tag_info("vob1", "", 0, &is_public, nullptr, 0, nullptr));
    EXPECT_EQ(is_public, 1);
    EXPECT_EQ(1002, mntrpc_get_tag_info("rep", nullptr, 0, &is_public, nullptr, 0, nullptr));
    EXPECT_TRUE(nothing_printed()) << "a tag not found prints nothing";

    // A global path that does not fit is the answer, though the family read after it succeeds.
    EXPECT_EQ(VDCL_ST_TOO_SMALL, mntrpc_get_tag_info("rep", "east", 0, nullptr, gpath, 4, &family));
    EXPECT_STREQ(gpath, "");
    EXPECT_EQ(0, std::memcmp(family.bytes, rep.family.bytes.data(), 16));

    // A family text that does not parse: the null uuid and the parse's code.
    ASSERT_EQ(0, tlvd_fault_set("verdane.tbs.str_to_uuid", TBS_ST_BAD_DATA, 1));
    family.bytes[0] = 1;
    EXPECT_EQ(TBS_ST_BAD_DATA, mntrpc_get_tag_info("rep", "east", 0, nullptr, nullptr, 0, &family));
    EXPECT_TRUE(tbs_uuid_eq(&family, &TBS_UUID_NULL));
    EXPECT_EQ(1, tlvd_fault_fired("verdane.tbs.str_to_uuid"));

    ASSERT_EQ(0, tlvd_fault_set("verdane.rgy.findbystring_entry", TBS_ST_IO, 1));
    take();
    EXPECT_EQ(TBS_ST_IO, mntrpc_get_tag_info("vob1", nullptr, 0, &is_public, nullptr, 0, nullptr));
    EXPECT_TRUE(printed("Unable to get VOB tag registry information for tag \"vob1\":Input/output error.\n"))
        << all_printed();
}

}  // namespace
}  // namespace mount_test

namespace mount_test {
namespace {

TEST_F(MountTest, TraceLinesOnlyWhenVerboseAndTracedAtLevelTwo) {
    const std::string mount_lines[] = {"mntrpc_mount_tag:tag:vob1, options:\n flags:\n",
                                       "mntrpc_mount_tag: findbystr stat:0 count:1\n",
                                       "mntrpc_mount_tag final status:0 cmd_status:0\n"};
    const std::string umount_lines[] = {"mntrpc_umount_tag:tag:vob1 flags:\n",
                                        "mntrpc_umount_tag: findbystr stat:0 count:1\n",
                                        "mntrpc_umount1_tag final status:0 cmd_status:0\n"};
    const struct {
        int verbosity, level;
        bool traced;
    } cases[] = {{1, 2, false}, {2, 1, false}, {2, 2, true}, {3, 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.verbosity) + "/" + std::to_string(c.level));
        imsg_set_desired_verbosity(c.verbosity);
        imsg_set_trace_level("mntrpc", c.level);
        take();
        ASSERT_EQ(0, mntrpc_mount_tag("vob1", "", ""));
        for (const auto& l : mount_lines) EXPECT_EQ(c.traced, printed(l, IMSG_K_INFO)) << all_printed();
        take();
        ASSERT_EQ(0, mntrpc_umount_tag("vob1", ""));
        for (const auto& l : umount_lines) EXPECT_EQ(c.traced, printed(l, IMSG_K_INFO)) << all_printed();
    }
    take();
    EXPECT_EQ(1001, mntrpc_umount_tag("nosuch", ""));
    EXPECT_TRUE(printed("mntrpc_umount_tag: findbystr stat:0 count:0\n"));
    EXPECT_TRUE(printed("mntrpc_umount1_tag_noent final status:1001 cmd_status:0\n")) << all_printed();
    imsg_set_desired_verbosity(1);
    imsg_set_trace_level("mntrpc", 0);
}

}  // namespace
}  // namespace mount_test
