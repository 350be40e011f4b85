// The per-VOB type managers against VOBs made with `vd` and the
// configuration program's trigger types: each kind listed in the store's
// order beside `vd lstype`, obsolete types left out on request, types of
// each kind created as `vd describe` shows them and deleted, the selector
// check, and the service's failures through the fault plan.
#include "libobj_fixture.h"

#include "cmdsyn.h"
#include "config_trigger_lines.h"
#include "tbs.h"
#include "vdl_managers.h"
#include "vdl_update.h"
#include "vob.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace libobj_test {
namespace {

// One member of the family: how to reach it through the VOB's body and
// how `vd` names its kind.
struct Member {
    const char* word;  // the kind's word for `vd`
    const char* make;  // the `vd` command that makes one
    const char* next;  // the service's create call
    const char* drop;  // the service's delete call
    // Takes the VOB's body, the status, the list to fill and whether obsolete types are included.
    // Each manager has a class of its own, so the call is wrapped to let one loop drive the five
    // kinds.
    std::function<void(VDL_VobRep*, GCL_Status&, VDL_HandleCollection*, bool)> list;
};

// The order is part of the contract: tests pick entries by position, [1] for branch types and [4]
// for label types, and the delete test pairs [0] to [4] with its own calls. Inserting or sorting
// entries would silently test another kind.
const std::vector<Member>& members() {
    static const std::vector<Member> all = {
        {"attype", "mkattype", "verdane.vob.attype_create", "verdane.vob.attype_delete",
         [](VDL_VobRep* v, GCL_Status& s, VDL_HandleCollection* l, bool o) { v->attribute_manager()->list_types(s, l, o); }},
        {"brtype", "mkbrtype", "verdane.vob.brtype_create", "verdane.vob.brtype_delete",
         [](VDL_VobRep* v, GCL_Status& s, VDL_HandleCollection* l, bool o) { v->branch_manager()->list_types(s, l, o); }},
        {"eltype", "mkeltype", "verdane.vob.eltype_create", "verdane.vob.eltype_delete",
         [](VDL_VobRep* v, GCL_Status& s, VDL_HandleCollection* l, bool o) { v->element_manager()->list_types(s, l, o); }},
        {"hltype", "mkhltype", "verdane.vob.hltype_create", "verdane.vob.hltype_delete",
         [](VDL_VobRep* v, GCL_Status& s, VDL_HandleCollection* l, bool o) { v->hyperlink_manager()->list_types(s, l, o); }},
        {"lbtype", "mklbtype", "verdane.vob.lbtype_create", "verdane.vob.lbtype_delete",
         [](VDL_VobRep* v, GCL_Status& s, VDL_HandleCollection* l, bool o) { v->label_manager()->list_types(s, l, o); }},
    };
    return all;
}

// Opens vob1 through the library while types are made and read back through the vd program, so
// that each listing or create is compared with what a separate process sees in the same VOB.
class ManagersTest : public LibobjTest {
protected:
    void SetUp() override {
        LibobjTest::SetUp();
        vd({"mkbrtype", "-nc", "rel@vob1"});
        // The configuration program's trigger types are types of the VOB
        // that none of the five managers lists.
        for (const char* line : {kCheckout, kUncheckout, kCheckin}) ASSERT_EQ(0, cmdsyn_exec(line, nullptr)) << line;
        GCL_Status status;
        vob1_ = VDL_Vob(status, VDL_ObjectSelector(status, GCL_String("vob:vob1"), VDL_ObjSelKind(4)));
        ASSERT_EQ(0, status.code());
    }
    // Kind 0 leaves the kind to the text: "lbtype:X1@vob1" brings its own, while a bare "X2" is
    // accepted without one. The parse has a status of its own, so a failure is reported here and
    // does not mix with the status of the call under test.
    static VDL_ObjectSelector sel(const std::string& text) {
        GCL_Status status;
        VDL_ObjectSelector s(status, GCL_String(text.c_str()), VDL_ObjSelKind(0));
        EXPECT_EQ(0, status.code()) << text;
        return s;
    }
    // Unlike run() in the fixture this returns the output, and the expected exit code can be
    // chosen by the caller.
    static std::string vd_out(const std::vector<std::string>& args, int code = 0) {
        core::ProcessOptions options(tlvd::testing::build_dir() / "bin" / "vd", args);
        options.capture_output = true;
        core::ProcessResult r = core::run_process(options);
        EXPECT_EQ(code, r.exit_code) << r.output;
        return r.output;
    }
    // `vd lstype -short` of the kind, one name per line.
    static std::vector<std::string> lstype(const char* word) {
        std::vector<std::string> out;
        std::istringstream in(vd_out({"lstype", "-short", "-kind", word, "-invob", "vob1"}));
        // Blank lines are dropped, so a kind without types gives an empty vector that compares
        // equal to an empty listing.
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.push_back(line);
        return out;
    }
    static std::vector<std::string> names(const VDL_HandleCollection& list) {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < list.Length(); ++i) {
            const auto* body = dynamic_cast<const VDL_NamedObjRep*>(list[i].body());
            EXPECT_NE(nullptr, body);
            // An item with another body is reported and skipped, so one wrong entry shows as a
            // failed expectation and not as a crash on a null pointer.
            if (!body) continue;
            GCL_Status status;
            GCL_String n;
            body->name(status, n);
            EXPECT_EQ(0, status.code());
            out.push_back(n.chars());
        }
        return out;
    }
    // Returns the names even when a failing code is expected, which lets tests look at what a
    // broken-off listing had already appended. The call goes through the body of vob1_, so SetUp
    // must have succeeded.
    std::vector<std::string> listed(const Member& m, bool include_obsolete, int code = 0) {
        GCL_Status status;
        ADT_TDynamicCollection<GCL_HandleBase, ADT_CUnmanaged> list(32);
        m.list(vob1_.rep(), status, &list, include_obsolete);
        EXPECT_EQ(code, status.code()) << m.word << ": " << messages(status);
        return names(list);
    }
    static std::string describe(const std::string& selector) { return vd_out({"describe", selector}); }

    VDL_Vob vob1_;
};

TEST_F(ManagersTest, EachKindListsTheStoresTypesInOrderAsLstypeShowsThem) {
    for (const Member& m : members()) {
        vd({m.make, "-nc", std::string("first_") + m.word + "@vob1"});
        vd({m.make, "-nc", std::string("second_") + m.word + "@vob1"});
    }
    // The listing starts only after types of each kind have been made, so a manager that let
    // another kind through would be caught by the comparison.
    for (const Member& m : members()) {
        const std::vector<std::string> got = listed(m, true);
        // The vectors are compared as they are, without sorting, so the order has to match as well
        // as the names.
        EXPECT_EQ(lstype(m.word), got) << m.word;
        // A lower bound is used because a kind can have types from before this test, such as the
        // branch type rel made in SetUp.
        EXPECT_GE(got.size(), 2u) << m.word;
        for (const char* trigger : {"tl_co_trigger", "tl_unco_trigger", "tl_ci_trigger"})
            EXPECT_EQ(std::find(got.begin(), got.end(), trigger), got.end()) << m.word;
    }
    // Each listed item is a handle of the kind's class over vob1.
    GCL_Status status;
    ADT_TDynamicCollection<GCL_HandleBase, ADT_CUnmanaged> list(32);
    vob1_.rep()->label_manager()->list_types(status, &list, true);
    // Label types have no such earlier entries, so exactly the first_ and second_ types are
    // expected here.
    ASSERT_EQ(2u, list.Length());
    EXPECT_NE(nullptr, dynamic_cast<VDL_LabelTypeRep*>(list[0].body()));
    EXPECT_EQ(vob1_, static_cast<VDL_VobObjectRep*>(list[0].body())->vob());
}

TEST_F(ManagersTest, AManagerOverTheNullVobAnswersTheServicesCode) {
    const VDL_LabelManager manager;
    EXPECT_TRUE(manager.vob().is_null());
    GCL_Status status;
    VDL_HandleList list(32);
    // An item put in beforehand shows that the listing clears the list at its start, even though
    // it then fails.
    list.Append(GCL_HandleBase());
    manager.list_types(status, &list, true);
    EXPECT_NE(0, status.code());
    EXPECT_EQ(0u, list.Length());
    // The null VOB is not caught by the manager: the service is asked once, and the code in the
    // status is its answer.
    EXPECT_EQ(1, calls("verdane.vob.ob_next_objs"));
}

TEST_F(ManagersTest, ListingsFetchInBatchesOf32AndEndOnTheCallThatClosesTheWalk) {
    struct Case {
        int types;
        // With 0 types the closing call is the only one. 32 types take one full batch and the
        // closing call, 2 in all; 40 take 32, then 8, then the closing call, 3 in all.
        long calls;  // ob_next_objs: full batches, the rest, the closing call
    };
    int made = 0;
    for (const Case c : {Case{0, 1}, Case{32, 2}, Case{40, 3}}) {
        // made carries over between the cases, so the VOB grows from 0 to 32 and then by 8 more to
        // 40. The cases therefore have to stay in ascending order.
        for (; made < c.types; ++made) vd({"mklbtype", "-nc", "L" + std::to_string(made) + "@vob1"});
        ASSERT_EQ(0, tlvd_fault_reset());
        const std::vector<std::string> got = listed(members()[4], true);
        EXPECT_EQ(static_cast<size_t>(c.types), got.size());
        EXPECT_EQ(lstype("lbtype"), got);
        // The vd run just above is a process of its own, so its calls do not appear in this count.
        EXPECT_EQ(c.calls, calls("verdane.vob.ob_next_objs")) << c.types;
        // The service ends the walk itself on the closing call, which leaves the cursor nothing to
        // close.
        EXPECT_EQ(0, calls("verdane.vob.ob_cursor_close")) << c.types;
    }
}

TEST_F(ManagersTest, ObsoleteTypesAreLeftOutOnlyWhenAskedOneQueryPerType) {
    for (const Member& m : members()) {
        // The middle one of three is made obsolete, so a listing that stopped at it would lose c_
        // as well and fail.
        for (const char* n : {"a_", "b_", "c_"}) vd({m.make, "-nc", std::string(n) + m.word + "@vob1"});
        vd({"lock", "-obsolete", "-nc", std::string(m.word) + ":b_" + m.word + "@vob1"});
    }
    for (const Member& m : members()) {
        std::vector<std::string> all = lstype(m.word);
        ASSERT_EQ(0, tlvd_fault_reset());
        EXPECT_EQ(all, listed(m, true)) << m.word;
        EXPECT_EQ(0, calls("verdane.vob.obj_get_obsolete")) << m.word;
        std::vector<std::string> kept = all;
        // vd lstype shows obsolete types too, so the name is there to be taken out, and the rest
        // keeps its order.
        kept.erase(std::find(kept.begin(), kept.end(), std::string("b_") + m.word));
        EXPECT_EQ(kept, listed(m, false)) << m.word;
        // With obsolete types left out, there is one query for each type listed by vd, the
        // obsolete one and those from before the test included. The full listing above makes none.
        EXPECT_EQ(static_cast<long>(all.size()), calls("verdane.vob.obj_get_obsolete")) << m.word;
    }
}

TEST_F(ManagersTest, AFailingListingKeepsWhatItAppendedAndClosesAnOpenWalk) {
    vd({"mklbtype", "-nc", "REL1@vob1"});
    vd({"mklbtype", "-nc", "REL2@vob1"});
    const Member& labels = members()[4];
    // The close count tells where a listing broke off: 0 if the walk never opened, 1 if a batch
    // had been fetched and the open cursor was closed on the way out.
    struct Case {
        const char* fault;
        bool include_obsolete;
        std::vector<std::string> kept;
        long closes;
    };
    const std::vector<Case> cases = {
        // The first call fails: no walk is open.
        {"verdane.vob.ob_next_objs", true, {}, 0},
        // The first type cannot be made.
        {"verdane.vob.obj_get_mtype", true, {}, 1},
        // The obsolete query fails: the type is kept and the listing ends.
        {"verdane.vob.obj_get_obsolete", false, {"REL1"}, 1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(0, tlvd_fault_reset());
        // The fault fires a single time, so the listing has to stop at the first failure by
        // itself; if it went on, REL2 would turn up among the names.
        ASSERT_EQ(0, tlvd_fault_set(c.fault, TBS_ST_IO, 1));
        EXPECT_EQ(c.kept, listed(labels, c.include_obsolete, TBS_ST_IO)) << c.fault;
        EXPECT_EQ(1, tlvd_fault_fired(c.fault)) << c.fault;
        EXPECT_EQ(c.closes, calls("verdane.vob.ob_cursor_close")) << c.fault;
    }
    // Nothing stays open: the next listing starts afresh.
    EXPECT_EQ(lstype("lbtype"), listed(labels, true));
}

TEST_F(ManagersTest, EachKindIsCreatedAsVdDescribeShowsIt) {
    GCL_Status status;
    VDL_AttributeType severity;
    VDL_StringList values(32);
    values.Append(GCL_String("1"));
    values.Append(GCL_String("5"));
    // Default 5, lower bound 1 with its inclusive flag true, upper bound 9 with the flag false. vd
    // shows these as ">= 1" and "< 9", which tells the two flags apart.
    const VDL_AttributeTypeInfo info(VDL_AttributeTypeInfo::KIND_INTEGER, "5", "1", true, "9", false, values);
    vob1_.rep()->attribute_manager()->create_type(status, sel("attype:Severity@vob1"), VOB_OCCURS_NULL,
                                                  VOB_GLOBALNESS_NONE, VOB_MASTER_NULL, info,
                                                  GCL_String("how bad"), severity);
    ASSERT_EQ(0, status.code()) << messages(status);
    VDL_AttributeType owner;
    // The bare name gives neither kind nor VOB, so the manager supplies both and the type is found
    // later as attype:Owner@vob1. The null default and bounds and the empty value list leave only
    // the value type.
    vob1_.rep()->attribute_manager()->create_type(
        status, sel("Owner"), VOB_OCCURS_NULL, VOB_GLOBALNESS_NONE, VOB_MASTER_NULL,
        VDL_AttributeTypeInfo(VDL_AttributeTypeInfo::KIND_STRING, nullptr, nullptr, false, nullptr, false,
                              VDL_StringList(32)),
        GCL_String(""), owner);
    ASSERT_EQ(0, status.code()) << messages(status);

    VDL_BranchType branch;
    vob1_.rep()->branch_manager()->create_type(status, sel("brtype:dev@vob1"), VOB_OCCURS_VER_PER_ELEM,
                                               VOB_GLOBALNESS_NONE, GCL_String("development"), branch);
    ASSERT_EQ(0, status.code()) << messages(status);
    VDL_ElementType element;
    vob1_.rep()->element_manager()->create_type(status, sel("eltype:source@vob1"), GCL_String(""), 0,
                                                VOB_GLOBALNESS_NONE, false, GCL_String("sources"), element);
    ASSERT_EQ(0, status.code()) << messages(status);
    VDL_LabelType label;
    // This occurrence constant is what vd describes as "instances: one per branch".
    vob1_.rep()->label_manager()->create_type(status, sel("lbtype:BL1@vob1"), VOB_OCCURS_VER_PER_BRANCH,
                                              VOB_GLOBALNESS_NONE, VOB_MASTER_NULL, GCL_String("baseline"), label);
    ASSERT_EQ(0, status.code()) << messages(status);
    // The list holds the handles filled by the two attribute creates above, so those have to come
    // first. vd shows the pair as "Owner,Severity".
    ADT_TDynamicCollection<GCL_HandleBase, ADT_CUnmanaged> attypes(32);
    attypes.Append(owner);
    attypes.Append(severity);
    VDL_HyperlinkType request;
    // The 1 appears in the description as "from occurrences: 1", and the shared mastership as
    // "scope: shared"; the Plain type below, made with the null value, reads "scope: this VOB
    // only".
    vob1_.rep()->hyperlink_manager()->create_type(status, sel("hltype:Request@vob1"), 1, 0, VOB_GLOBALNESS_NONE,
                                                  VOB_MASTER_SHARED, attypes, GCL_String("requests"), request);
    ASSERT_EQ(0, status.code()) << messages(status);
    VDL_HyperlinkType plain;
    vob1_.rep()->hyperlink_manager()->create_type(status, sel("hltype:Plain@vob1"), 0, 0, VOB_GLOBALNESS_NONE,
                                                  VOB_MASTER_NULL, VDL_HandleList(32), GCL_String(""), plain);
    ASSERT_EQ(0, status.code()) << messages(status);

    struct Case {
        // Held by reference, so the type handles declared above must outlive the table; a
        // temporary put in here would be left dangling.
        const VDL_TypeObj& type;
        const char* selector;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {severity, "attype:Severity@vob1",
         {"attribute type \"Severity@vob1\"", "  \"how bad\"", "  value type: integer", "  default value: 5",
          "  lower bound: >= 1", "  upper bound: < 9", "  allowed values: 1,5"}},
        {owner, "attype:Owner@vob1", {"attribute type \"Owner@vob1\"", "  value type: string"}},
        {branch, "brtype:dev@vob1", {"branch type \"dev@vob1\"", "  \"development\""}},
        {element, "eltype:source@vob1", {"element type \"source@vob1\"", "  \"sources\""}},
        {label, "lbtype:BL1@vob1", {"label type \"BL1@vob1\"", "  \"baseline\"", "  instances: one per branch"}},
        {request, "hltype:Request@vob1",
         {"hyperlink type \"Request@vob1\"", "  \"requests\"", "  scope: shared", "  from occurrences: 1",
          "  attribute types: Owner,Severity"}},
        // No listed objects: no attribute types.
        {plain, "hltype:Plain@vob1", {"hyperlink type \"Plain@vob1\"", "  scope: this VOB only"}},
    };
    for (const Case& c : cases) {
        const std::string shown = describe(c.selector);
        // The newline is part of the search, so a line must end where expected: "default value: 5"
        // would not be satisfied by "default value: 50".
        for (const std::string& line : c.lines) EXPECT_NE(shown.find(line + "\n"), std::string::npos) << line << "\n" << shown;
        // The out handle names the new type in the manager's VOB.
        EXPECT_EQ(vob1_, c.type.vob()) << c.selector;
        GCL_String name;
        c.type.name(status, name);
        // name() gives the bare name, so the kind is cut off the selector and the tag added to the
        // name: "attype:Severity@vob1" becomes "Severity@vob1", and "Severity" becomes the same.
        EXPECT_EQ(std::string(c.selector).substr(std::string(c.selector).find(':') + 1),
                  std::string(name.chars()) + "@vob1");
        // The handle's own selector is complete with kind and tag, also for Owner, which was
        // created from a bare name.
        EXPECT_EQ(std::string(c.selector), std::string(c.type.selector().text().chars()));
    }
    // The table can only ask for lines that are present, so the absence of attribute types needs
    // this check of its own.
    EXPECT_EQ(std::string::npos, describe("hltype:Plain@vob1").find("attribute types"));
}

TEST_F(ManagersTest, ACreateTakesAnUnsetOrItsOwnSelectorKindAndRefusesAnother) {
    struct Case {
        const char* selector;
        int code;
    };
    // A matching kind and an unset one pass. A type of another kind and the selector of a VOB are
    // both turned down with 1072.
    const std::vector<Case> cases = {{"lbtype:X1@vob1", 0}, {"X2", 0}, {"brtype:X3@vob1", 1072}, {"vob:vob1", 1072}};
    for (const Case& c : cases) {
        ASSERT_EQ(0, tlvd_fault_reset());
        GCL_Status status;
        VDL_LabelType out;
        vob1_.rep()->label_manager()->create_type(status, sel(c.selector), VOB_OCCURS_NULL, VOB_GLOBALNESS_NONE,
                                                  VOB_MASTER_NULL, GCL_String(""), out);
        EXPECT_EQ(c.code, status.code()) << c.selector;
        // The refusal comes before the service is reached, so a wrong kind costs no create call
        // and leaves nothing behind in the VOB.
        EXPECT_EQ(c.code == 0 ? 1 : 0, calls("verdane.vob.lbtype_create")) << c.selector;
        EXPECT_EQ(c.code != 0, out.is_null()) << c.selector;
        if (c.code != 0)
            EXPECT_EQ("Object selector has invalid type: \"" + std::string(c.selector) + "\".\n", messages(status));
    }
    // X2 ended up in vob1 although its selector named no VOB, and X3 was not made as a label type.
    EXPECT_EQ((std::vector<std::string>{"X1", "X2"}), lstype("lbtype"));
    // Every member makes the same check.
    GCL_Status status;
    VDL_BranchType branch;
    vob1_.rep()->branch_manager()->create_type(status, sel("lbtype:B@vob1"), VOB_OCCURS_NULL, VOB_GLOBALNESS_NONE,
                                               GCL_String(""), branch);
    EXPECT_EQ(1072, status.code());
    VDL_ElementType element;
    vob1_.rep()->element_manager()->create_type(status, sel("brtype:E@vob1"), GCL_String(""), 0, VOB_GLOBALNESS_NONE,
                                                false, GCL_String(""), element);
    EXPECT_EQ(1072, status.code());
    VDL_HyperlinkType link;
    vob1_.rep()->hyperlink_manager()->create_type(status, sel("eltype:H@vob1"), 0, 0, VOB_GLOBALNESS_NONE,
                                                  VOB_MASTER_NULL, VDL_HandleList(32), GCL_String(""), link);
    EXPECT_EQ(1072, status.code());
    VDL_AttributeType attr;
    vob1_.rep()->attribute_manager()->create_type(status, sel("hltype:A@vob1"), VOB_OCCURS_NULL,
                                                  VOB_GLOBALNESS_NONE, VOB_MASTER_NULL, VDL_AttributeTypeInfo(),
                                                  GCL_String(""), attr);
    EXPECT_EQ(1072, status.code());
    // The counters were last reset at the start of the loop's final round, so these zeros cover
    // the four refused creates just above.
    for (const char* call : {"verdane.vob.brtype_create", "verdane.vob.eltype_create", "verdane.vob.hltype_create",
                             "verdane.vob.attype_create"})
        EXPECT_EQ(0, calls(call)) << call;
}

TEST_F(ManagersTest, ATypeCreateProceedsOverAnEarlierFailure) {
    GCL_Status status;
    // The code left over from an earlier call must not stop a type create: it runs and replaces
    // the code with its own result. The hyperlink creates keep the opposite rule and do nothing
    // over a failure, so the two must not be unified.
    status.set_code(TBS_ST_IO);
    VDL_BranchType out;
    vob1_.rep()->branch_manager()->create_type(status, sel("brtype:dev@vob1"), VOB_OCCURS_VER_PER_ELEM,
                                               VOB_GLOBALNESS_NONE, GCL_String(""), out);
    EXPECT_EQ(0, status.code());
    EXPECT_FALSE(out.is_null());
    const std::vector<std::string> now = lstype("brtype");
    // The VOB already has the branch type rel, so the new name is searched for instead of
    // comparing a whole expected list.
    EXPECT_NE(std::find(now.begin(), now.end(), "dev"), now.end());
    EXPECT_EQ(now, listed(members()[1], true));
}

TEST_F(ManagersTest, AFailingCreateLeavesTheOutHandleAndTheAttributeRecordIsFreedEitherWay) {
    const VDL_AttributeTypeInfo info(VDL_AttributeTypeInfo::KIND_INTEGER, "3", nullptr, false, nullptr, false,
                                     VDL_StringList(32));
    // The failing round comes first, so no type is left behind and the same name can be created in
    // the second round. That type is then used further down as the name already taken.
    for (const int fault : {static_cast<int>(TBS_ST_IO), 0}) {
        ASSERT_EQ(0, tlvd_fault_reset());
        if (fault) ASSERT_EQ(0, tlvd_fault_set("verdane.vob.attype_create", fault, 1));
        GCL_Status status;
        VDL_AttributeType out;
        vob1_.rep()->attribute_manager()->create_type(status, sel("attype:Size@vob1"), VOB_OCCURS_NULL,
                                                      VOB_GLOBALNESS_NONE, VOB_MASTER_NULL, info, GCL_String(""), out);
        // The loop value serves both as the injected code and as the expected one: the I/O code in
        // the first round, 0 in the second.
        EXPECT_EQ(fault, status.code());
        EXPECT_EQ(fault != 0, out.is_null());
        if (fault) EXPECT_EQ(1, tlvd_fault_fired("verdane.vob.attype_create"));
        // The service's attribute record is freed exactly once in both rounds. A missed free would
        // count 0 and a double one 2.
        EXPECT_EQ(1, calls("verdane.vob.attype_free_vinfo")) << fault;
    }
    // A description the service cannot convert ends before the create.
    ASSERT_EQ(0, tlvd_fault_reset());
    GCL_Status status;
    VDL_AttributeType out;
    // The default "many" cannot be read as an integer, so the conversion of the description fails
    // and no create call is made.
    vob1_.rep()->attribute_manager()->create_type(
        status, sel("attype:Bad@vob1"), VOB_OCCURS_NULL, VOB_GLOBALNESS_NONE, VOB_MASTER_NULL,
        VDL_AttributeTypeInfo(VDL_AttributeTypeInfo::KIND_INTEGER, "many", nullptr, false, nullptr, false,
                              VDL_StringList(32)),
        GCL_String(""), out);
    EXPECT_EQ(TBS_ST_INVALID, status.code());
    EXPECT_EQ(0, calls("verdane.vob.attype_create"));
    EXPECT_TRUE(out.is_null());
    // A name taken already: the service's code; the out handle keeps what
    // it held.
    const VDL_AttributeType size(status, sel("attype:Size@vob1"));
    ASSERT_EQ(0, status.code());
    // The out handle is filled before the call, since a null handle could not show whether a
    // failing create leaves the old content alone.
    out = size;
    vob1_.rep()->attribute_manager()->create_type(status, sel("attype:Size@vob1"), VOB_OCCURS_NULL,
                                                  VOB_GLOBALNESS_NONE, VOB_MASTER_NULL, info, GCL_String(""), out);
    EXPECT_EQ(TBS_ST_EXISTS, status.code());
    EXPECT_EQ(size.dbid(), out.dbid());
}

TEST_F(ManagersTest, EachKindIsDeletedWithItsFlagPassedThrough) {
    vd({"mkattype", "-nc", "Gone@vob1"});
    vd({"mkbrtype", "-nc", "gone@vob1"});
    vd({"mkeltype", "-nc", "gone@vob1"});
    vd({"mkhltype", "-nc", "Gone@vob1"});
    vd({"mklbtype", "-nc", "GONE@vob1"});
    struct Case {
        const Member& member;
        // The handle is looked up by selector inside the call, each time it runs, into the same
        // status that the delete then uses.
        std::function<void(GCL_Status&)> remove;
        const char* name;
    };
    VDL_VobRep* v = vob1_.rep();
    const std::vector<Case> cases = {
        {members()[0], [&](GCL_Status& s) { v->attribute_manager()->delete_type(s, VDL_AttributeType(s, sel("attype:Gone@vob1")), false, GCL_String("")); }, "Gone"},
        {members()[1], [&](GCL_Status& s) { v->branch_manager()->delete_type(s, VDL_BranchType(s, sel("brtype:gone@vob1")), false, GCL_String("")); }, "gone"},
        {members()[2], [&](GCL_Status& s) { v->element_manager()->delete_type(s, VDL_ElementType(s, sel("eltype:gone@vob1")), false, GCL_String("")); }, "gone"},
        {members()[3], [&](GCL_Status& s) { v->hyperlink_manager()->delete_type(s, VDL_HyperlinkType(s, sel("hltype:Gone@vob1")), false, GCL_String("")); }, "Gone"},
        {members()[4], [&](GCL_Status& s) { v->label_manager()->delete_type(s, VDL_LabelType(s, sel("lbtype:GONE@vob1")), false, GCL_String("")); }, "GONE"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> before = lstype(c.member.word);
        // Checked with an assertion because the erase further down relies on finding the name.
        ASSERT_NE(std::find(before.begin(), before.end(), c.name), before.end()) << c.member.word;
        // A failing call leaves the type.
        ASSERT_EQ(0, tlvd_fault_reset());
        ASSERT_EQ(0, tlvd_fault_set(c.member.drop, TBS_ST_IO, 1));
        GCL_Status status;
        c.remove(status);
        EXPECT_EQ(TBS_ST_IO, status.code()) << c.member.word;
        EXPECT_EQ(1, tlvd_fault_fired(c.member.drop)) << c.member.word;
        EXPECT_EQ(before, lstype(c.member.word));
        // The status still holds the I/O code from the first attempt. The second attempt runs all
        // the same and ends with 0, so neither the lookup nor the delete stops over an earlier
        // failure.
        c.remove(status);
        EXPECT_EQ(0, status.code()) << c.member.word << ": " << messages(status);
        std::vector<std::string> after = before;
        after.erase(std::find(after.begin(), after.end(), c.name));
        EXPECT_EQ(after, lstype(c.member.word));
        // The library's own listing must agree as well, which shows that the manager does not go
        // on answering with the deleted type.
        EXPECT_EQ(after, listed(c.member, true));
    }
    // A label type in use goes only with its labels.
    vd({"mklbtype", "-nc", "USED@vob1"});
    vd({"mkelem", "-nc", path("f.c")});
    // One label of the type on a version is enough to make it count as in use.
    vd({"mklabel", "-nc", "USED", path("f.c")});
    GCL_Status status;
    const VDL_LabelType used(status, sel("lbtype:USED@vob1"));
    ASSERT_EQ(0, status.code());
    // With the flag false the service answers that the type is not empty. With true, as below, the
    // type goes together with its labels.
    v->label_manager()->delete_type(status, used, false, GCL_String(""));
    EXPECT_EQ(TBS_ST_NOT_EMPTY, status.code());
    v->label_manager()->delete_type(status, used, true, GCL_String("with its labels"));
    EXPECT_EQ(0, status.code()) << messages(status);
    // The element's description no longer mentions the name, so the label went along with its
    // type.
    EXPECT_EQ(std::string::npos, vd_out({"describe", path("f.c")}).find("USED"));
}

// vob1 with a.c and b.c, vob2 with c.c, each at /main/0, and the hyperlink
// types CrmRequest and Ref in vob1.
class HyperlinkManagerTest : public ManagersTest {
protected:
    void SetUp() override {
        ManagersTest::SetUp();
        // A failed assertion in the base SetUp returns only from that function. Without this check
        // the set-up would carry on with a VOB handle that may be null.
        if (HasFatalFailure()) return;
        for (const char* f : {"a.c", "b.c"}) {
            std::ofstream(path(f)) << f << "\n";
            vd({"mkelem", "-nc", path(f)});
        }
        vd({"mkvob", "-tag", "vob2", "-nc"});
        // The path is put together by hand because path() is used here for files of vob1.
        c_path_ = (view_root_ / "vob2" / "c.c").string();
        std::ofstream(c_path_) << "c\n";
        vd({"mkelem", "-nc", c_path_});
        vd({"mkhltype", "-nc", "CrmRequest@vob1"});
        vd({"mkhltype", "-nc", "Ref@vob1"});
        GCL_Status status;
        vob2_ = VDL_Vob(status, VDL_ObjectSelector(status, GCL_String("vob:vob2"), VDL_ObjSelKind(4)));
        ASSERT_EQ(0, status.code());
        a_ = version(vob1_, *vob_, "a.c");
        b_ = version(vob1_, *vob_, "b.c");
        c_ = version(vob2_, *vdstore::Vob::open_tag("vob2"), "c.c");
        crm_ = VDL_HyperlinkType(status, sel("hltype:CrmRequest@vob1"));
        ref_ = VDL_HyperlinkType(status, sel("hltype:Ref@vob1"));
        ASSERT_EQ(0, status.code());
        // Set-up has made service calls of its own, so the counters are cleared last and the tests
        // start counting from 0.
        ASSERT_EQ(0, tlvd_fault_reset());
    }
    // Looks the element up in the store, takes its version at /main/0 and makes a library handle
    // from the dbid found. Both lookups are dereferenced at once, so the element must already
    // exist, and vob and store must stand for the same VOB.
    static VDL_VobObject version(const VDL_Vob& vob, vdstore::Vob& store, const char* element) {
        GCL_Status status;
        const VDL_VobObject v(status, vob, store.version_by_path(store.element_by_path(element)->dbid, "/main/0")->dbid);
        EXPECT_EQ(0, status.code());
        return v;
    }
    const VDL_HyperlinkManager& manager() const { return *vob1_.rep()->hyperlink_manager(); }
    // A hyperlink of the type from `from` to `to` (null: single-ended).
    VDL_Hyperlink link(const VDL_HyperlinkType& type, const VDL_VobObject& from, const VDL_VobObject& to,
                       const char* from_text = "", const char* to_text = "") {
        // Uses the second create form, in which the from end comes first. The null object after
        // the to end is passed in each case.
        GCL_Status status;
        VDL_Hyperlink out;
        manager().create_hyperlink(status, type, from, GCL_String(from_text), GCL_String(to_text), to, VDL_VobObject(),
                                   GCL_String(""), 0, 0, GCL_String(""), GCL_String(""), out);
        EXPECT_EQ(0, status.code()) << messages(status);
        return out;
    }
    static std::string id(const VDL_Hyperlink& h) {
        GCL_Status status;
        GCL_String out;
        h.id_string(status, out);
        EXPECT_EQ(0, status.code()) << messages(status);
        return out.chars();
    }
    static std::string text(const VDL_Hyperlink& h, bool from) {
        GCL_Status status;
        GCL_String out;
        from ? h.from_text(status, out) : h.to_text(status, out);
        EXPECT_EQ(0, status.code());
        return out.chars();
    }
    // A hyperlink's name as `vd describe` writes it: the VOB tag without
    // its leading backslash.
    static std::string shown(const VDL_Hyperlink& h) {
        // The last "@\" is the one before the tag; an earlier "@" stands before the number.
        // Erasing one character after that position drops the backslash and keeps the "@", so
        // CrmRequest@12@\vob1 becomes CrmRequest@12@vob1.
        std::string name = id(h);
        const size_t at = name.rfind("@\\");
        if (at != std::string::npos) name.erase(at + 1, 1);
        return name;
    }
    // The ids of the listed composites' hyperlinks, in list order.
    static std::vector<std::string> ids(const VDL_HandleCollection& list) {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < list.Length(); ++i) {
            // Listings yield composites and not plain hyperlink bodies, so a cast to the hyperlink
            // class would be the wrong test here.
            auto* body = dynamic_cast<VDL_HyperlinkCompositeRep*>(list[i].body());
            EXPECT_NE(nullptr, body);
            if (!body) continue;
            GCL_Status status;
            GCL_String text;
            body->id_string(status, text);
            EXPECT_EQ(0, status.code()) << messages(status);
            out.push_back(text.chars());
        }
        return out;
    }
    // Direction 1 lists the hyperlinks that start at the object, 2 those that end at it, and 0
    // both. An empty type handle lets hyperlinks of any type through.
    std::vector<std::string> of(const VDL_VobObject& object, const VDL_HyperlinkType& type, int direction,
                                int code = 0) {
        GCL_Status status;
        VDL_HandleList list(32);
        manager().hyperlinks_of(status, &list, object, type, direction);
        EXPECT_EQ(code, status.code()) << messages(status);
        return ids(list);
    }

    std::string c_path_;
    VDL_Vob vob2_;
    VDL_VobObject a_, b_, c_;
    VDL_HyperlinkType crm_, ref_;
};

TEST_F(HyperlinkManagerTest, BothCreateFormsMakeHyperlinksAsVdDescribeShowsThem) {
    // The second form: from a.c to c.c in vob2, and single-ended from a.c.
    const VDL_Hyperlink across = link(crm_, a_, c_, "DEF0001", "far");
    const VDL_Hyperlink single = link(crm_, a_, VDL_VobObject(), "DEF0002");
    // The first form names the to end before the from end.
    GCL_Status status;
    VDL_Hyperlink first;
    // The from text is followed by the to object, and the from object by the to text. Texts and
    // objects have the same types at both ends, so swapping the ends compiles and simply turns the
    // arrow round.
    manager().create_hyperlink(status, ref_, GCL_String("from b"), a_, GCL_String(""), b_, GCL_String("to a"), 0, 0,
                               GCL_String("a reference"), GCL_String(""), first);
    ASSERT_EQ(0, status.code()) << messages(status);
    for (const VDL_Hyperlink* h : std::vector<const VDL_Hyperlink*>{&across, &single, &first}) {
        EXPECT_FALSE(h->is_null());
        // The hyperlink belongs to the manager's VOB, also for the one whose to end lies in vob2.
        EXPECT_EQ(vob1_, h->vob());
    }
    EXPECT_EQ("DEF0001", text(across, true));
    EXPECT_EQ("far", text(across, false));
    EXPECT_EQ("from b", text(first, true));
    EXPECT_EQ("to a", text(first, false));
    VDL_VobObject end;
    first.from_object(status, end);
    EXPECT_EQ(b_.dbid(), end.dbid());
    first.to_object(status, end);
    EXPECT_EQ(a_.dbid(), end.dbid());
    // end still holds a.c from the call before, so the null result shows that the call clears the
    // handle for a single-ended hyperlink.
    single.to_object(status, end);
    EXPECT_TRUE(end.is_null());

    const std::string a = describe(path("a.c"));
    // The far end lies in another VOB and is described by its object id, so the expected text is
    // built from the oid of c.c.
    EXPECT_NE(a.find("    " + shown(across) + " -> object " + c_.oid().to_string().chars()), std::string::npos) << a;
    EXPECT_NE(a.find("    " + shown(single) + " -> (none)  from-text \"DEF0002\"  to-text \"\"\n"), std::string::npos) << a;
    // The same hyperlink is shown with the arrow pointing in at a.c, its to end, and pointing out
    // at b.c, its from end.
    EXPECT_NE(a.find("    " + shown(first) + " <- "), std::string::npos) << a;
    const std::string b = describe(path("b.c"));
    EXPECT_NE(b.find("    " + shown(first) + " -> "), std::string::npos) << b;
    EXPECT_NE(b.find("from-text \"from b\"  to-text \"to a\"\n"), std::string::npos) << b;
    // The arrow in vob2.
    EXPECT_NE(describe(c_path_).find("    " + shown(across) + " <- object " + std::string(a_.oid().to_string().chars())),
              std::string::npos);
}

TEST_F(HyperlinkManagerTest, HyperlinkCreatesDoNothingOverAnEarlierFailure) {
    struct Case {
        // Both ordinary create forms go through the one service call; the well-known form has
        // another. The name selects which counter has to stay at 0.
        const char* call;
        std::function<void(GCL_Status&, VDL_Hyperlink&)> create;
    };
    const std::vector<Case> cases = {
        {"verdane.vob.hlink_create",
         [&](GCL_Status& s, VDL_Hyperlink& out) {
             manager().create_hyperlink(s, crm_, GCL_String(""), b_, GCL_String(""), a_, GCL_String(""), 0, 0,
                                        GCL_String(""), GCL_String(""), out);
         }},
        {"verdane.vob.hlink_create",
         [&](GCL_Status& s, VDL_Hyperlink& out) {
             manager().create_hyperlink(s, crm_, a_, GCL_String(""), GCL_String(""), b_, VDL_VobObject(),
                                        GCL_String(""), 0, 0, GCL_String(""), GCL_String(""), out);
         }},
        {"verdane.vob.hlink_create_wk",
         [&](GCL_Status& s, VDL_Hyperlink& out) {
             manager().create_wk_hyperlink(s, a_, b_, VOB_WK_HLTYPE_MERGE, GCL_String(""), GCL_String(""), out);
         }},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(0, tlvd_fault_reset());
        GCL_Status status;
        // The earlier failure is set by hand, so the unchanged code together with a count of 0
        // proves that the create returned before reaching the service.
        status.set_code(TBS_ST_IO);
        VDL_Hyperlink out;
        c.create(status, out);
        EXPECT_EQ(TBS_ST_IO, status.code()) << c.call;
        EXPECT_EQ(0, calls(c.call)) << c.call;
        EXPECT_TRUE(out.is_null());
        // With a clear status the same call makes the hyperlink.
        status.clear();
        c.create(status, out);
        EXPECT_EQ(0, status.code()) << c.call << ": " << messages(status);
        EXPECT_EQ(1, calls(c.call)) << c.call;
        EXPECT_FALSE(out.is_null());
    }
    // A failing call leaves the out handle.
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.hlink_create", TBS_ST_IO, 1));
    GCL_Status status;
    VDL_Hyperlink out;
    // The status is clear this time, so the call does reach the service, and the code comes from
    // the injected fault and not from the early return.
    cases[1].create(status, out);
    EXPECT_EQ(TBS_ST_IO, status.code());
    EXPECT_EQ(1, tlvd_fault_fired("verdane.vob.hlink_create"));
    EXPECT_TRUE(out.is_null());
}

TEST_F(HyperlinkManagerTest, HyperlinksOfRunThePassesTheDirectionAsksForFromFirst) {
    // The four are made with the directions mixed, so the expected lists show two things: the from
    // pass comes first, and within a pass the order of creation holds.
    const std::string to_b = id(link(crm_, a_, b_));
    const std::string ref_to_b = id(link(ref_, a_, b_));
    const std::string from_b = id(link(crm_, b_, a_));
    const std::string single = id(link(crm_, b_, VDL_VobObject()));
    struct Case {
        int direction;
        const VDL_HyperlinkType* type;
        std::vector<std::string> ids;
        // Each pass takes two calls, so direction 0 with its two passes needs 4 and a single
        // direction 2.
        long calls;  // each pass: one batch and the closing call
    };
    // A null type handle means no filter by type; the table points to it for the first three
    // cases.
    const VDL_HyperlinkType every;
    const std::vector<Case> cases = {
        {0, &every, {from_b, single, to_b, ref_to_b}, 4},
        {1, &every, {from_b, single}, 2},
        {2, &every, {to_b, ref_to_b}, 2},
        {0, &crm_, {from_b, single, to_b}, 4},
        {2, &ref_, {ref_to_b}, 2},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(0, tlvd_fault_reset());
        EXPECT_EQ(c.ids, of(b_, *c.type, c.direction)) << c.direction;
        EXPECT_EQ(c.calls, calls("verdane.vob.obj_next_hlinks")) << c.direction;
    }
    // The form without a type is the empty type's.
    GCL_Status status;
    VDL_HandleList list(32);
    // This overload has no type parameter, and its last argument is the direction.
    manager().hyperlinks_of(status, &list, b_, 0);
    EXPECT_EQ(0, status.code());
    EXPECT_EQ((std::vector<std::string>{from_b, single, to_b, ref_to_b}), ids(list));
    // A hyperlink across VOBs is listed from its VOB.
    const std::string across = id(link(crm_, a_, c_));
    // From a.c, the type filter drops the Ref hyperlink and the direction drops the one that comes
    // in from b.c, so two of the hyperlinks made so far remain.
    EXPECT_EQ((std::vector<std::string>{to_b, across}), of(a_, crm_, 1));
}

TEST_F(HyperlinkManagerTest, AFailingPassEndsTheListingWithItsCode) {
    // One hyperlink is made each way, so the second pass would have something to list if it ran
    // after the failure of the first.
    link(crm_, b_, a_);
    link(crm_, a_, b_);
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.obj_next_hlinks", TBS_ST_IO, 1));
    EXPECT_TRUE(of(b_, VDL_HyperlinkType(), 0, TBS_ST_IO).empty());
    EXPECT_EQ(1, tlvd_fault_fired("verdane.vob.obj_next_hlinks"));
    // Only the failed call was made: pass 2 did not run.
    EXPECT_EQ(1, calls("verdane.vob.obj_next_hlinks"));
    // The very first call failed, so no walk was opened and there is no cursor to close.
    EXPECT_EQ(0, calls("verdane.vob.ob_cursor_close"));
}

TEST_F(HyperlinkManagerTest, TheWellKnownFormListsByTheVobsNumberedType) {
    GCL_Status status;
    VDL_Hyperlink merge;
    // The type is given by number and not by handle; the VOB maps the number to a type of its own,
    // which the name Merge below confirms.
    manager().create_wk_hyperlink(status, b_, a_, VOB_WK_HLTYPE_MERGE, GCL_String("merged"), GCL_String(""), merge);
    ASSERT_EQ(0, status.code()) << messages(status);
    // An ordinary hyperlink from the same object is added so that the listing has something to
    // filter out.
    link(crm_, b_, a_);
    VDL_HyperlinkType type;
    merge.type(status, type);
    GCL_String name;
    type.name(status, name);
    EXPECT_EQ(std::string("Merge"), name.chars());
    EXPECT_NE(describe(path("b.c")).find("    " + shown(merge) + " -> "), std::string::npos);

    VDL_HandleList list(32);
    manager().hyperlinks_of(status, &list, b_, VOB_WK_HLTYPE_MERGE, 1);
    EXPECT_EQ(0, status.code()) << messages(status);
    EXPECT_EQ((std::vector<std::string>{id(merge)}), ids(list));
    // A number the VOB has no object for: 1002 and nothing listed.
    ASSERT_EQ(0, tlvd_fault_reset());
    // The list still holds the result of the listing above. The type is looked up first, and a
    // failure there returns before the list is cleared, unlike a listing that starts and then
    // fails.
    manager().hyperlinks_of(status, &list, b_, VOB_WK_HLTYPE_GUARD, 0);
    EXPECT_EQ(1002, status.code());
    // The listing did not start: the list is left as it was.
    EXPECT_EQ((std::vector<std::string>{id(merge)}), ids(list));
    EXPECT_EQ(0, calls("verdane.vob.obj_next_hlinks"));
}

TEST_F(HyperlinkManagerTest, DeletingAHyperlinkRemovesItAndItsArrow) {
    // The to end lies in vob2, so the delete has to clean up in two VOBs: the hyperlink in vob1
    // and the arrow on c.c.
    const VDL_Hyperlink across = link(crm_, a_, c_, "DEF0001");
    const std::string name = shown(across);
    ASSERT_NE(describe(c_path_).find(name), std::string::npos);
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.hlink_delete", TBS_ST_IO, 1));
    GCL_Status status;
    manager().delete_hyperlink(status, across, GCL_String(""));
    EXPECT_EQ(TBS_ST_IO, status.code());
    EXPECT_EQ(1, tlvd_fault_fired("verdane.vob.hlink_delete"));
    // After the failed delete the hyperlink must still be described at its from end.
    EXPECT_NE(describe(path("a.c")).find(name), std::string::npos);
    // The status still carries the I/O code; the delete runs regardless and replaces it with 0, so
    // it does not follow the rule of the hyperlink creates.
    manager().delete_hyperlink(status, across, GCL_String("gone"));
    EXPECT_EQ(0, status.code()) << messages(status);
    EXPECT_EQ(describe(path("a.c")).find(name), std::string::npos);
    EXPECT_EQ(describe(c_path_).find(name), std::string::npos);
    // Asked for both directions and without a type, the library lists nothing more for a.c, in
    // agreement with what vd shows.
    EXPECT_TRUE(of(a_, VDL_HyperlinkType(), 0).empty());
}

}  // namespace
}  // namespace libobj_test
