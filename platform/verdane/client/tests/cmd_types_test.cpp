// Types and their descriptions, checkout and objects by name, against a site
// built with vd.
#include "client_fixture.h"

#include "cmd.h"
#include "view.h"

#include <cstring>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace vdclient_test {
namespace {

// Checks the calls that read types, check out elements and resolve names against data that
// separate vd processes have written. SetUp resolves the handle of vob1, which the tests pass to
// the calls, while the fixture's own vob_ reads the same store directly to supply the expected
// ids. Refusals are tested next to the successes, several of them with cmd_status, which has to
// repeat the status just returned.
class CmdTypesTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        // The tests assert exact call counts, so the fault plan has to start out empty.
        ASSERT_EQ(0, tlvd_fault_reset());
        ASSERT_EQ(0, vob_resolve_vob("vob1", 0, &vob));
    }
    vob_handle_t vob = nullptr;
};

TEST_F(CmdTypesTest, TriggerTypesReadBackWithActionsAndRestrictionsInOrder) {
    vd({"mkbrtype", "-nc", "rel@vob1", "dev@vob1"});
    // Windows and Unix actions are interleaved on purpose of the order check: they must read back
    // as given, not grouped by platform.
    vd({"mktrtype", "-element", "-all", "-nc", "-preop", "checkin,checkout", "-nusers", "bob", "-execwin",
        "tltrigger_coci.exe -required -entitydef defect", "-execunix", "tlvd_trigger -required", "-execwin",
        "second.exe", "-brtype", "rel,main", "-eltype", "file", "tl_ci_trigger@vob1"});
    // The opposite case: a post-operation trigger without -all and without restrictions, so pre,
    // element_all and restriction_count must all read back as 0.
    vd({"mktrtype", "-element", "-nc", "-postop", "uncheckout", "-execunix", "x", "tl_co_trigger@vob1"});

    vob_dbid_t* ids = nullptr;
    char** names = nullptr;
    int count = -1;
    ASSERT_EQ(0, cmd_utl_get_types(VDCL_HEAP_AREA, vob, VDSTORE_MT_TRIGGER_TYPE, 0, &ids, &names, &count));
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[0], "tl_ci_trigger");
    EXPECT_STREQ(names[1], "tl_co_trigger");
    const auto ci = *vob_->trigger_type("tl_ci_trigger");
    EXPECT_EQ(ids[0], ci.type.dbid);

    // By dbid and by name: the same record.
    for (vob_dbid_t by : {ids[0], vob_dbid_t(0)}) {
        cmd_type_info_t* info = nullptr;
        // A dbid of 0 leaves the name to find the type.
        ASSERT_EQ(0, cmd_utl_get_type_info("tl_ci_trigger", vob, by, VDSTORE_MT_TRIGGER_TYPE, 1, VDCL_HEAP_AREA, &info));
        EXPECT_STREQ(info->name, "tl_ci_trigger");
        EXPECT_EQ(info->dbid, ci.type.dbid);
        EXPECT_EQ(info->pre, 1);
        EXPECT_EQ(info->element_all, 1);
        ASSERT_EQ(info->op_count, 2);
        EXPECT_EQ(info->ops[0], VDSTORE_OP_CHECKIN);
        EXPECT_EQ(info->ops[1], VDSTORE_OP_CHECKOUT);
        ASSERT_EQ(info->action_count, 3);
        // The -execwin actions read back as kind 6 and the -execunix action as kind 5.
        EXPECT_EQ(info->actions[0].kind, 6);
        EXPECT_STREQ(info->actions[0].text, "tltrigger_coci.exe -required -entitydef defect");
        EXPECT_EQ(info->actions[1].kind, 5);
        EXPECT_STREQ(info->actions[1].text, "tlvd_trigger -required");
        EXPECT_EQ(info->actions[2].kind, 6);
        EXPECT_STREQ(info->actions[2].text, "second.exe");
        ASSERT_EQ(info->user_count, 1);
        EXPECT_STREQ(info->users[0], "bob");
        ASSERT_EQ(info->restriction_count, 3);
        // Restrictions keep the order of the command line too: rel before main, and both branch
        // types before the element type.
        const cmd_type_restriction_t expected[] = {
            {14, vob_->find_type(VDSTORE_MT_BRANCH_TYPE, "rel")->dbid},
            {14, vob_->find_type(VDSTORE_MT_BRANCH_TYPE, "main")->dbid},
            {13, vob_->find_type(VDSTORE_MT_ELEMENT_TYPE, "file")->dbid},
        };
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(info->restrictions[i].kind, expected[i].kind) << i;
            EXPECT_EQ(info->restrictions[i].type, expected[i].type) << i;
        }
        // One call releases the whole record, with its arrays and texts.
        stg_free(info);
    }
    cmd_type_info_t* co = nullptr;
    ASSERT_EQ(0, cmd_utl_get_type_info("tl_co_trigger", vob, 0, VDSTORE_MT_TRIGGER_TYPE, 1, VDCL_HEAP_AREA, &co));
    EXPECT_EQ(co->pre, 0);
    EXPECT_EQ(co->element_all, 0);
    EXPECT_EQ(co->restriction_count, 0);
    ASSERT_EQ(co->action_count, 1);
    EXPECT_EQ(co->actions[0].kind, 5);
    stg_free(co);
    stg_free(ids);
    stg_free(names);

    // Branch types in name order, in a storage area of the caller's.
    stg_area_t area = stg_create_area(4096);
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(0, cmd_utl_get_types(area, vob, VDSTORE_MT_BRANCH_TYPE, 0, &ids, &names, &count));
    // The two branch types made above and main, which the VOB already had.
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(names[0], "dev");
    EXPECT_STREQ(names[1], "main");
    EXPECT_STREQ(names[2], "rel");
    EXPECT_EQ(ids[2], vob_->find_type(VDSTORE_MT_BRANCH_TYPE, "rel")->dbid);
    // Releases ids and names along with the area, so they get no stg_free of their own and must
    // not be read after this.
    stg_delete_area(&area);

    cmd_type_info_t* none = nullptr;
    EXPECT_EQ(1002, cmd_utl_get_type_info("nosuch", vob, 0, VDSTORE_MT_TRIGGER_TYPE, 1, VDCL_HEAP_AREA, &none));
    EXPECT_EQ(1002, cmd_status());
    EXPECT_EQ(VDCL_ST_BAD_HANDLE, cmd_utl_get_types(VDCL_HEAP_AREA, nullptr, 17, 0, &ids, &names, &count));
    // A version is an object but not a type, so its meta-type is refused as an argument.
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, cmd_utl_get_types(VDCL_HEAP_AREA, vob, VDSTORE_MT_VERSION, 0, &ids, &names, &count));
    ASSERT_EQ(0, tlvd_fault_set("verdane.cmd_utl.get_types", 1002, 1));
    EXPECT_EQ(1002, cmd_utl_get_types(VDCL_HEAP_AREA, vob, 17, 0, &ids, &names, &count));
    EXPECT_EQ(1, tlvd_fault_fired("verdane.cmd_utl.get_types"));
    // Four calls match this detail: two in the loop, one for tl_co_trigger and one for the unknown
    // name, which counts although it failed. 4 - 3 = 1.
    EXPECT_EQ(1, tlvd_fault_calls("verdane.cmd_utl.get_type_info(mtype=17,flags=1)") - 3);
}

TEST_F(CmdTypesTest, CheckoutMakesACheckedOutVersionThatTheViewSelects) {
    std::ofstream(path("a.c")) << "a\n";
    vd({"mkelem", "-nc", path("a.c")});
    // The program does not exist, so the trigger cannot succeed and has to stop the checkout.
    vd({"mktrtype", "-element", "-all", "-nc", "-preop", "checkout", "-execwin", "vd_bench_missing.exe", "block@vob1"});
    const auto e = *vob_->element_by_path("a.c");
    const auto main = *vob_->main_branch(e.dbid);
    const auto v0 = *vob_->latest_version(main.dbid);
    const auto view = *vdstore::Registry::view_tag("v1");
    // Copies the registry's bytes into the struct form the call takes; the lambda is run on the
    // spot so that uuid can be const.
    const tbs_uuid_t uuid = [&] {
        tbs_uuid_t u;
        std::memcpy(&u, view.uuid.bytes.data(), sizeof u);
        return u;
    }();
    vob_dbid_t co = 0;
    // The trigger refuses: nothing is checked out.
    EXPECT_NE(0, cmd_utl_checkout(vob, path("a.c").c_str(), path("a.c").c_str(), e.dbid, main.dbid, v0.dbid, "v1",
                                  "host", view.root.c_str(), &uuid, 0, 0, 0, nullptr, 0, 0, &co));
    EXPECT_FALSE(vob_->checked_out_version(main.dbid));
    // Removes the blocking trigger, or the next checkout would be refused as well.
    vd({"rmtype", "trtype:block@vob1"});

    ASSERT_EQ(0, cmd_utl_checkout(vob, path("a.c").c_str(), path("a.c").c_str(), e.dbid, main.dbid, v0.dbid, "v1",
                                  "host", view.root.c_str(), &uuid, CMD_CHECKOUT_UNRESERVED, 0, 0, nullptr, 0, 0, &co));
    auto now = vob_->checked_out_version(main.dbid);
    ASSERT_TRUE(now);
    EXPECT_EQ(co, now->dbid);
    EXPECT_EQ(now->view_tag, "v1");
    EXPECT_EQ(now->predecessor, v0.dbid);
    // The view has to select the checked-out version from now on, not /main/0.
    EXPECT_EQ(vob_->selected_version(e.dbid, "v1")->dbid, co);
    EXPECT_EQ(0, access(path("a.c").c_str(), W_OK));

    // The view already has this branch checked out, so a second checkout is refused as busy.
    EXPECT_EQ(TBS_ST_BUSY, cmd_utl_checkout(vob, "a.c", "a.c", e.dbid, main.dbid, 0, "v1", "host", "", nullptr, 0, 0, 0,
                                            nullptr, 0, 0, &co));
    EXPECT_EQ(TBS_ST_BUSY, cmd_status());
    // Makes /main/1, so v0 is no longer the latest version on the branch.
    vd({"checkin", "-nc", path("a.c")});
    // An older version is refused unless the caller names a version on purpose.
    EXPECT_EQ(TBS_ST_INVALID, cmd_utl_checkout(vob, "a.c", "a.c", e.dbid, main.dbid, v0.dbid, "v1", "", "", nullptr, 0,
                                               0, 0, nullptr, 0, 0, &co));
    EXPECT_EQ(0, cmd_utl_checkout(vob, "a.c", "a.c", e.dbid, main.dbid, v0.dbid, "v1", "", "", nullptr,
                                  CMD_CHECKOUT_VERSION, 0, 0, nullptr, 0, 0, &co));
    // Even with v0 named on purpose, the new version follows /main/1, the latest on the branch.
    EXPECT_EQ(vob_->version(co)->predecessor, vob_->version_by_path(e.dbid, "/main/1")->dbid);
    EXPECT_EQ(VDCL_ST_BAD_HANDLE, cmd_utl_checkout(nullptr, "a.c", "a.c", e.dbid, 0, 0, "v1", "", "", nullptr, 0, 0, 0,
                                                   nullptr, 0, 0, &co));
    // The flags go into the detail as a decimal number, and exactly one of the calls above carried
    // 64.
    EXPECT_EQ(1, tlvd_fault_calls("verdane.cmd_utl.checkout(flags=64)"));
}

TEST_F(CmdTypesTest, NamesResolveToTheirObjects) {
    std::ofstream(path("a.c")) << "a\n";
    vd({"mkelem", "-nc", path("a.c")});
    const auto e = *vob_->element_by_path("a.c");
    const auto v0 = *vob_->version_by_path(e.dbid, "/main/0");
    vob_handle_t h = nullptr;
    vob_dbid_t dbid = 0, version = 0;
    int mtype = 0;
    // A plain path gives the element as the object and, in version, the version the view selects.
    ASSERT_EQ(0, cmd_resolve_obj_long(path("a.c").c_str(), 1, 0, &h, &dbid, &mtype, &version, 0, 0));
    EXPECT_EQ(h, vob);
    EXPECT_EQ(dbid, e.dbid);
    EXPECT_EQ(mtype, VDSTORE_MT_FILE_ELEMENT);
    EXPECT_EQ(version, v0.dbid);

    // A name with a version part gives the version itself as the object; the part after @@ may use
    // backslashes.
    ASSERT_EQ(0, cmd_resolve_obj_long((path("a.c") + "@@\\main\\0").c_str(), 1, 0, &h, &dbid, &mtype, &version, 0, 0));
    EXPECT_EQ(dbid, v0.dbid);
    EXPECT_EQ(mtype, VDSTORE_MT_VERSION);

    // Relative to the current directory.
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(view_root_ / "vob1");
    // The outputs for the handle, the meta-type and the version may be null when the caller does
    // not want them.
    EXPECT_EQ(0, cmd_resolve_obj_long("a.c", 1, 0, nullptr, &dbid, nullptr, nullptr, 0, 0));
    EXPECT_EQ(dbid, e.dbid);
    EXPECT_EQ(TBS_ST_NOT_FOUND, cmd_resolve_obj_long("nosuch.c", 1, 0, nullptr, &dbid, nullptr, nullptr, 0, 0));
    // The current directory belongs to the whole process, so it is put back for later tests. The
    // checks in between use EXPECT, which goes on after a failure, so this line is still reached.
    std::filesystem::current_path(here);
    // A path in no VOB is invalid, while a missing name inside one, as above, is not found.
    EXPECT_EQ(TBS_ST_INVALID, cmd_resolve_obj_long("/", 1, 0, nullptr, &dbid, nullptr, nullptr, 0, 0));
    EXPECT_EQ(TBS_ST_INVALID, cmd_status());
}

}  // namespace
}  // namespace vdclient_test
