// VOB objects, named objects and type objects against VOBs made with `vd`:
// resolving, selectors, attributes read back as `vd describe` shows them,
// updates and the null-object checks.
#include "libobj_fixture.h"

#include "cmdsyn.h"
#include "vdl_trigger_type.h"

#include "vdl_attribute_type.h"
#include "vdl_types.h"
#include "vdl_update.h"
#include "vdl_view_tag.h"
#include "vdl_vob_object.h"
#include "vob.h"

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace libobj_test {
namespace {

// Gives the tests a label type REL1 and a branch type dev, made directly in the store through
// vob_. The tests then reach the same objects through the library with vob1_, so what the library
// says can be held against dbids it did not supply.
class VobObjectTest : public LibobjTest {
protected:
    // The base set-up has to come first, since vob_ is inherited and used straight after it.
    void SetUp() override {
        LibobjTest::SetUp();
        label_ = vob_->make_type(VDSTORE_MT_LABEL_TYPE, "REL1", "first", false, false).dbid;
        branch_ = vob_->make_type(VDSTORE_MT_BRANCH_TYPE, "dev", "", false, false).dbid;
        GCL_Status status;
        // The selector is built before the VOB that takes it, and both report into one status,
        // which is checked once afterwards.
        vob1_ = VDL_Vob(status, VDL_ObjectSelector(status, GCL_String("vob:vob1"), VDL_ObjSelKind(4)));
        ASSERT_EQ(0, status.code());
    }

    // A failed parse is reported with its text but the selector is still returned, so the calling
    // test goes on and may fail again further down.
    static VDL_ObjectSelector sel(const std::string& text) {
        GCL_Status status;
        VDL_ObjectSelector s(status, GCL_String(text.c_str()), VDL_ObjSelKind(0));
        EXPECT_EQ(0, status.code()) << text;
        return s;
    }

    // Output of `vd` as a process of its own.
    static std::string vd_out(const std::vector<std::string>& args) {
        // A separate process sees what is really stored and nothing that the objects in this
        // process have cached. A non-zero exit is reported together with the output.
        core::ProcessOptions options(tlvd::testing::build_dir() / "bin" / "vd", args);
        options.capture_output = true;
        core::ProcessResult r = core::run_process(options);
        EXPECT_EQ(0, r.exit_code) << r.output;
        return r.output;
    }

    int64_t label_ = 0;
    int64_t branch_ = 0;
    VDL_Vob vob1_;
};

// Claims to have changes but is of kind 4, so when an object turns it down the reason is its kind
// and not that there was nothing to do.
struct NotAnObjectUpdate : VDL_Update {
    int32_t kind() const override { return 4; }
    bool is_kind(int32_t k) const override { return k == 4; }
    bool has_changes() const override { return true; }
};

TEST_F(VobObjectTest, ADefaultObjectIsNullAndGivesTheNullSelector) {
    VDL_VobObject none;
    EXPECT_TRUE(none.is_null());
    // A default object points at a shared null body, not at a null pointer, so rep() can be used
    // without a check.
    EXPECT_EQ(none.rep(), VDL_VobObjectRep::null_body());
    std::ostringstream printed;
    ::testing::internal::CaptureStderr();
    // What print sends to standard error is captured and dropped; the test looks at the stream it
    // passed in.
    none.rep()->print(printed);
    ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, printed.str().find("DBID: 0\n")) << printed.str();
    GCL_Status status;
    // The code 5 is planted to show that selector() clears the status even for a null object.
    status.set_code(5);
    VDL_ObjectSelector out;
    none.selector(status, VDL_ViewTag(), out);
    EXPECT_EQ(0, status.code());
    // The dbid 0 is written padded to ten digits.
    EXPECT_STREQ("dbid:0000000000", out.text().chars());
    // Named and type objects have null bodies of their own, each compared with that of its own
    // class.
    EXPECT_TRUE(VDL_NamedObj().rep() == VDL_NamedObjRep::null_body());
    EXPECT_TRUE(VDL_TypeObj().rep() == VDL_TypeObjRep::null_body());
}

TEST_F(VobObjectTest, ASelectorResolvesToItsVobDbidAndMetaTypeAndStaysCached) {
    GCL_Status status;
    const VDL_ObjectSelector s = sel("lbtype:REL1@vob1");
    VDL_VobObject obj(status, s);
    ASSERT_EQ(0, status.code()) << messages(status);
    EXPECT_EQ(label_, obj.dbid());
    EXPECT_TRUE(obj.vob() == vob1_);
    EXPECT_EQ(VDSTORE_MT_LABEL_TYPE, obj.rep()->cached_meta_type());
    // Read after the constructor has resolved the object, so a later rise could come only from the
    // meta_type call below.
    const long mtype_calls = calls("verdane.vob.obj_get_mtype");
    int mtype = 0;
    obj.meta_type(status, mtype);
    EXPECT_EQ(VDSTORE_MT_LABEL_TYPE, mtype);
    EXPECT_EQ(mtype_calls, calls("verdane.vob.obj_get_mtype")) << "the resolve's meta-type is kept";
    EXPECT_STREQ("lbtype:REL1@vob1", obj.selector().text().chars());
    EXPECT_EQ(0, calls("verdane.vob.obj_get_selector")) << "the given selector is the cache";

    VDL_VobObject missing(status, sel("lbtype:NOPE@vob1"));
    EXPECT_NE(0, status.code());
    // A failed resolve leaves the object on the null body, the same state as a default object.
    EXPECT_EQ(missing.rep(), VDL_VobObjectRep::null_body());

    // The object id is fetched once.
    VDL_VobObject by_dbid(status, vob1_, label_);
    EXPECT_FALSE(by_dbid.oid().is_null());
    const long oid_calls = calls("verdane.vob.obj_get_oid");
    // The check above already fetched the id, so these two further calls must not raise the count.
    EXPECT_TRUE(by_dbid.oid() == by_dbid.oid());
    EXPECT_EQ(oid_calls, calls("verdane.vob.obj_get_oid"));
    // One object came from a selector and the other from a dbid; equality does not depend on how
    // they were made.
    EXPECT_TRUE(by_dbid == obj);
}

TEST_F(VobObjectTest, TypesFromIdAndDbidSelectorsAndTheirFailures) {
    GCL_Status status;
    // Supplies the object id for the cases. The id differs between runs, so it is read from the
    // object and not written out.
    VDL_VobObject label(status, vob1_, label_);
    const std::string oid = label.oid().to_string().chars();
    const std::string dbid = std::to_string(label_);
    // An empty message means that the text is not checked, only the code. Where the messages are
    // given they must match in full.
    struct Case {
        std::string selector;
        int code;
        std::string message;
    };
    // The failures keep apart what went wrong: 1001 for a dbid that is not a number, 1055 for an
    // object of another meta-type, 1072 for a selector of the wrong kind and 1002 for a name that
    // is not there. An unknown dbid gives TBS_ST_NOT_FOUND instead of 1002.
    const std::vector<Case> cases = {
        {"dbid:" + dbid + "@vob1", 0, ""},
        {"oid:" + oid + "@vob1", 0, ""},
        {"dbid:abc@vob1", 1001, ""},
        // A made-up dbid does not resolve.
        {"dbid:987654@vob1", TBS_ST_NOT_FOUND, ""},
        {"dbid:" + std::to_string(branch_) + "@vob1", 1055,
         "Object found using object selector \"dbid:" + std::to_string(branch_) +
             "@vob1\" has a meta-type of \"branch type\" but a meta-type of \"label type\" was expected.\n"},
        {"vob:vob1", 1072, "No \"lbtype\" selected by \"vob:vob1\".\n"},
        {"lbtype:NOPE@vob1", 1002, "Could not find \"label type\" object using object selector \"lbtype:NOPE@vob1\".\n"},
    };
    for (const Case& c : cases) {
        GCL_Status s;
        const VDL_LabelType type(s, sel(c.selector));
        EXPECT_EQ(c.code, s.code()) << c.selector << ": " << messages(s);
        if (!c.message.empty()) EXPECT_EQ(c.message, messages(s)) << c.selector;
        if (c.code == 0) {
            EXPECT_EQ(label_, type.dbid()) << c.selector;
            // The selector comes back in the form it was given; a dbid or oid selector is not
            // rewritten as lbtype:REL1.
            EXPECT_STREQ(c.selector.c_str(), type.selector().text().chars());
        }
    }
}

TEST_F(VobObjectTest, NamedObjectsTestTheirMetaTypeAndAnswerTheirNames) {
    GCL_Status status;
    // The last argument asks for the check that the object can have a name. Failing it sets the
    // status but does not clear the object, which keeps its dbid.
    VDL_NamedObj not_named(status, vob1_, vob_->dbid(), true);
    EXPECT_EQ(1055, status.code()) << "the VOB object has no name of its own";
    EXPECT_EQ(vob_->dbid(), not_named.dbid());
    VDL_NamedObj named(status, vob1_, label_, true);
    EXPECT_EQ(0, status.code());
    GCL_String name;
    named.name(status, name);
    EXPECT_STREQ("REL1", name.chars());
    EXPECT_STREQ("REL1", named.selector_text().chars());
    // Looks the object up by meta-type and name, with no selector text involved.
    VDL_NamedObj by_name(status, vob1_, VDSTORE_MT_BRANCH_TYPE, GCL_String("dev"));
    EXPECT_EQ(branch_, by_name.dbid());

    // With the name lookup failing, selector_text falls back to the plain decimal dbid, so a
    // caller gets some text even then.
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.obj_get_name", 1001, 1));
    EXPECT_STREQ(std::to_string(label_).c_str(), named.selector_text().chars()) << "the dbid selector's text";

    // Shares a body only of its own class or below.
    VDL_VobObject plain(status, vob1_, label_);
    // Converting an object whose body is of a wider class gives a null pointer as rep(), not the
    // null body, so code that converts this way has to test for it.
    EXPECT_EQ(nullptr, VDL_NamedObj(plain).rep());
    // The cast picks the conversion from VDL_VobObject instead of the copy constructor. The body
    // really is that of a named object, so it is shared and not built again.
    EXPECT_EQ(named.rep(), VDL_NamedObj(static_cast<const VDL_VobObject&>(named)).rep());
}

TEST_F(VobObjectTest, NullObjectsAreRefusedWithAnInternalErrorNamingTheSource) {
    struct Case {
        const char* what;
        std::function<void(GCL_Status&)> call;
        const char* source;
    };
    // A null type object serves all the cases, since it offers the named-object calls too. The
    // source in the log tells which level refused: name and set_name are stopped in the
    // named-object body, supertype and master_kind in the type-object body.
    const VDL_TypeObj none;
    const std::vector<Case> cases = {
        {"name", [&](GCL_Status& s) { GCL_String n; none.name(s, n); }, "\\libobj\\vdl\\vdl_named_obj_rep"},
        {"set_name", [&](GCL_Status& s) { none.set_name(s, GCL_String("x"), GCL_String()); },
         "\\libobj\\vdl\\vdl_named_obj_rep"},
        {"supertype", [&](GCL_Status& s) { VDL_VobObject o; none.supertype(s, o); }, "\\libobj\\vdl\\vdl_type_obj_rep"},
        {"master_kind", [&](GCL_Status& s) { int m = 7; none.master_kind_checked(s, m); },
         "\\libobj\\vdl\\vdl_type_obj_rep"},
    };
    for (const Case& c : cases) {
        GCL_Status status;
        c.call(status);
        EXPECT_EQ(1001, status.code()) << c.what;
        EXPECT_NE(std::string::npos, int_error_log().find(c.source)) << c.what;
    }
    // The refusal comes before the VOB is asked or changed.
    EXPECT_EQ(0, calls("verdane.vob.obj_get_name"));
    EXPECT_EQ(0, calls("verdane.vob.obj_set_name"));
}

TEST_F(VobObjectTest, TypeQueriesAndTheSupertypeThatIsNot) {
    GCL_Status status;
    VDL_LabelType label(status, vob1_, label_);
    ASSERT_EQ(0, status.code());
    // Starts at -1 so that a query which left it unwritten would show.
    int code = -1;
    label.occurs(status, code);
    EXPECT_EQ(VOB_OCCURS_VER_PER_ELEM, code);
    label.globalness(status, code);
    EXPECT_EQ(VOB_GLOBALNESS_NONE, code);
    VDL_VobObject super;
    // A type without a supertype answers 1002, which callers have to expect as an ordinary result.
    label.supertype(status, super);
    EXPECT_EQ(1002, status.code());
    // The search ran to its end, where the cursor is already gone. An explicit close is needed
    // just for walks that stop early.
    EXPECT_EQ(0, calls("verdane.vob.ob_cursor_close")) << "the walk closed itself";
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.type_get_occurs", 1001, 1));
    // Set to 9 to show that a failed query overwrites the result with 0; the old value does not
    // survive.
    code = 9;
    label.occurs(status, code);
    EXPECT_EQ(1001, status.code());
    EXPECT_EQ(0, code);
    // The name functions are tried at their limits: 3 is the last occurs value with a name and 4
    // the first without, and for the master kind the limit lies between 2 and 3. Values outside
    // get a fixed text.
    EXPECT_STREQ("VOB_OCCURS_VER_PER_VER", occurs_name(3));
    EXPECT_STREQ("UNKNOWN OCCURS", occurs_name(4));
    EXPECT_STREQ("UNKNOWN GLOBALNESS", globalness_name(-1));
    EXPECT_STREQ("VOB_MASTER_UNSHARED", master_kind_name(2));
    EXPECT_STREQ("UNKNOWN MASTER_KIND", master_kind_name(3));

    VDL_BranchType main_branch(status, sel("brtype:main@vob1"));
    EXPECT_TRUE(main_branch.is_predefined(status));
    EXPECT_FALSE(label.is_predefined(status));
    EXPECT_FALSE(label.is_obsolete(status));
    // The lock is made outside the label object, and the same object then gives a different
    // answer, so the state is not cached.
    vd({"lock", "-obsolete", "lbtype:REL1@vob1"});
    EXPECT_TRUE(label.is_obsolete(status));
    EXPECT_EQ(0, status.code());
}

TEST_F(VobObjectTest, OwnerAndGroupAsDescribeShowsThem) {
    GCL_Status status;
    VDL_LabelType label(status, vob1_, label_);
    GCL_OSUser owner;
    GCL_OSGroup group;
    label.owner(status, owner);
    ASSERT_EQ(0, status.code()) << messages(status);
    label.group(status, group);
    ASSERT_EQ(0, status.code()) << messages(status);
    const std::string described = vd_out({"describe", "lbtype:REL1@vob1"});
    // The newline is part of the text searched for, so a name that is merely the beginning of a
    // longer one does not match.
    EXPECT_NE(std::string::npos, described.find(std::string("owner: ") + owner.name().chars() + "\n")) << described;
    EXPECT_NE(std::string::npos, described.find(std::string("group: ") + group.name().chars() + "\n")) << described;
}

// Attributes of one object, in the order `vd describe` lists them.
class AttributeWalkTest : public VobObjectTest {
protected:
    // Puts 20 attributes on the label, more than one batch of 16, so a full walk has to fetch
    // twice. Names are padded, at00 to at19, so that sorting by name and by number agree. Even
    // ones hold quoted strings and odd ones integers: at04 is "text 4" and at07 is 49.
    void SetUp() override {
        VobObjectTest::SetUp();
        for (int i = 0; i < 20; ++i) {
            vdstore::AttributeType t;
            t.type.mtype = VDSTORE_MT_ATTRIBUTE_TYPE;
            t.type.name = "at" + std::string(i < 10 ? "0" : "") + std::to_string(i);
            t.kind = i % 2 ? vdstore::kValueInteger : vdstore::kValueString;
            // The type has to exist before an attribute of that type can be set.
            vob_->make_attribute_type(t, false);
            vob_->set_attribute(label_, t.type.name, i % 2 ? std::to_string(i * 7) : "\"text " + std::to_string(i) + "\"",
                                false, "");
        }
    }
    // Collects the lines under the Attributes heading without their four-space indent. The first
    // line with less indent ends the section, so indented lines elsewhere in the output are not
    // picked up.
    std::vector<std::string> described() {
        std::vector<std::string> lines;
        std::istringstream in(vd_out({"describe", "lbtype:REL1@vob1"}));
        std::string line;
        bool inside = false;
        while (std::getline(in, line)) {
            if (line == "  Attributes:") inside = true;
            else if (inside && line.rfind("    ", 0) == 0) lines.push_back(line.substr(4));
            else inside = false;
        }
        return lines;
    }
};

TEST_F(AttributeWalkTest, TheWalkReadsAttributesAsDescribeShowsThem) {
    const std::vector<std::string> shown = described();
    // Must stop the test on failure, because shown is indexed below up to the length of the list.
    ASSERT_EQ(20u, shown.size());
    GCL_Status status;
    VDL_LabelType label(status, vob1_, label_);
    // The closes column is 0 when the walk runs to the end and 1 when it stops at its limit with
    // the cursor still open. A limit of 20 equals the number of attributes, yet the walk stops on
    // its own count before learning that there are no more, so it has to close.
    struct Case {
        int32_t largest;
        uint32_t expected;
        long closes;
    };
    // Any negative count reads all; 20 stops after 20 and closes the cursor.
    const Case cases[] = {{-1, 20, 0}, {-7, 20, 0}, {INT32_MIN, 20, 0}, {20, 20, 1}, {5, 5, 1}, {16, 16, 1}};
    for (const Case& c : cases) {
        ADT_TDynamicCollection<VDL_Attribute, ADT_CUnmanaged> list(32);
        // Nothing resets the counts between these cases, so the difference is what matters.
        const long closes = calls("verdane.vob.ob_cursor_close");
        label.attributes(status, list, c.largest);
        ASSERT_EQ(0, status.code()) << c.largest << messages(status);
        ASSERT_EQ(c.expected, list.Length()) << c.largest;
        EXPECT_EQ(c.closes, calls("verdane.vob.ob_cursor_close") - closes) << c.largest;
        for (uint32_t i = 0; i < list.Length(); ++i) {
            GCL_String name;
            list[i].type().name(status, name);
            std::string value = list[i].value().to_string().chars();
            // The library gives a string value without quotes while describe prints them, so they
            // are added for kind 4 before comparing.
            if (list[i].value().kind() == 4) value = "\"" + value + "\"";
            EXPECT_EQ(shown[i], std::string(name.chars()) + " = " + value) << c.largest;
        }
    }
    EXPECT_GE(calls("verdane.vob.obj_next_attrs(max=16,values=1)"), 4) << "batches of 16 for every count from 16";
    // A limit below 16 is passed on as the batch size, so five attributes take a single call.
    EXPECT_EQ(1, calls("verdane.vob.obj_next_attrs(max=5,values=1)"));

    ADT_TDynamicCollection<VDL_Attribute, ADT_CUnmanaged> kept(32);
    // One entry is put in beforehand, so that a list cleared or filled by mistake would change its
    // length.
    kept.Append(VDL_Attribute());
    label.attributes(status, kept, 0);
    EXPECT_EQ(0, status.code());
    EXPECT_EQ(1u, kept.Length()) << "a count of 0 leaves the list";

    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.obj_next_attrs", 1001, 1));
    label.attributes(status, kept, -1);
    EXPECT_EQ(1001, status.code());
}

TEST_F(AttributeWalkTest, AttributesAddedAndDroppedThroughTheLibrary) {
    GCL_Status status;
    // The set-up put its attributes on the label, so dev starts without any and what describe
    // shows comes from this test.
    VDL_BranchType dev(status, vob1_, branch_);
    VDL_AttributeType at(status, sel("attype:at01@vob1"));
    ASSERT_EQ(0, status.code()) << messages(status);
    VDL_Value value;
    // The value is read as kind 1 to suit at01, an integer type because its number is odd.
    // Describe then shows 42 without quotes.
    value.from_string(status, GCL_String("42"), 1);
    ASSERT_EQ(0, status.code());
    dev.add_attribute(status, VDL_Attribute(at, value), GCL_String("set it"));
    ASSERT_EQ(0, status.code()) << messages(status);
    // Matches from the indent to the newline, so the whole value is compared and 420 would not
    // pass.
    EXPECT_NE(std::string::npos, vd_out({"describe", "brtype:dev@vob1"}).find("    at01 = 42\n"));
    dev.drop_attribute(status, at, GCL_String());
    EXPECT_EQ(0, status.code());
    // Searches for the bare name, which catches the attribute with whatever value it might still
    // have.
    EXPECT_EQ(std::string::npos, vd_out({"describe", "brtype:dev@vob1"}).find("at01"));
}

TEST_F(VobObjectTest, UpdatesOfObjectsAndTypes) {
    GCL_Status status;
    VDL_LabelType label(status, vob1_, label_);
    // An update of a foreign kind is turned down with status 1 before the object is touched.
    label.apply_update(status, NotAnObjectUpdate(), GCL_String());
    EXPECT_EQ(1, status.code());
    EXPECT_EQ(0, calls("verdane.vob.obj_protect_sid"));

    // A type's update with a new name and an owner changes the owner only.
    VDL_LabelTypeUpdate update;
    update.set_name(GCL_String("RENAMED"));
    // The owner set is the user running the test, an account that is sure to exist.
    update.set_owner(GCL_OSUser(GCL_String(vdstore::current_user().c_str())));
    label.apply_update(status, update, GCL_String("why"));
    EXPECT_EQ(0, status.code()) << messages(status);
    EXPECT_EQ(1, calls("verdane.vob.obj_protect_sid"));
    EXPECT_EQ(0, calls("verdane.vob.obj_set_name"));
    GCL_String name;
    label.name(status, name);
    EXPECT_STREQ("REL1", name.chars());

    // A named object's update renames it before the rest.
    VDL_NamedObj named(status, vob1_, label_, false);
    VDL_NamedObjUpdate rename;
    rename.set_name(GCL_String("REL2"));
    // The comment carried by the update becomes the creation comment of the object; the one passed
    // to apply_update is a separate argument and is empty here.
    rename.set_comment(GCL_String("new comment"));
    named.apply_update(status, rename, GCL_String());
    ASSERT_EQ(0, status.code()) << messages(status);
    named.name(status, name);
    EXPECT_STREQ("REL2", name.chars());
    GCL_String comment;
    named.creation_comment(status, comment);
    EXPECT_STREQ("new comment", comment.chars());
}

TEST_F(VobObjectTest, TriggersAttachedToAnElementAndDroppedStrictlyOrNot) {
    const int64_t elem = vob_->make_element("a.c", "file", "x\n", "").dbid;
    ASSERT_EQ(0, cmdsyn_exec("mktrtype -element -postop checkin -execunix true -nc attached@vob1", nullptr));
    GCL_Status status;
    const VDL_TriggerType type(status, sel("trtype:attached@vob1"));
    ASSERT_EQ(0, status.code()) << messages(status);
    const VDL_VobObject element(status, vob1_, elem);
    // Asks the VOB directly, so the answer does not rest on the calls under test. It is true for
    // exactly one trigger of this type, which means that a second add leaving a duplicate would
    // fail as well. The cursor is closed if the walk left it open.
    auto attached = [&] {
        vob_cursor_t cursor = nullptr;
        vob_dbid_t ids[VOB_MAX_BATCH];
        int count = 0;
        EXPECT_EQ(0, vob_obj_next_triggers(vob1_.vob_handle(), elem, 0, &cursor, VOB_MAX_BATCH, ids, &count));
        if (cursor) vob_ob_cursor_close(vob1_.vob_handle(), &cursor);
        return count == 1 && ids[0] == type.dbid();
    };
    struct Step {
        const char* what;
        std::function<void()> call;
        int code;
        bool after;
    };
    // The steps build on each other and must stay in this order. A strict call reports that there
    // was nothing to do, with TBS_ST_EXISTS or TBS_ST_NOT_FOUND, while the plain one returns 0;
    // neither changes what is attached.
    const std::vector<Step> steps = {
        {"add", [&] { element.add_trigger(status, type, GCL_String("on"), false); }, 0, true},
        {"add again, strict", [&] { element.add_trigger(status, type, GCL_String(), false); }, TBS_ST_EXISTS, true},
        {"add again, plain", [&] { element.add_trigger_plain(status, type, GCL_String(), false); }, 0, true},
        {"drop", [&] { element.drop_trigger(status, type, GCL_String("off")); }, 0, false},
        {"drop again, strict", [&] { element.drop_trigger(status, type, GCL_String()); }, TBS_ST_NOT_FOUND, false},
        {"drop again, plain", [&] { element.drop_trigger_plain(status, type, GCL_String()); }, 0, false},
    };
    for (const Step& step : steps) {
        step.call();
        // All steps share one status, so a successful call must also clear the error of the one
        // before: the plain add returns 0 right after the strict one failed.
        EXPECT_EQ(step.code, status.code()) << step.what << ": " << messages(status);
        EXPECT_EQ(step.after, attached()) << step.what;
    }
}

TEST_F(VobObjectTest, ASelectorWithoutContextResolvesInTheGivenVob) {
    GCL_Status status;
    // The selector names no VOB, so the third argument says where to look. Without it, the same
    // text fails below.
    const VDL_LabelType in_vob(status, sel("lbtype:REL1"), vob1_);
    ASSERT_EQ(0, status.code()) << messages(status);
    EXPECT_EQ(label_, in_vob.dbid());
    const VDL_LabelType nowhere(status, sel("lbtype:REL1"));
    EXPECT_NE(0, status.code()) << "no VOB to look in";
}

}  // namespace
}  // namespace libobj_test
