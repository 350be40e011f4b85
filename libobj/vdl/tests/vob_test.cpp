// VOBs opened through tags, selectors, handles and ids, their operations and
// observers, the managers' non-counting hold on the body, and the selector
// parse that asks a given VOB for its tag.
#include "libobj_fixture.h"

#include "vdl_managers.h"
#include "vdl_registry.h"
#include "vdl_vob.h"
#include "vdl_view_tag.h"
#include "vdl_vob_tag.h"
#include "vob.h"

#include <sstream>
#include <string>
#include <vector>

namespace libobj_test {
namespace {

class VobHandleTest : public LibobjTest {
protected:
    VDL_Vob open_vob1() {
        GCL_Status status;
        VDL_Vob vob(status, VDL_ObjectSelector(status, GCL_String("vob:vob1"), VDL_ObjSelKind(4)));
        EXPECT_EQ(0, status.code()) << messages(status);
        return vob;
    }
};

struct Recorder : VDL_VobObserver {
    explicit Recorder(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
    void vob_locked(const VDL_Vob&) const override { log_->push_back(name_ + " locked"); }
    void vob_unlocked(const VDL_Vob&) const override { log_->push_back(name_ + " unlocked"); }
    void vob_protected(const VDL_Vob&, const GCL_OSIdentity&) const override { log_->push_back(name_ + " protected"); }
    std::vector<std::string>* log_;
    std::string name_;
};

TEST_F(VobHandleTest, ADefaultVobIsNullAndItsManagersAreStillUsable) {
    VDL_Vob a;
    VDL_Vob b;
    EXPECT_TRUE(a.is_null());
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.rep(), VDL_VobRep::null_body());
    ::testing::internal::CaptureStderr();
    VDL_AttributeManager* at = a.rep()->attribute_manager();
    VDL_HyperlinkManager* hl = a.rep()->hyperlink_manager();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(nullptr, at);
    EXPECT_EQ(at, a.rep()->attribute_manager()) << "kept once made";
    EXPECT_NE(std::string::npos,
              err.find("VDL_VobRep::attribute_manager: Assertion failure: m_attribute_manager != 0\n"));
    EXPECT_NE(std::string::npos,
              err.find("VDL_VobRep::hyperlink_manager: Assertion failure: m_hyperlink_manager != 0\n"));
    EXPECT_TRUE(at->vob().is_null());
    EXPECT_TRUE(hl->vob().is_null());
}

TEST_F(VobHandleTest, EveryResolvingFormOpensTheSameVobOnceReadAtOpen) {
    GCL_Status status;
    vob_handle_t handle = nullptr;
    ASSERT_EQ(0, vob_resolve_vob("vob1", 0, &handle));
    tbs_oid_t replica{};
    ASSERT_EQ(0, vob_ob_get_replica_oid(handle, &replica));

    VDL_Vob by_handle(status, handle);
    ASSERT_EQ(0, status.code());
    VDL_VobTag tag(status, GCL_String("vob1"));
    ASSERT_EQ(0, status.code()) << messages(status);
    VDL_Vob by_tag(status, tag);
    ASSERT_EQ(0, status.code()) << messages(status);
    VDL_Vob by_oid(status, VDL_Oid(replica), false);
    ASSERT_EQ(0, status.code()) << messages(status);
    VDL_Vob by_replica(status, VDL_Oid(replica), true);
    ASSERT_EQ(0, status.code()) << messages(status);
    VDL_Vob by_selector = open_vob1();

    for (const VDL_Vob* v : {&by_handle, &by_tag, &by_oid, &by_replica, &by_selector}) {
        EXPECT_FALSE(v->is_null());
        EXPECT_EQ(handle, v->vob_handle());
        EXPECT_EQ(vob_->dbid(), v->dbid());
        EXPECT_TRUE(VDL_Oid(replica) == v->replica_oid());
        EXPECT_FALSE(v->is_pvob());
        EXPECT_TRUE(*v == by_handle);
    }
    EXPECT_NE(by_handle.rep(), by_tag.rep()) << "a new body for every resolve";
    const long reads = calls("verdane.vob.ob_get_replica_oid");
    EXPECT_TRUE(by_tag.replica_oid() == by_handle.replica_oid());
    EXPECT_EQ(reads, calls("verdane.vob.ob_get_replica_oid")) << "accessors do not call the service";

    std::ostringstream printed;
    by_tag.rep()->print(printed);
    EXPECT_EQ("VOB replica oid: " + std::string(VDL_Oid(replica).to_string().chars()) + "\n", printed.str());
    EXPECT_STREQ("vob:vob1", by_tag.selector().text().chars());
    GCL_String dir;
    by_tag.mount_dir(status, dir);
    EXPECT_EQ(0, status.code());
    EXPECT_STREQ("\\vob1", dir.chars());
    EXPECT_FALSE(by_tag.is_replicated(status));
    EXPECT_EQ(0, status.code());
}

TEST_F(VobHandleTest, FailedResolvesLeaveANullBodyAndSayWhy) {
    struct Case {
        const char* selector;
        int kind;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"vob:novob", 4, TBS_ST_NOT_FOUND, nullptr},
        {"lbtype:REL1@vob1", 9, 1072, "Unable to determine VOB using selector \"lbtype:REL1@vob1\".\n"},
        {"dbid:3@vob1", 3, 1072, "Unable to determine VOB using selector \"dbid:3@vob1\".\n"},
    };
    for (const Case& c : cases) {
        GCL_Status status;
        VDL_ObjectSelector sel(status, GCL_String(c.selector), VDL_ObjSelKind(c.kind));
        ASSERT_EQ(0, status.code()) << c.selector;
        const long resolves = calls("verdane.vob.resolve_vob");
        VDL_Vob vob(status, sel);
        EXPECT_EQ(c.code, status.code()) << c.selector;
        EXPECT_TRUE(vob.is_null()) << c.selector;
        EXPECT_EQ(0, vob.dbid());
        if (c.message) {
            EXPECT_EQ(c.message, messages(status));
            EXPECT_EQ(resolves, calls("verdane.vob.resolve_vob")) << "no resolve for another kind";
        }
    }
    // A failing step of the open resets the body.
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.ob_is_pvob", 1001, 1));
    GCL_Status status;
    VDL_Vob vob(status, VDL_VobTag(status, GCL_String("vob1")));
    EXPECT_EQ(1001, status.code());
    EXPECT_EQ(1, tlvd_fault_fired("verdane.vob.ob_is_pvob"));
    EXPECT_TRUE(vob.is_null());
    EXPECT_EQ(0, vob.dbid());
    EXPECT_TRUE(vob.replica_oid().is_null());
}

// The managers point at their body without counting it, so an opened VOB is
// freed with its last handle (the sanitizer build reports any body left).
TEST_F(VobHandleTest, AVobOpenedAndReleasedManyTimesIsFreedEachTime) {
    for (int i = 0; i < 300; ++i) {
        VDL_Vob vob = open_vob1();
        ASSERT_FALSE(vob.is_null());
        EXPECT_EQ(1, vob.rep()->refcount());
        VDL_AttributeManager* m = vob.rep()->attribute_manager();
        EXPECT_EQ(vob.rep(), m->vob_body());
        {
            const VDL_Vob counted = m->vob();
            EXPECT_EQ(2, vob.rep()->refcount()) << "a manager's handle counts while it lives";
            EXPECT_TRUE(counted == vob);
        }
        EXPECT_EQ(1, vob.rep()->refcount());
        EXPECT_NE(nullptr, vob.rep()->label_manager());
        EXPECT_NE(nullptr, vob.rep()->branch_manager());
        EXPECT_NE(nullptr, vob.rep()->element_manager());
        EXPECT_NE(nullptr, vob.rep()->hyperlink_manager());
    }
}

TEST_F(VobHandleTest, ObserversAreRegisteredOnceAndToldInOrderOfRegistration) {
    std::vector<std::string> log;
    const Recorder first(&log, "first");
    const Recorder second(&log, "second");
    GCL_Status status;
    VDL_Vob::remove_observer(status, &first);
    EXPECT_EQ(1002, status.code()) << "nothing registered yet";
    VDL_Vob::add_observer(status, &first);
    EXPECT_EQ(0, status.code());
    VDL_Vob::add_observer(status, &second);
    VDL_Vob::add_observer(status, &first);
    EXPECT_EQ(1067, status.code());
    ASSERT_NE(nullptr, VDL_Vob::observers());
    EXPECT_EQ(2u, VDL_Vob::observers()->Length());

    VDL_Vob vob = open_vob1();
    VDL_LockInfo request;
    request.set_comment(GCL_String("freeze"));
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.obj_lock", 1001, 1));
    vob.lock(status, request, 0);
    EXPECT_EQ(1001, status.code());
    EXPECT_TRUE(log.empty()) << "no observer after a failed lock";
    vob.lock(status, request, 0);
    EXPECT_EQ(0, status.code()) << messages(status);
    vob.unlock(status, GCL_String("thaw"));
    EXPECT_EQ(0, status.code()) << messages(status);
    EXPECT_EQ((std::vector<std::string>{"first locked", "second locked", "first unlocked", "second unlocked"}), log);

    VDL_Vob::remove_observer(status, &first);
    EXPECT_EQ(0, status.code());
    VDL_Vob::remove_observer(status, &second);
    VDL_Vob::remove_observer(status, &second);
    EXPECT_EQ(1002, status.code());
}

TEST_F(VobHandleTest, LockInfoReadsTheLockWithItsExemptUsersAndObsoleteFlag) {
    VDL_Vob vob = open_vob1();
    GCL_Status status;
    VDL_LockInfo out;
    out.set_comment(GCL_String("untouched"));
    vob.lock_info(status, out);
    EXPECT_EQ(0, status.code());
    EXPECT_STREQ("untouched", out.comment().chars()) << "not locked: out value unchanged";
    EXPECT_EQ(0, calls("verdane.vob.obj_get_lock"));

    vd({"lock", "-nusers", "alice,bob", "-c", "hold", "vob:vob1"});
    vob.lock_info(status, out);
    ASSERT_EQ(0, status.code()) << messages(status);
    ASSERT_EQ(2u, out.exempt_users().Length());
    EXPECT_STREQ("alice", out.exempt_users()[0].chars());
    EXPECT_STREQ("bob", out.exempt_users()[1].chars());
    EXPECT_FALSE(out.obsolete());
    EXPECT_FALSE(out.query_flag()) << "the lock binds the caller, who is not exempt";
    EXPECT_FALSE(out.event().is_null());
    EXPECT_STREQ("hold", const_cast<VDL_Event&>(out.event()).info(status).comment().chars());

    vd({"unlock", "vob:vob1"});
    vd({"lock", "-nusers", vdstore::current_user(), "vob:vob1"});
    VDL_LockInfo exempt;
    vob.lock_info(status, exempt);
    ASSERT_EQ(0, status.code()) << messages(status);
    EXPECT_TRUE(exempt.query_flag()) << "the caller is exempt";
}

TEST_F(VobHandleTest, ALockWithoutExemptUsersOrViewPassesNeither) {
    VDL_Vob vob = open_vob1();
    GCL_Status status;
    VDL_LockInfo request;
    request.set_obsolete(true);
    vob.lock(status, request, 0);
    ASSERT_EQ(0, status.code()) << messages(status);
    VDL_LockInfo out;
    vob.lock_info(status, out);
    ASSERT_EQ(0, status.code()) << messages(status);
    EXPECT_TRUE(out.obsolete());
    EXPECT_EQ(0u, out.exempt_users().Length());
}

TEST_F(VobHandleTest, WellKnownObjectsAndAMissingOneReportedOnce) {
    VDL_Vob vob = open_vob1();
    GCL_Status status;
    vob_dbid_t dbid = -1;
    vob.well_known_object(status, VOB_WK_BRTYPE_MAIN, dbid);
    EXPECT_EQ(0, status.code());
    EXPECT_NE(0, dbid);
    vob.well_known_object(status, 77, dbid);
    EXPECT_EQ(1002, status.code());
    EXPECT_EQ(0, dbid);
    EXPECT_EQ("Could not find well-known object #77 in VOB \"vob1\".\n", messages(status));
}

TEST_F(VobHandleTest, AnEmptyProtectionRequestScansWithDontCareAndAppliesNothing) {
    VDL_Vob vob = open_vob1();
    std::vector<std::string> log;
    const Recorder r(&log, "r");
    GCL_Status status;
    VDL_Vob::add_observer(status, &r);
    GCL_OSIdentity request;
    vob.protect(status, request);
    EXPECT_EQ(1068, status.code()) << messages(status);
    EXPECT_EQ(1, calls("verdane.vob.ob_protectvob_scan"));
    EXPECT_EQ(0, calls("verdane.vob.ob_protectvob"));
    EXPECT_TRUE(log.empty());

    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.ob_protectvob_scan", 1001, 1));
    vob.protect(status, request);
    EXPECT_EQ(1001, status.code());
    EXPECT_EQ(0, calls("verdane.vob.ob_protectvob"));
    VDL_Vob::remove_observer(status, &r);
}

TEST_F(VobHandleTest, OwnerAndCreationEventOfTheVob) {
    VDL_Vob vob = open_vob1();
    GCL_Status status;
    GCL_OSIdentity owner;
    vob.owner(status, owner);
    ASSERT_EQ(0, status.code()) << messages(status);
    EXPECT_EQ(vdstore::current_user(), owner.user().name().chars());
    VDL_Event created;
    vob.creation_event(status, created);
    ASSERT_EQ(0, status.code());
    EXPECT_FALSE(created.is_null());
}

TEST_F(VobHandleTest, TheViewsOfTheVobAreListedAsViewTags) {
    VDL_Vob vob = open_vob1();
    GCL_Status status;
    ADT_TDynamicCollection<VDL_ViewTag, ADT_CUnmanaged> list(32);
    vob.views(status, &list);
    EXPECT_EQ(0, status.code()) << messages(status);
    ASSERT_EQ(1u, list.Length());
    GCL_String name;
    list[0].tag_name(status, name);
    EXPECT_STREQ("v1", name.chars());
    EXPECT_EQ(0, calls("verdane.vob.ob_cursor_close")) << "the walk ended by itself";

    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.ob_view_to_uuid", 1001, 1));
    vob.views(status, &list);
    EXPECT_EQ(1055, status.code());
    EXPECT_EQ(0u, list.Length());
}

TEST_F(VobHandleTest, ASelectorWithoutContextTakesTheGivenVobsTag) {
    VDL_Vob vob = open_vob1();
    struct Case {
        const char* text;
        bool with_vob;
        const char* context;
        bool implicit;
    };
    const Case cases[] = {
        {"lbtype:REL1", true, "vob1", true},
        {"lbtype:REL1", false, "", true},
        {"lbtype:REL1@other", true, "other", false},
    };
    for (const Case& c : cases) {
        GCL_Status status;
        const VDL_ObjectSelector sel = c.with_vob
                                           ? VDL_ObjectSelector(status, GCL_String(c.text), VDL_ObjSelKind(0), vob)
                                           : VDL_ObjectSelector(status, GCL_String(c.text), VDL_ObjSelKind(0));
        EXPECT_EQ(0, status.code()) << c.text << messages(status);
        EXPECT_STREQ(c.context, sel.vob_context().chars()) << c.text;
        EXPECT_EQ(c.implicit, sel.has_implicit_context()) << c.text;
    }
    // The tag lookup failing: parsed, no context, the failure in the status.
    registry_sql("DELETE FROM vob_tags");
    GCL_Status status;
    const VDL_ObjectSelector sel(status, GCL_String("lbtype:REL1"), VDL_ObjSelKind(0), vob);
    EXPECT_NE(0, status.code());
    EXPECT_STREQ("REL1", sel.name().chars());
    EXPECT_STREQ("", sel.vob_context().chars());
}

TEST_F(VobHandleTest, AnEntryTagResolvesByItsTagName) {
    GCL_Status status;
    VDL_RegistryEntryTag tag(new VDL_RegistryEntryTagRep);
    tag.rep()->set_tag_name(GCL_String("vob1"));
    VDL_Vob vob(status, tag);
    EXPECT_EQ(0, status.code()) << messages(status);
    EXPECT_TRUE(vob == open_vob1());
    tag.rep()->set_tag_name(GCL_String("elsewhere"));
    VDL_Vob none(status, tag);
    EXPECT_EQ(TBS_ST_NOT_FOUND, status.code());
    EXPECT_TRUE(none.is_null());
}

TEST_F(VobHandleTest, AProtectionChangeIsAppliedAndObserversAreTold) {
    VDL_Vob vob = open_vob1();
    std::vector<std::string> log;
    const Recorder r(&log, "r");
    GCL_Status status;
    VDL_Vob::add_observer(status, &r);
    GCL_OSIdentity now;
    vob.owner(status, now);
    ASSERT_EQ(0, status.code()) << messages(status);

    // A group list: the VOB's current groups are read and both lists passed;
    // the store keeps no group list, so another one is refused.
    GCL_OSGroupList groups(32);
    groups.Append(now.group());
    GCL_OSIdentity listed;
    listed.set_groups(groups);
    vob.protect(status, listed);
    EXPECT_EQ(TBS_ST_NOT_SUPPORTED, status.code()) << messages(status);
    EXPECT_EQ(2, calls("verdane.vob.ob_get_vob_owner_sid"));
    EXPECT_EQ(1, calls("verdane.vob.ob_protectvob_scan(groups=1)"));
    EXPECT_EQ(0, calls("verdane.vob.ob_protectvob"));

    GCL_OSIdentity regroup;
    regroup.set_group(GCL_OSGroup(GCL_String("daemon")));
    vob.protect(status, regroup);
    ASSERT_EQ(0, status.code()) << messages(status);
    EXPECT_EQ(1, calls("verdane.vob.ob_protectvob(flags=0,apply=1)"));
    EXPECT_EQ(std::vector<std::string>{"r protected"}, log);
    GCL_OSIdentity after;
    vob.owner(status, after);
    EXPECT_STREQ("daemon", after.group().name().chars());
    VDL_Vob::remove_observer(status, &r);
}

}  // namespace
}  // namespace libobj_test
