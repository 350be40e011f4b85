// Branch, element, hyperlink and label types against VOBs made with `vd`:
// the meta-type tests, the queries, prints and the redefinition of each kind
// round-tripping every field.
#include "libobj_fixture.h"

#include "vdl_types.h"
#include "vdl_update.h"
#include "vob.h"

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace libobj_test {
namespace {

// Opens branch, element, label and hyperlink types made with vd and checks their constructors,
// queries, printed form and updates. A typical test gets a handle through sel(), changes the type
// with an update object and apply_update, then reads the result with the type's own queries, with
// vd describe or with print. The updates share a pattern: fields left unset are fetched from the
// stored type, and the full definition is then written, after any owner change. Injected faults
// show what remains when a step of that sequence fails.
class TypesTest : public LibobjTest {
protected:
    void SetUp() override {
        LibobjTest::SetUp();
        GCL_Status status;
        vob1_ = VDL_Vob(status, VDL_ObjectSelector(status, GCL_String("vob:vob1"), VDL_ObjSelKind(4)));
        ASSERT_EQ(0, status.code());
    }
    static VDL_ObjectSelector sel(const std::string& text) {
        GCL_Status status;
        VDL_ObjectSelector s(status, GCL_String(text.c_str()), VDL_ObjSelKind(0));
        EXPECT_EQ(0, status.code()) << text;
        return s;
    }
    static std::string vd_out(const std::vector<std::string>& args) {
        core::ProcessOptions options(tlvd::testing::build_dir() / "bin" / "vd", args);
        options.capture_output = true;
        core::ProcessResult r = core::run_process(options);
        EXPECT_EQ(0, r.exit_code) << r.output;
        return r.output;
    }
    // Anything print sends to stderr is captured and dropped, so the result holds the stream's
    // text alone. Being a template, it serves the different type classes through their rep().
    template <class T>
    static std::string printed(const T& type) {
        std::ostringstream out;
        ::testing::internal::CaptureStderr();
        type.rep()->print(out);
        ::testing::internal::GetCapturedStderr();
        return out.str();
    }
    // Joins the names with commas in list order, the form mkhltype takes after -attype, so a list
    // read back can be compared with the argument it was made from.
    static std::string names(const ADT_TCollection<VDL_AttributeType>& list) {
        std::string out;
        for (uint32_t i = 0; i < list.Length(); ++i) {
            GCL_Status status;
            GCL_String n;
            list[i].name(status, n);
            out += (out.empty() ? "" : ",") + std::string(n.chars());
        }
        return out;
    }

    VDL_Vob vob1_;
};

TEST_F(TypesTest, DbidConstructorsTestTheKindsMetaTypeExceptTheHyperlinkType) {
    vd({"mklbtype", "-nc", "REL1@vob1"});
    GCL_Status status;
    const VDL_LabelType label(status, sel("lbtype:REL1@vob1"));
    ASSERT_EQ(0, status.code());
    struct Case {
        const char* kind;
        std::function<VDL_TypeObj(GCL_Status&)> make;
        int code;
    };
    // The same label dbid goes to four constructors. Branch and element refuse it with 1072, label
    // accepts its own kind, and hyperlink makes no such test, so success there does not prove that
    // the object is a hyperlink type.
    const std::vector<Case> cases = {
        {"branch", [&](GCL_Status& s) { return VDL_BranchType(s, vob1_, label.dbid()); }, 1072},
        {"element", [&](GCL_Status& s) { return VDL_ElementType(s, vob1_, label.dbid()); }, 1072},
        {"label", [&](GCL_Status& s) { return VDL_LabelType(s, vob1_, label.dbid()); }, 0},
        {"hyperlink", [&](GCL_Status& s) { return VDL_HyperlinkType(s, vob1_, label.dbid()); }, 0},
    };
    for (const Case& c : cases) {
        GCL_Status s;
        const VDL_TypeObj t = c.make(s);
        EXPECT_EQ(c.code, s.code()) << c.kind;
        // A refused handle still names the object, so callers have to test the status; the dbid
        // does not show the failure.
        EXPECT_EQ(label.dbid(), t.dbid()) << c.kind << ": the body points at the object all the same";
    }
    // The cast picks the converting constructor; giving label itself to VDL_LabelType would be a
    // plain copy. A handle of the wrong kind ends up with a null rep, while one of the right kind
    // shares the same body.
    EXPECT_EQ(nullptr, VDL_BranchType(static_cast<const VDL_VobObject&>(label)).rep());
    EXPECT_EQ(label.rep(), VDL_LabelType(static_cast<const VDL_VobObject&>(label)).rep());
    EXPECT_EQ(VDL_LabelType().rep(), VDL_LabelTypeRep::null_body());
}

TEST_F(TypesTest, BranchAndLabelRedefinitionsRoundTripAndOnlyOwnChangesRedefine) {
    vd({"mkbrtype", "-c", "branch", "dev@vob1"});
    vd({"mklbtype", "-c", "label", "REL1@vob1"});
    GCL_Status status;
    const VDL_BranchType dev(status, sel("brtype:dev@vob1"));
    const VDL_LabelType rel(status, sel("lbtype:REL1@vob1"));
    ASSERT_EQ(0, status.code());

    // Only the owner: no redefinition.
    VDL_BranchTypeUpdate owner_only;
    owner_only.set_owner(GCL_OSUser(GCL_String(vdstore::current_user().c_str())));
    dev.apply_update(status, owner_only, GCL_String());
    EXPECT_EQ(0, status.code()) << messages(status);
    // The owner is no part of the definition. It is changed through obj_protect_sid, so this
    // update costs one such call and no redefinition.
    EXPECT_EQ(0, calls("verdane.vob.brtype_redefine"));
    EXPECT_EQ(1, calls("verdane.vob.obj_protect_sid"));

    VDL_BranchTypeUpdate branch;
    branch.set_occurs(VOB_OCCURS_VER_PER_ELEM);
    dev.apply_update(status, branch, GCL_String());
    EXPECT_EQ(0, status.code()) << messages(status);
    // One field was set but the call carries three values, because a redefinition replaces the
    // definition and the update has to supply the other two.
    EXPECT_EQ(1, calls("verdane.vob.brtype_redefine(occurs=1,globalness=3,master=0)"));
    int code = -1;
    dev.occurs(status, code);
    EXPECT_EQ(VOB_OCCURS_VER_PER_ELEM, code);

    VDL_LabelTypeUpdate label;
    label.set_occurs(VOB_OCCURS_VER_PER_BRANCH);
    label.set_master_kind(VOB_MASTER_SHARED);
    label.set_comment(GCL_String("per branch"));
    rel.apply_update(status, label, GCL_String());
    ASSERT_EQ(0, status.code()) << messages(status);
    EXPECT_NE(std::string::npos, vd_out({"describe", "lbtype:REL1@vob1"}).find("  instances: one per branch\n"));
    rel.occurs(status, code);
    EXPECT_EQ(VOB_OCCURS_VER_PER_BRANCH, code);
    rel.master_kind(status, code);
    EXPECT_EQ(VOB_MASTER_SHARED, code);
    GCL_String comment;
    rel.creation_comment(status, comment);
    EXPECT_STREQ("per branch", comment.chars());

    // Only the master kind set: occurs is fetched and kept.
    VDL_LabelTypeUpdate master_only;
    master_only.set_master_kind(VOB_MASTER_UNSHARED);
    rel.apply_update(status, master_only, GCL_String());
    EXPECT_EQ(0, status.code()) << messages(status);
    rel.occurs(status, code);
    EXPECT_EQ(VOB_OCCURS_VER_PER_BRANCH, code);

    // The redefinition fails after the owner change succeeded.
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.lbtype_redefine", 1001, 1));
    VDL_LabelTypeUpdate both;
    both.set_owner(GCL_OSUser(GCL_String(vdstore::current_user().c_str())));
    both.set_occurs(VOB_OCCURS_VER_PER_VER);
    rel.apply_update(status, both, GCL_String());
    EXPECT_EQ(1001, status.code());
    EXPECT_EQ(1, tlvd_fault_fired("verdane.vob.lbtype_redefine"));

    EXPECT_NE(std::string::npos, printed(dev).find("Occurs: VOB_OCCURS_VER_PER_ELEM\n"));
    EXPECT_NE(std::string::npos, printed(rel).find("Master Kind: VOB_MASTER_UNSHARED\n"));
}

TEST_F(TypesTest, ElementTypesTheirManagerAndRedefinition) {
    vd({"mkeltype", "-nc", "src@vob1"});
    GCL_Status status;
    const VDL_ElementType src(status, sel("eltype:src@vob1"));
    ASSERT_EQ(0, status.code()) << messages(status);
    GCL_String manager;
    // Starts true so that the false has to come from the call. The overload below answers the same
    // question with a handle: src provides its own manager, so the provider equals src.
    bool inherited = true;
    src.type_manager(status, manager, inherited);
    EXPECT_EQ(0, status.code());
    EXPECT_STREQ("text_file", manager.chars());
    EXPECT_FALSE(inherited);
    VDL_ElementType provider;
    src.type_manager(status, manager, provider);
    EXPECT_TRUE(provider == src);
    bool ptime = true;
    src.ptime(status, ptime);
    EXPECT_FALSE(ptime);
    int merge = -1;
    src.merge_type(status, merge);
    EXPECT_EQ(0, merge);
    VDL_ElementType super;
    // With no supertype the query fails with 1002, so callers must expect that code from a
    // perfectly ordinary element type.
    src.supertype(status, super);
    EXPECT_EQ(1002, status.code());

    struct Case {
        const char* what;
        std::function<void(VDL_ElementTypeUpdate&)> set;
        int code;
    };
    const std::vector<Case> cases = {
        {"every field", [](VDL_ElementTypeUpdate& u) {
             u.set_type_manager(GCL_String("text_file"));
             u.set_supertype(0);
             u.set_ptime(false);
             u.set_merge_type(0);
             u.set_globalness(VOB_GLOBALNESS_AS_IS);
         }, 0},
        // An empty manager name goes as none, inheriting.
        {"empty manager", [](VDL_ElementTypeUpdate& u) { u.set_type_manager(GCL_String()); }, 0},
        // The fields not set are fetched; no supertype means none.
        {"merge type only", [](VDL_ElementTypeUpdate& u) { u.set_merge_type(0); }, 0},
        {"other manager", [](VDL_ElementTypeUpdate& u) { u.set_type_manager(GCL_String("binary")); },
         TBS_ST_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        VDL_ElementTypeUpdate update;
        c.set(update);
        src.apply_update(status, update, GCL_String());
        EXPECT_EQ(c.code, status.code()) << c.what << ": " << messages(status);
        // This also runs after the refused change to binary, where text_file shows that a failed
        // redefinition leaves the stored manager in place.
        src.type_manager(status, manager);
        EXPECT_STREQ("text_file", manager.chars()) << c.what;
    }
    // All four cases reach the call, the refused one included: the unsupported manager is turned
    // down by the redefinition itself, not by a check before it.
    EXPECT_EQ(4, calls("verdane.vob.eltype_redefine"));

    const std::string p = printed(src);
    EXPECT_NE(std::string::npos, p.find("Type Manager: text_file\n")) << p;
    // The missing supertype becomes a line in the output and does not stop print, as the PTime and
    // MergeType lines are still there.
    EXPECT_NE(std::string::npos, p.find("ERROR: Failed to get Super Type.\n")) << p;
    EXPECT_NE(std::string::npos, p.find("PTime: 0\n")) << p;
    EXPECT_NE(std::string::npos, p.find("MergeType: 0\n")) << p;
}

// A hyperlink type with more attribute types than one batch of the walk.
TEST_F(TypesTest, HyperlinkTypesReadAndKeepEveryAttributeType) {
    std::string list;
    // Ten is more than the 8 one batch holds, so the walk takes three calls: 8 types, then 2, then
    // one that finds the end.
    for (int i = 0; i < 10; ++i) {
        const std::string name = "a" + std::to_string(i);
        vd({"mkattype", "-nc", name + "@vob1"});
        list += (list.empty() ? "" : ",") + name;
    }
    vd({"mkhltype", "-attype", list, "-c", "ten", "Ten@vob1"});
    vd({"mkhltype", "-nc", "Bare@vob1"});
    GCL_Status status;
    const VDL_HyperlinkType ten(status, sel("hltype:Ten@vob1"));
    ASSERT_EQ(0, status.code()) << messages(status);
    ADT_TDynamicCollection<VDL_AttributeType, ADT_CUnmanaged> types(32);
    ten.rep()->attribute_types(status, types);
    ASSERT_EQ(0, status.code()) << messages(status);
    EXPECT_EQ(list, names(types));
    EXPECT_EQ(0, calls("verdane.vob.ob_cursor_close")) << "the walk ran to its end";

    EXPECT_EQ(3, calls("verdane.vob.type_next_attr_types(max=8)")) << "all of them, in batches of 8, to the end";

    // Redefinitions keep the whole list.
    VDL_HyperlinkTypeUpdate from_only;
    // The attribute types are not set here, so they have to be fetched and sent along whole.
    // Keeping just the first batch would lose a8 and a9.
    from_only.set_from_occurs(1);
    ten.apply_update(status, from_only, GCL_String());
    ASSERT_EQ(0, status.code()) << messages(status);
    const std::string described = vd_out({"describe", "hltype:Ten@vob1"});
    EXPECT_NE(std::string::npos, described.find("  attribute types: " + list + "\n")) << described;
    EXPECT_NE(std::string::npos, described.find("  from occurrences: 1\n")) << described;

    // Every field.
    const VDL_AttributeType a0(status, sel("attype:a0@vob1"));
    const VDL_AttributeType a9(status, sel("attype:a9@vob1"));
    ADT_TDynamicCollection<GCL_HandleBase, ADT_CUnmanaged> two(32);
    // a9 goes before a0, against the order they were made in, to show that the list's own order is
    // stored.
    two.Append(a9);
    two.Append(a0);
    VDL_HyperlinkTypeUpdate every;
    every.set_from_occurs(2);
    every.set_to_occurs(3);
    every.set_attribute_types(two);
    every.set_master_kind(VOB_MASTER_SHARED);
    every.set_globalness(VOB_GLOBALNESS_AS_IS);
    every.set_comment(GCL_String("two now"));
    ten.apply_update(status, every, GCL_String());
    ASSERT_EQ(0, status.code()) << messages(status);
    const std::string now = vd_out({"describe", "hltype:Ten@vob1"});
    EXPECT_NE(std::string::npos, now.find("  scope: shared\n  from occurrences: 2\n  to occurrences: 3\n"
                                          "  attribute types: a9,a0\n"))
        << now;
    int occurs = 0;
    ten.rep()->to_occurs(status, occurs);
    EXPECT_EQ(3, occurs);

    const std::string p = printed(ten);
    EXPECT_NE(std::string::npos, p.find("Comments: two now\n")) << p;
    EXPECT_NE(std::string::npos, p.find("\n Attribute Types: \n  a9\n  a0\n")) << p;
    // A type without attribute types takes the other path through print, which puts None on the
    // heading's line instead of listing names below it.
    const VDL_HyperlinkType bare(status, sel("hltype:Bare@vob1"));
    const std::string b = printed(bare);
    // One level deeper than the block's own lines, on the same line.
    EXPECT_NE(std::string::npos, b.find("\n Attribute Types:   None\n")) << b;
}

TEST_F(TypesTest, AFailedAttributeTypeWalkFailsTheFetchAndTheRedefinitionWritesNothing) {
    std::string list;
    for (int i = 0; i < 10; ++i) {
        vd({"mkattype", "-nc", "b" + std::to_string(i) + "@vob1"});
        list += (list.empty() ? "" : ",") + std::string("b") + std::to_string(i);
    }
    vd({"mkhltype", "-attype", list, "-nc", "Ten@vob1"});
    GCL_Status status;
    const VDL_HyperlinkType ten(status, sel("hltype:Ten@vob1"));
    ASSERT_EQ(0, status.code());
    // The fault covers two calls, one for each walk made through the library here. The direct read
    // fails on its first batch and leaves the collection empty; the update's own read of the list
    // then meets the second failure.
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.type_next_attr_types", 1001, 2));
    ADT_TDynamicCollection<VDL_AttributeType, ADT_CUnmanaged> types(32);
    ten.rep()->attribute_types(status, types);
    EXPECT_EQ(1001, status.code());
    EXPECT_EQ(0u, types.Length());

    // A redefinition that cannot read the list writes nothing.
    VDL_HyperlinkTypeUpdate from_only;
    from_only.set_from_occurs(1);
    ten.apply_update(status, from_only, GCL_String());
    EXPECT_EQ(1001, status.code());
    // The list is read before anything is written, and a failed read ends the update. Going on
    // with an empty list would strip all ten attribute types from Ten.
    EXPECT_EQ(0, calls("verdane.vob.hltype_redefine"));
    EXPECT_NE(std::string::npos, vd_out({"describe", "hltype:Ten@vob1"}).find("  attribute types: " + list + "\n"));
}

}  // namespace
}  // namespace libobj_test
