// Mount options and the mount-argument record.
#include "mount_fixture.h"
#include "mntrpc_internal.h"

#include "lbrk.h"
#include "rgy.h"
#include "stg.h"
#include "vob.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace mount_test {
namespace {

namespace fs = std::filesystem;

std::string text(const view_mfs_text_t& t) { return t.text ? std::string(t.text, t.length) : std::string(); }

std::string uuid_text(const vdstore::Uuid& u) { return u.text(); }

bool same(const tbs_uuid_t& a, const vdstore::Uuid& b) { return std::memcmp(a.bytes, b.bytes.data(), 16) == 0; }

class MountVerfsTest : public MountTest {
protected:
    // Builds the record of a VOB mount of vob1 (or the given storage) with the options.
    int build(const std::string& options, view_mfs_mount_args_t* args, std::string storage_name = {}) {
        storage_name_ = storage_name.empty() ? storage() : storage_name;
        tag_ = "vob1";
        type_ = "-t verfs";
        options_ = options;
        mntrpc_mntent_t e{storage_name_.data(), tag_.data(), type_.data(), options_.data()};
        return mount_verfs(&e, args, 1, "test");
    }
    std::string family() const { return uuid_text(vob_->family()); }

    std::string storage_name_, tag_, type_, options_;
};

TEST(HasMntOptTest, FindsWholeOptionNamesOnly) {
    std::string opts = "rw,suid,uuid=1";
    mntrpc_mntent_t e{nullptr, nullptr, nullptr, opts.data()};
    const struct {
        const char* name;
        const char* found;
    } cases[] = {{"uuid", "uuid=1"}, {"su", nullptr}, {"rw", "rw"}, {"suid", "suid"}, {"uuid=", nullptr}, {"x", nullptr}};
    for (const auto& c : cases) {
        const char* got = hasmntopt(&e, c.name);
        if (c.found) {
            ASSERT_NE(got, nullptr) << c.name;
            EXPECT_STREQ(got, c.found) << c.name;
        } else {
            EXPECT_EQ(got, nullptr) << c.name;
        }
    }
    EXPECT_EQ(opts, "rw,suid,uuid=1") << "the entry's text stays as it is";
    EXPECT_EQ(hasmntopt(nullptr, "rw"), nullptr);
    mntrpc_mntent_t none{};
    EXPECT_EQ(hasmntopt(&none, "rw"), nullptr);

    // Only the first 1023 characters are looked at.
    std::string longer(1020, 'a');
    longer += ",rw,ro";
    e.mnt_opts = longer.data();
    EXPECT_NE(hasmntopt(&e, "rw"), nullptr);
    EXPECT_EQ(hasmntopt(&e, "ro"), nullptr);
}

TEST(MntOptValueTest, IntegerAndTextValues) {
    const struct {
        const char* options;
        int value;
        bool bad;
    } ints[] = {{"timeo=0x10", 16, false}, {"timeo=010", 8, false}, {"timeo=25", 25, false}, {"timeo=abc", 0, true},
                {"timeo", 0, true},       {"rw", 0, false},        {"timeo=-3", -3, false}};
    for (const auto& c : ints) {
        std::string o = c.options;
        mntrpc_mntent_t e{nullptr, nullptr, nullptr, o.data()};
        EXPECT_EQ(mntrpc::mntopt_int_value(&e, "timeo"), c.value) << c.options;
    }
    const struct {
        const char* options;
        const char* value;
    } strs[] = {{"xnsuffix=@x", "@x"}, {"xnsuffix= \t@x y", "@x"}, {"xnsuffix=", nullptr}, {"xnsuffix", nullptr},
                {"rw", nullptr},       {"a,xnsuffix=\t", nullptr}};
    for (const auto& c : strs) {
        std::string o = c.options;
        mntrpc_mntent_t e{nullptr, nullptr, nullptr, o.data()};
        char* v = mntrpc::mntopt_str_value(&e, "xnsuffix");
        if (c.value) {
            ASSERT_NE(v, nullptr) << c.options;
            EXPECT_STREQ(v, c.value);
        } else {
            EXPECT_EQ(v, nullptr) << c.options;
        }
        stg_free(v);
    }
}

TEST_F(MountVerfsTest, BadNumbersAreReported) {
    std::string o = "timeo=abc";
    mntrpc_mntent_t e{nullptr, nullptr, nullptr, o.data()};
    EXPECT_EQ(mntrpc::mntopt_int_value(&e, "timeo"), 0);
    EXPECT_TRUE(printed("bad numeric option 'timeo=abc'\n", IMSG_K_ERROR)) << all_printed();
}

TEST_F(MountVerfsTest, VobRecordTakesItsValuesFromTheOptionsAndTheRegistry) {
    view_mfs_mount_args_t a;
    ASSERT_EQ(0, build("uuid=" + family() + ",timeo=0x10,retrans=3,actimeo=30,acregmax=60,exportid=7", &a))
        << all_printed();
    EXPECT_EQ(a.kind, 12);
    EXPECT_EQ(a.size, sizeof a);
    EXPECT_EQ(a.flags, unsigned(VIEW_MFS_MOUNT_VOB | VIEW_MFS_MOUNT_NOINTR));
    EXPECT_EQ(text(a.mount_over), "vob1");
    EXPECT_EQ(a.mount_over.size, a.mount_over.length + 1);
    EXPECT_EQ(text(a.host), vdstore::current_host());
    EXPECT_EQ(a.timeo, 16);
    EXPECT_EQ(a.retrans, 3);
    EXPECT_EQ(a.acregmax, 60);
    EXPECT_EQ(a.acregmin, 30);
    EXPECT_EQ(a.acdirmax, 30);
    EXPECT_EQ(a.acdirmin, 30);
    EXPECT_EQ(a.export_id, 7);
    EXPECT_TRUE(same(a.family, vob_->family()));
    EXPECT_TRUE(same(a.replica, vob_->replica()));
    EXPECT_EQ(text(a.storage_path), storage());
    EXPECT_EQ(text(a.storage_object_path), fs::canonical(storage()).string());
    EXPECT_EQ(text(a.registry_storage_path), storage());
    EXPECT_EQ(a.pool_count, 0u);
    EXPECT_EQ(a.pools, nullptr);

    // Flags of their options; a storage name is read up to ";".
    ASSERT_EQ(0, build("uuid=" + family() + ",soft,intr,noac,nodnlc,ro", &a, storage() + ";more"));
    EXPECT_EQ(a.flags, unsigned(VIEW_MFS_MOUNT_VOB | VIEW_MFS_MOUNT_SOFT | VIEW_MFS_MOUNT_NOAC |
                                VIEW_MFS_MOUNT_NODNLC | VIEW_MFS_MOUNT_RO));
    EXPECT_EQ(text(a.storage_path), storage());
    EXPECT_EQ(a.acregmax, 0);
}

TEST_F(MountVerfsTest, WithoutAUuidOptionTheFamilyIsTheStoragePathsVob) {
    // A replica whose family and replica uuids differ.
    vd({"mkvob", "-tag", "rep", "-replicated"});
    const auto rep = *vdstore::Registry::vob_tag("rep");
    ASSERT_NE(rep.family, rep.replica);
    view_mfs_mount_args_t a;
    ASSERT_EQ(0, build("", &a, rep.storage.string())) << all_printed();
    EXPECT_TRUE(same(a.family, rep.family));
    EXPECT_TRUE(same(a.replica, rep.replica));
    EXPECT_EQ(1, tlvd_fault_calls("verdane.vob.ob_stg_pname_to_vob_uuid"));
    EXPECT_EQ(0, tlvd_fault_calls("verdane.vob.ob_stg_pname_to_replica_uuid"));
}

TEST_F(MountVerfsTest, ViewRootRecords) {
    view_mfs_mount_args_t a;
    ASSERT_EQ(0, build("viewroot,soft", &a)) << all_printed();
    EXPECT_EQ(a.flags, unsigned(VIEW_MFS_MOUNT_VIEWROOT | VIEW_MFS_MOUNT_SOFT | VIEW_MFS_MOUNT_NOINTR));
    char host[65] = "";
    gethostname(host, 64);
    EXPECT_EQ(text(a.host), host);
    EXPECT_EQ(a.broker_port, LBRK_PORT);
    EXPECT_EQ(text(a.xnsuffix), "@@");
    EXPECT_TRUE(printed("obsolete use of viewroot mount retry/timeout options - options ignored\n", IMSG_K_WARNING));
    EXPECT_EQ(1, tlvd_fault_calls("verdane.adm.verfs_get_tunables"));
    take();

    ASSERT_EQ(0, build("rviewroot,intr,xnsuffix=@x", &a));
    EXPECT_EQ(a.flags, unsigned(VIEW_MFS_MOUNT_RVIEWROOT));
    EXPECT_EQ(text(a.host), "");
    EXPECT_EQ(text(a.xnsuffix), "@x");
    EXPECT_TRUE(printed("obsolete use of viewroot mount retry/timeout options - options ignored\n"));
    EXPECT_EQ(0, tlvd_fault_calls("verdane.vob.ob_stg_pname_to_vob_uuid")) << "no VOB is asked";
}

TEST_F(MountVerfsTest, PoolMappingsComeFromThePoolmapOption) {
    const fs::path pool = site() / "pool1";
    fs::create_directories(pool);
    ASSERT_EQ(0, ntpfxmap_register(pool.c_str()));
    view_mfs_mount_args_t a;
    ASSERT_EQ(0, build("uuid=" + family() + ",poolmap=p1=" + pool.string(), &a)) << all_printed();
    ASSERT_EQ(a.pool_count, 1u);
    EXPECT_EQ(text(a.pools[0].name), "p1");
    EXPECT_EQ(text(a.pools[0].path), pool.string());
    EXPECT_EQ(text(a.pools[0].object_path), fs::canonical(pool).string());

    ASSERT_EQ(0, build("uuid=" + family() + ",no_rgy_pools,poolmap=p1=" + pool.string(), &a));
    EXPECT_EQ(a.pool_count, 0u);

    // A pool the prefix map does not hold.
    ASSERT_EQ(1, build("uuid=" + family() + ",poolmap=p1=/nowhere/pool", &a));
    EXPECT_TRUE(printed("Call to ntpfxmap_convert failed: Path not in the prefix map\n")) << all_printed();
}

TEST_F(MountVerfsTest, FailuresAnswerOneAfterTheirMessage) {
    const std::string uuid = "uuid=" + family();
    const struct {
        const char* what;
        std::string options;
        std::string storage;
        const char* fault;
        std::string message;
    } cases[] = {
        {"bad uuid", "uuid=zz", "", nullptr, "uuid option value is not valid\n"},
        {"unknown storage", "", "/nowhere/vob", nullptr, "VOB /nowhere/vob is not responding\n"},
        {"tunables", "viewroot", "", "verdane.adm.verfs_get_tunables",
         "Call to adm_verfs_get_tunables failed: Input/output error\n"},
        {"broker port", "viewroot", "", "verdane.lbrk.get_port", "Unable to get lbrk port number\n"},
        {"registry storage", uuid, "", "verdane.rgy.getinfo_by_uuid",
         "Call to rgy_getinfo_by_uuid for \"" + family() + "\" failed: Input/output error\n"},
        {"default region", uuid, "", "verdane.rgy.get_default_region",
         "Call to rgy_get_default_region failed: Input/output error\n"},
        {"replica", uuid, "", "verdane.rgy.getuuid_by_uuid", "unable to determine VOB identifier\n"},
        {"pool area", uuid + ",poolmap=p=/x", "", "verdane.stg.create_area",
         "Call to crack_poolmaps failed: Cannot allocate poolmap storage area\n"},
        {"absolute path", uuid, "", "verdane.fileutl.absobjpn", "Call to fileutl_absobjpn failed: Input/output error\n"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(0, tlvd_fault_reset());
        if (c.fault) ASSERT_EQ(0, tlvd_fault_set(c.fault, TBS_ST_IO, 1));
        take();
        view_mfs_mount_args_t a;
        EXPECT_EQ(1, build(c.options, &a, c.storage)) << c.what;
        EXPECT_TRUE(printed(c.message)) << c.what << ": " << all_printed();
        if (c.fault) EXPECT_EQ(1, tlvd_fault_fired(c.fault)) << c.what;
    }
}

TEST_F(MountVerfsTest, MountOptionsOfTheEntry) {
    const struct {
        const char* caller;
        const char* entry;  // null: no field 7
        bool is_public;
        const char* options;
    } cases[] = {
        {"", "ro", true, "ro"},
        {"", nullptr, true, ""},
        {"", "", false, "nosuid"},
        {"", "ro", false, "ro,nosuid"},
        {"", "ro,nosuid", false, "ro,nosuid"},
        {"", "suid", false, "suid"},
        // Only a privileged caller's options are taken as they are.
        {"soft", "ro", true, geteuid() == 0 ? "soft" : "ro"},
        {"soft", "", false, geteuid() == 0 ? "soft" : "nosuid"},
    };
    for (const auto& c : cases) {
        rgy_entry_t e = nullptr;
        ASSERT_EQ(0, rgy_create_entry(RGY_KIND_VOB_TAG, 0, &e));
        if (c.entry) ASSERT_EQ(0, rgy_setstring_in_entry(e, RGY_FIELD_MOUNT_OPTIONS, c.entry));
        std::string options;
        EXPECT_EQ(0, mntrpc::mount_options(c.caller, e, c.is_public, options));
        EXPECT_EQ(options, c.options) << (c.entry ? c.entry : "(none)");
        rgy_delete_entry(&e);
    }
}

}  // namespace
}  // namespace mount_test
