// Trigger types against VOBs made with the configuration program's command
// lines: descriptions read back in order, the record conversions, actions
// and restrictions, and updates that keep the fields they do not set.
#include "libobj_fixture.h"

#include "cmdsyn.h"
#include "config_trigger_lines.h"
#include "vdl_trigger_type.h"
#include "vdl_update.h"
#include "vob.h"

#include <string>
#include <vector>

namespace libobj_test {
namespace {

// Makes three trigger types in vob1 for each test, then drives VDL_TriggerType and its value
// classes against them. trigger() opens a type by name, and info() fills a VDL_TriggerTypeInfo
// that the helpers flatten for comparison. Changes go the other way, through a
// VDL_TriggerTypeUpdate and apply_update, and are read back with info() or the separate vd
// program. Expected values depend on what set-up stored, so the configuration lines and the case
// table have to change together.
class TriggerTypeTest : public LibobjTest {
protected:
    // The branch type rel is made before the trigger lines run, since two of the trigger types are
    // restricted to main and rel. The fault reset comes last, after all the set-up commands.
    void SetUp() override {
        LibobjTest::SetUp();
        vd({"mkbrtype", "-nc", "rel@vob1"});
        for (const char* line : {kCheckout, kUncheckout, kCheckin}) ASSERT_EQ(0, cmdsyn_exec(line, nullptr)) << line;
        ASSERT_EQ(0, tlvd_fault_reset());
    }
    // Uses EXPECT rather than ASSERT because googletest's ASSERT macros need a function that
    // returns void.
    static VDL_TriggerType trigger(const std::string& name) {
        GCL_Status status;
        VDL_TriggerType t(status, VDL_ObjectSelector(status, GCL_String(("trtype:" + name + "@vob1").c_str())));
        EXPECT_EQ(0, status.code()) << name << ": " << status.message().chars();
        return t;
    }
    // Returns the dbid that a branch type restriction stores as its second number, so no expected
    // value relies on a fixed id.
    static vob_dbid_t brtype(const char* name) {
        GCL_Status status;
        VDL_TypeObj t(status, VDL_Vob(status, VDL_ObjectSelector(status, GCL_String("vob:vob1"), VDL_ObjSelKind(4))),
                      VDSTORE_MT_BRANCH_TYPE, GCL_String(name));
        return t.dbid();
    }
    // Runs vd as a process of its own, so its output reflects the stored VOB and not a description
    // held by the test. A non-zero exit fails the test, but the output is still returned.
    static std::string vd_out(const std::vector<std::string>& args) {
        core::ProcessOptions options(tlvd::testing::build_dir() / "bin" / "vd", args);
        options.capture_output = true;
        core::ProcessResult r = core::run_process(options);
        EXPECT_EQ(0, r.exit_code) << r.output;
        return r.output;
    }
    // Kind 6 with text a becomes "6 a", so comparing two vectors checks count, order, kind and
    // text at once.
    static std::vector<std::string> actions(const VDL_TriggerTypeInfo& info) {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < info.actions().Length(); ++i)
            out.push_back(std::to_string(info.actions()[i].kind()) + " " + info.actions()[i].text().chars());
        return out;
    }
    static std::vector<int> operations(const VDL_TriggerTypeInfo& info) {
        std::vector<int> out;
        for (uint32_t i = 0; i < info.operations().Length(); ++i) out.push_back(info.operations()[i]);
        return out;
    }
    static std::vector<std::string> restrictions(const VDL_TriggerTypeInfo& info) {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < info.restrictions().Length(); ++i)
            out.push_back(std::to_string(info.restrictions()[i].first()) + ":" +
                          std::to_string(info.restrictions()[i].second()));
        return out;
    }
};

TEST_F(TriggerTypeTest, TheConfigurationProgramsTriggerTypesReadBackInOrder) {
    const std::string main_rel = std::to_string(VDSTORE_RESTRICT_BRTYPE) + ":" + std::to_string(brtype("main"));
    const std::string rel = std::to_string(VDSTORE_RESTRICT_BRTYPE) + ":" + std::to_string(brtype("rel"));
    const std::string win = std::to_string(VDSTORE_ACTION_EXECWIN) + " ";
    const std::string unix_ = std::to_string(VDSTORE_ACTION_EXECUNIX) + " ";
    struct Case {
        const char* name;
        bool pre;
        std::vector<int> ops;
        std::vector<std::string> actions;
        std::vector<std::string> restrictions;
    };
    const std::vector<Case> cases = {
        {"tl_co_trigger", false, {VDSTORE_OP_CHECKOUT},
         {win + "tltrigger_coci.exe -entitydef defect", unix_ + "tlvd_trigger -entitydef defect"}, {main_rel, rel}},
        {"tl_unco_trigger", true, {VDSTORE_OP_UNCHECKOUT}, {win + "tltrigger_unco.exe", unix_ + "tlvd_trigger"},
         {main_rel, rel}},
        {"tl_ci_trigger", true, {VDSTORE_OP_CHECKIN},
         {win + "tltrigger_coci.exe -required -entitydef defect", unix_ + "tlvd_trigger -required -entitydef defect"},
         {}},
    };
    for (const Case& c : cases) {
        GCL_Status status;
        VDL_TriggerTypeInfo info;
        trigger(c.name).info(status, info);
        ASSERT_EQ(0, status.code()) << c.name << ": " << messages(status);
        EXPECT_EQ(c.pre, info.first_flag()) << c.name;
        EXPECT_TRUE(info.second_flag()) << c.name << ": -all";
        EXPECT_EQ(c.ops, operations(info)) << c.name;
        EXPECT_EQ(c.actions, actions(info)) << c.name;
        EXPECT_EQ(c.restrictions, restrictions(info)) << c.name;
        EXPECT_EQ(0u, info.users().Length()) << c.name;
    }
    EXPECT_EQ(3, calls("verdane.vob.trtype_free_info")) << "every read record freed";

    // Read into a reused description: the lists hold the type's own once.
    GCL_Status status;
    VDL_TriggerTypeInfo reused;
    const VDL_TriggerType co = trigger("tl_co_trigger");
    co.info(status, reused);
    co.info(status, reused);
    // from_vob_info appends to the lists it is given, so info() has to begin with empty ones.
    // Otherwise the second read would leave 4 actions, 2 operations and 4 restrictions here.
    EXPECT_EQ(2u, reused.actions().Length());
    EXPECT_EQ(1u, reused.operations().Length());
    EXPECT_EQ(2u, reused.restrictions().Length());
}

TEST_F(TriggerTypeTest, ActionsAndRestrictionsAsValues) {
    struct Case {
        uint32_t kind;
        uint32_t stored;
        int code;
    };
    // The highest accepted kind is 6; 7 is stored as 0 with code 1. The largest unsigned value is
    // there because, read as a signed number, it would be -1 and pass a plain test for at most 6.
    for (const Case& c : {Case{0, 0, 0}, Case{6, 6, 0}, Case{7, 0, 1}, Case{0xffffffffu, 0, 1}}) {
        GCL_Status status;
        // Starts from a code no case expects, so the accepted kinds show that success also writes
        // the status, from 99 to 0.
        status.set_code(99);
        const VDL_TriggerTypeAction a(status, c.kind, "run me");
        EXPECT_EQ(c.stored, a.kind()) << c.kind;
        EXPECT_EQ(c.code, status.code()) << c.kind;
        EXPECT_STREQ("run me", a.text().chars());
    }
    GCL_Status status;
    EXPECT_TRUE(VDL_TriggerTypeAction(status, 5, "x") == VDL_TriggerTypeAction(status, 5, "x"));
    EXPECT_FALSE(VDL_TriggerTypeAction(status, 5, "x") == VDL_TriggerTypeAction(status, 6, "x"));
    EXPECT_FALSE(VDL_TriggerTypeAction(status, 5, "x") == VDL_TriggerTypeAction(status, 5, "y"));
    EXPECT_TRUE(VDL_TriggerTypeAction(status, 5, nullptr).text().length() == 0);
    EXPECT_TRUE(VDL_TriggerTypeRestriction(status, 14, -3) == VDL_TriggerTypeRestriction(status, 14, -3));
    EXPECT_FALSE(VDL_TriggerTypeRestriction(status, 14, 3) == VDL_TriggerTypeRestriction(status, 13, 3));
}

TEST_F(TriggerTypeTest, RecordConversionsCarryEveryFieldAndOnlyKnownOperations) {
    vob_trtype_info_t record{};
    record.pre = 1;
    record.kind = 2;
    record.reserved = -4;
    // Operation n is bit n - 1, counted over 32-bit words. Operation 1 is bit 0 of word 0.
    // Operation 134 is bit 133, and 133 / 32 = 4 with remainder 5 puts it at bit 5 of word 4, the
    // value 32.
    record.ops[0] = 1u;              // operation 1
    record.ops[4] = 1u << (133 % 32); // operation 134
    vob_trtype_action_t acts[] = {{6, const_cast<char*>("a")}, {9, const_cast<char*>("skipped")},
                                  {5, const_cast<char*>("b")}};
    record.action_count = 3;
    record.actions = acts;
    char* users[] = {const_cast<char*>("ann"), const_cast<char*>("bob")};
    record.user_count = 2;
    record.users = users;
    vob_trtype_restriction_t restr[] = {{14, 7}, {13, 9}};
    record.restriction_count = 2;
    record.restrictions = restr;

    VDL_TriggerTypeInfo info;
    from_vob_info(info, record);
    EXPECT_TRUE(info.first_flag());
    EXPECT_FALSE(info.second_flag());
    EXPECT_EQ(2, info.first_number());
    EXPECT_EQ(-4, info.second_number());
    EXPECT_EQ((std::vector<int>{1, 134}), operations(info));
    EXPECT_EQ((std::vector<std::string>{"6 a", "5 b"}), actions(info)) << "a kind above 6 is left out";
    EXPECT_EQ((std::vector<std::string>{"14:7", "13:9"}), restrictions(info));
    ASSERT_EQ(2u, info.users().Length());
    EXPECT_STREQ("bob", info.users()[1].name().chars());
    // Users and restrictions double along with the actions, and the record built further down
    // takes those doubled lists.
    from_vob_info(info, record);
    EXPECT_EQ(4u, info.actions().Length()) << "the lists are appended to";

    // Back into a record on the heap, each array exactly its items' size.
    VDL_TriggerTypeInfo three;
    GCL_Status status;
    VDL_TriggerTypeActionList list(32);
    for (const char* t : {"one", "two", "three"}) list.Append(VDL_TriggerTypeAction(status, 6, t));
    three.set_actions(list);
    VDL_VobOperationList ops(32);
    // Operations 1 and 134 are written; 135, 0 and -2 are dropped. For 0 and -2 the bit index n -
    // 1 would be negative.
    for (int n : {135, 1, 134, 0, -2}) ops.Append(n);
    three.set_operations(ops);
    three.set_users(info.users());
    three.set_restrictions(info.restrictions());
    vob_trtype_info_t out{};
    to_vob_info(three, out, VDCL_HEAP_AREA);
    ASSERT_EQ(3, out.action_count);
    EXPECT_STREQ("three", out.actions[2].text);
    EXPECT_EQ(6, out.actions[2].kind);
    EXPECT_STREQ("bob", out.users[1]);
    // The doubled list reads 14:7, 13:9, 14:7, 13:9, so index 1 is 13:9, and type holds the second
    // number.
    EXPECT_EQ(9, out.restrictions[1].type);
    EXPECT_EQ(1u, out.ops[0]);
    // The exact match matters: operation 135 would be bit 6 of this same word and make it 32 + 64
    // = 96. The loop below covers the words that must stay 0.
    EXPECT_EQ(1u << (133 % 32), out.ops[4]);
    for (int w : {1, 2, 3, 5, 6, 7}) EXPECT_EQ(0u, out.ops[w]) << "operation 135 is not written";
    EXPECT_EQ(0, vob_trtype_free_info(&out));

    // The same in a storage area of its own.
    stg_area_t area = stg_create_area(0);
    // The arrays now lie in the area and are released when it is deleted, so vob_trtype_free_info
    // is not called for this copy.
    to_vob_info(three, out, area);
    EXPECT_STREQ("two", out.actions[1].text);
    stg_delete_area(&area);
}

TEST_F(TriggerTypeTest, AnUpdateSendsOnlyItsFieldsOverTheCurrentDefinition) {
    const VDL_TriggerType co = trigger("tl_co_trigger");
    GCL_Status status;
    VDL_TriggerTypeInfo before;
    co.info(status, before);

    // Only a comment: no redefinition.
    VDL_TriggerTypeUpdate comment_only;
    comment_only.set_comment(GCL_String("new words"));
    co.apply_update(status, comment_only, GCL_String());
    EXPECT_EQ(0, status.code()) << messages(status);
    EXPECT_EQ(0, calls("verdane.vob.trtype_redefine"));
    GCL_String comment;
    co.creation_comment(status, comment);
    EXPECT_STREQ("new words", comment.chars());

    // One field set: the others keep their values.
    GCL_OSUserList users(32);
    users.Append(GCL_OSUser(GCL_String("ann")));
    VDL_TriggerTypeUpdate users_only;
    users_only.set_users(users);
    co.apply_update(status, users_only, GCL_String());
    ASSERT_EQ(0, status.code()) << messages(status);
    // A redefinition sends the complete definition, so apply_update reads the current one and lays
    // the set fields over it. The 2 actions and 2 restrictions come from that read, the 1 user
    // from the update.
    EXPECT_EQ(1, calls("verdane.vob.trtype_redefine(actions=2,users=1,restrictions=2)"));
    VDL_TriggerTypeInfo now;
    co.info(status, now);
    EXPECT_EQ(actions(before), actions(now));
    EXPECT_EQ(operations(before), operations(now));
    EXPECT_EQ(restrictions(before), restrictions(now));
    ASSERT_EQ(1u, now.users().Length());
    EXPECT_STREQ("ann", now.users()[0].name().chars());
    EXPECT_NE(std::string::npos, vd_out({"describe", "trtype:tl_co_trigger@vob1"}).find("  excluded users: ann\n"));

    // A list set to empty is a change too.
    VDL_TriggerTypeUpdate no_restrictions;
    // Set to empty and not set are kept apart. If they were not, the two stored restrictions would
    // be fetched and written back.
    no_restrictions.set_restrictions(VDL_TriggerTypeRestrictionList(32));
    co.apply_update(status, no_restrictions, GCL_String());
    ASSERT_EQ(0, status.code()) << messages(status);
    co.info(status, now);
    EXPECT_TRUE(restrictions(now).empty());
    EXPECT_EQ(actions(before), actions(now));
    const std::string after = vd_out({"describe", "trtype:tl_co_trigger@vob1"});
    EXPECT_EQ(std::string::npos, after.find("restriction:")) << after;
    EXPECT_NE(std::string::npos, after.find("  action: -execwin \"tltrigger_coci.exe -entitydef defect\"\n")) << after;
}

TEST_F(TriggerTypeTest, AWholeDescriptionRoundTripsAndFailuresKeepTheCallersValues) {
    const VDL_TriggerType ci = trigger("tl_ci_trigger");
    GCL_Status status;
    VDL_TriggerTypeInfo wanted;
    wanted.set_first_flag(false);
    wanted.set_second_flag(true);
    wanted.set_first_number(1);
    VDL_VobOperationList ops(32);
    ops.Append(VDSTORE_OP_CHECKOUT);
    ops.Append(VDSTORE_OP_CHECKIN);
    wanted.set_operations(ops);
    VDL_TriggerTypeActionList acts(32);
    // Set-up stored the EXECWIN action first. The opposite order here shows that the list's own
    // order is kept, with no sorting by kind.
    acts.Append(VDL_TriggerTypeAction(status, VDSTORE_ACTION_EXECUNIX, "second first"));
    acts.Append(VDL_TriggerTypeAction(status, VDSTORE_ACTION_EXECWIN, "then this"));
    wanted.set_actions(acts);
    VDL_TriggerTypeRestrictionList restr(32);
    restr.Append(VDL_TriggerTypeRestriction(status, VDSTORE_RESTRICT_BRTYPE, static_cast<int32_t>(brtype("rel"))));
    wanted.set_restrictions(restr);
    GCL_OSUserList users(32);
    users.Append(GCL_OSUser(GCL_String("ann")));
    users.Append(GCL_OSUser(GCL_String("bob")));
    wanted.set_users(users);
    VDL_TriggerTypeUpdate update;
    update.set_info(wanted);
    ci.apply_update(status, update, GCL_String("all of it"));
    ASSERT_EQ(0, status.code()) << messages(status);
    VDL_TriggerTypeInfo read;
    ci.info(status, read);
    EXPECT_EQ(actions(wanted), actions(read));
    EXPECT_EQ(operations(wanted), operations(read));
    EXPECT_EQ(restrictions(wanted), restrictions(read));
    EXPECT_TRUE(read == wanted);

    bool flag = true;
    ci.first_flag(status, flag);
    EXPECT_FALSE(flag);
    VDL_TriggerTypeActionList got(32);
    ci.actions(status, got);
    EXPECT_EQ(2u, got.Length());

    // The fault covers two calls. first_flag and first_number fetch the record separately and use
    // up one each, so the reads after them work again.
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.trtype_get_info", 1001, 2));
    // The stored flag is false by now, so true afterwards can only be the caller's own value.
    flag = true;
    ci.first_flag(status, flag);
    EXPECT_EQ(1001, status.code());
    EXPECT_TRUE(flag) << "untouched";
    int number = 77;
    ci.first_number(status, number);
    EXPECT_EQ(77, number);
    EXPECT_EQ(2, tlvd_fault_fired("verdane.vob.trtype_get_info"));

    // The redefinition fails after the base update succeeded.
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.trtype_redefine", 1001, 1));
    VDL_TriggerTypeUpdate both;
    both.set_first_number(2);
    both.set_comment(GCL_String("kept"));
    // The comment is written before the definition and is not undone when the redefinition fails.
    // Callers must not take a failed status to mean that nothing changed.
    ci.apply_update(status, both, GCL_String());
    EXPECT_EQ(1001, status.code());
    GCL_String comment;
    ci.creation_comment(status, comment);
    EXPECT_STREQ("kept", comment.chars());
}

}  // namespace
}  // namespace libobj_test
