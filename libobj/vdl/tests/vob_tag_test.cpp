// VOB tags: loading by tag, family and replica id, missing and duplicate
// registrations, mounts seen across processes, and the mount library's
// mount and unmount.
#include "libobj_fixture.h"

#include "vdl_vob_tag.h"

namespace libobj_test {
namespace {

VDL_Oid oid_of(const vdstore::Uuid& u) {
    tbs_oid_t o;
    std::copy(u.bytes.begin(), u.bytes.end(), o.bytes);
    return VDL_Oid(o);
}

std::string text_of(const VDL_VobTag& tag, void (VDL_VobTag::*get)(GCL_Status&, GCL_String&) const) {
    GCL_Status s;
    GCL_String out;
    (tag.*get)(s, out);
    return out.chars();
}

class VobTagTest : public LibobjTest {
protected:
    // Another process's view of vob1's mount.
    static bool mounted_elsewhere(const char* tag) {
        core::ProcessOptions options(tlvd::testing::build_dir() / "bin" / "vd", {"lsvob", tag});
        options.capture_output = true;
        const core::ProcessResult r = core::run_process(options);
        EXPECT_EQ(r.exit_code, 0) << r.output;
        return r.output.find("  mounted") != std::string::npos;
    }
};

TEST_F(VobTagTest, LoadsTheRegistrationAndTheVobObject) {
    vd({"mkvob", "-tag", "vob2", "-c", "second vob", "-region", "east"});
    const auto vob1 = *vdstore::Registry::vob_tag("vob1");
    const auto vob2 = *vdstore::Registry::vob_tag("vob2");
    ASSERT_NE(vob1.family, vob1.replica);  // the two ids differ
    GCL_Status s;
    struct Case {
        const char* what;
        VDL_VobTag tag;
        const vdstore::VobTag& store;
    } cases[] = {
        {"by tag", VDL_VobTag(s, GCL_String("vob1")), vob1},
        {"by tag in a region", VDL_VobTag(s, GCL_String("vob2"), GCL_String("east")), vob2},
        {"by family", VDL_VobTag(s, oid_of(vob1.family)), vob1},
    };
    for (const Case& c : cases) {
        VDL_Oid family, replica;
        c.tag.family_oid(s, family);
        c.tag.replica_oid(s, replica);
        EXPECT_EQ(family, oid_of(c.store.family)) << c.what;
        EXPECT_EQ(replica, oid_of(c.store.replica)) << c.what;
        EXPECT_EQ(text_of(c.tag, &VDL_VobTag::tag_name), c.store.tag) << c.what;
        EXPECT_EQ(text_of(c.tag, &VDL_VobTag::region), c.store.region) << c.what;
        EXPECT_EQ(text_of(c.tag, &VDL_VobTag::host_name), vdstore::current_host()) << c.what;
        EXPECT_EQ(text_of(c.tag, &VDL_VobTag::storage_path), c.store.storage.string()) << c.what;
        EXPECT_EQ(text_of(c.tag, &VDL_VobTag::global_path), c.store.storage.string()) << c.what;
        EXPECT_EQ(text_of(c.tag, &VDL_VobTag::access), "public") << c.what;
        EXPECT_EQ(text_of(c.tag, &VDL_VobTag::mount_options), "") << c.what;
        // vob1 was made without a comment: its entry has no comment field.
        EXPECT_EQ(text_of(c.tag, &VDL_VobTag::comment), c.store.comment) << c.what;
    }
    VDL_VobTagRep by_replica;
    by_replica.load_from_replica_oid(s, oid_of(vob1.replica));
    EXPECT_EQ(s.code(), 0) << messages(s);
    GCL_String name;
    by_replica.tag_name(s, name);
    EXPECT_STREQ(name.chars(), "vob1");
    EXPECT_GE(calls("verdane.rgy.findbyuuid_entry(kind=2,flags=0,max=2)"), 4);
    EXPECT_EQ(calls("verdane.rgy.delete_entry"), calls("verdane.rgy.findbystring_entry") +
                                                     calls("verdane.rgy.findbyuuid_entry"));
}

TEST_F(VobTagTest, MissingAndDuplicateRegistrations) {
    vd({"mkvob", "-tag", "vob2", "-region", "east"});
    vd({"mkvob", "-tag", "vob3"});
    const auto vob1 = *vdstore::Registry::vob_tag("vob1");
    // Two VOB objects with one replica id.
    registry_sql("UPDATE vob_tags SET replica = (SELECT replica FROM vob_tags WHERE tag = 'vob1') WHERE tag = 'vob3'");
    const VDL_Oid unknown(VDL_Uuid(VDL_Uuid::Generate{}));
    struct Case {
        const char* what;
        int code;
        std::string message;
        long deletes, closes;
    } cases[] = {
        {"unknown tag", 1002, "No entry found in VOB tag registry for VOB with the tag \"nope\".\n", 0, 0},
        {"tag of another region", 1002, "No entry found in VOB tag registry for VOB with the tag \"vob2\".\n", 0, 0},
        {"unknown family", 1002,
         "No entry found in VOB object registry for VOB with family id of \"" + std::string(unknown.to_string().chars()) + "\".\n",
         0, 0},
        {"unknown replica", 1002,
         "No entry found in VOB object registry for VOB with replica id of \"" + std::string(unknown.to_string().chars()) + "\".\n",
         0, 0},
        {"shared replica", 1067, "", 2, 1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(0, tlvd_fault_reset());
        GCL_Status s;
        VDL_VobTagRep* rep = nullptr;
        const std::string what = c.what;
        if (what == "unknown tag") rep = new VDL_VobTagRep(s, GCL_String("nope"));
        if (what == "tag of another region") rep = new VDL_VobTagRep(s, GCL_String("vob2"));
        if (what == "unknown family") rep = new VDL_VobTagRep(s, unknown);
        if (what == "unknown replica" || what == "shared replica") {
            rep = new VDL_VobTagRep;
            rep->load_from_replica_oid(s, what == "shared replica" ? oid_of(vob1.replica) : unknown);
        }
        const VDL_VobTag tag(rep);
        EXPECT_EQ(s.code(), c.code) << c.what;
        EXPECT_EQ(messages(s), c.message) << c.what;
        EXPECT_TRUE(tag.is_null()) << c.what;
        VDL_Oid family;
        tag.family_oid(s, family);
        EXPECT_TRUE(family.is_null()) << c.what;
        EXPECT_EQ(calls("verdane.rgy.delete_entry"), c.deletes) << c.what;
        EXPECT_EQ(calls("verdane.rgy.close_cursor"), c.closes) << c.what;
    }
}

TEST_F(VobTagTest, TagsCompareByTagName) {
    GCL_Status s;
    const VDL_VobTag here(s, GCL_String("vob1"));
    const std::string region = vdstore::Registry::default_region();
    registry_sql("UPDATE vob_tags SET region = 'east' WHERE tag = 'vob1'");
    const VDL_VobTag east(s, GCL_String("vob1"), GCL_String("east"));
    ASSERT_EQ(s.code(), 0);
    EXPECT_EQ(text_of(east, &VDL_VobTag::region), "east");
    EXPECT_EQ(text_of(here, &VDL_VobTag::region), region);
    EXPECT_TRUE(here == east);
    EXPECT_TRUE(*here.rep() == *east.rep());
    EXPECT_FALSE(here == VDL_VobTag());
    EXPECT_TRUE(VDL_VobTag().is_null());
    EXPECT_EQ(VDL_VobTag().body(), VDL_VobTag().body());

    // A tag of another region is never mounted here; the path is not asked.
    s.set_code(55);
    EXPECT_FALSE(east.is_mounted(s));
    EXPECT_EQ(s.code(), 0);
    EXPECT_EQ(calls("verdane.vob.utl_is_mounted_vob_pname"), 0);
}

TEST_F(VobTagTest, MountsAreSeenByEveryProcess) {
    GCL_Status s;
    const VDL_VobTag tag(s, GCL_String("vob1"));
    ASSERT_EQ(s.code(), 0);
    s.set_code(55);  // an earlier failure: success clears it
    EXPECT_FALSE(tag.is_mounted(s));
    EXPECT_EQ(s.code(), 0);

    vd({"mount", "vob1"});  // another process mounts it
    EXPECT_TRUE(tag.is_mounted(s));
    vd({"umount", "vob1"});
    EXPECT_FALSE(tag.is_mounted(s));

    tag.mount(s);
    EXPECT_EQ(s.code(), 0) << messages(s);
    EXPECT_TRUE(mounted_elsewhere("vob1"));
    EXPECT_TRUE(tag.is_mounted(s));
    EXPECT_EQ(calls("verdane.view.mfs_ioctl(op=36)"), 1);

    tag.mount(s);  // mounted already
    EXPECT_EQ(s.code(), 1001);
    EXPECT_NE(messages(s).find("vob1 is already mounted.\n"), std::string::npos) << messages(s);

    tag.umount(s);
    EXPECT_EQ(s.code(), 0) << messages(s);
    EXPECT_FALSE(mounted_elsewhere("vob1"));
    EXPECT_EQ(calls("verdane.view.mfs_ioctl(op=37)"), 1);

    ASSERT_EQ(0, tlvd_fault_set("verdane.rgy.get_default_region", 7, 1));
    EXPECT_FALSE(tag.is_mounted(s));
    EXPECT_EQ(s.code(), 7);
}

TEST_F(VobTagTest, FailuresOfTheRegistryAndOfItsCleanUp) {
    ASSERT_EQ(0, tlvd_fault_set("verdane.rgy.get_default_region", 7, 1));
    GCL_Status s;
    const VDL_VobTag none(s, GCL_String("vob1"));
    EXPECT_EQ(s.code(), 7);
    EXPECT_EQ(messages(s), "Failed to obtain default region information for this host.\n");
    EXPECT_TRUE(none.is_null());
    EXPECT_EQ(calls("verdane.rgy.findbystring_entry"), 0);

    struct Case {
        const char* fault;
        int code;
        const char* text;
    } cases[] = {
        {"verdane.rgy.delete_entry", 17, "Failed to delete a VOB registry entry.\nStatus value: 17\n"},
        {"verdane.rgy.close_cursor", 19, "Failed to close the cursor used for a VOB registry lookup.\nStatus value: 19\n"},
    };
    for (const Case& c : cases) {
        const std::string before = int_error_log();
        ASSERT_EQ(0, tlvd_fault_set(c.fault, c.code, 1));
        const VDL_VobTag tag(s, GCL_String("vob1"));
        EXPECT_EQ(s.code(), 0) << c.fault;
        EXPECT_FALSE(tag.is_null()) << c.fault;
        const std::string added = int_error_log().substr(before.size());
        EXPECT_NE(added.find("libobj/vdl \"\\libobj\\vdl\\vdl_vob_tag_rep\" line "), std::string::npos) << added;
        EXPECT_NE(added.find(c.text), std::string::npos) << added;
    }
}

}  // namespace
}  // namespace libobj_test
