// Attribute types, their descriptions and attribute values against VOBs
// made with `vd`: descriptions read as `vd describe` shows them, the record
// conversions, the redefinition round trip and the value operations.
#include "libobj_fixture.h"

#include "vdl_attribute_type.h"
#include "vdl_update.h"
#include "vob.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace libobj_test {
namespace {

class AttributeTypeTest : public LibobjTest {
protected:
    void SetUp() override {
        LibobjTest::SetUp();
        GCL_Status status;
        vob1_ = VDL_Vob(status, VDL_ObjectSelector(status, GCL_String("vob:vob1"), VDL_ObjSelKind(4)));
        ASSERT_EQ(0, status.code());
    }

    VDL_AttributeType type(const std::string& name) {
        GCL_Status status;
        VDL_AttributeType t(status, VDL_ObjectSelector(status, GCL_String(("attype:" + name + "@vob1").c_str())));
        EXPECT_EQ(0, status.code()) << name << messages(status);
        return t;
    }

    static std::string vd_out(const std::vector<std::string>& args) {
        core::ProcessOptions options(tlvd::testing::build_dir() / "bin" / "vd", args);
        options.capture_output = true;
        core::ProcessResult r = core::run_process(options);
        EXPECT_EQ(0, r.exit_code) << r.output;
        return r.output;
    }

    static std::vector<std::string> texts(const VDL_StringList& list) {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < list.Length(); ++i) out.push_back(list[i].chars());
        return out;
    }
    static VDL_StringList list_of(const std::vector<std::string>& items) {
        VDL_StringList list(32);
        for (const std::string& s : items) list.Append(GCL_String(s.c_str()));
        return list;
    }

    VDL_Vob vob1_;
};

TEST_F(AttributeTypeTest, DescriptionsReadAsDescribeShowsThemWithAllowedValuesReversed) {
    vd({"mkattype", "-vtype", "integer", "-default", "5", "-ge", "1", "-lt", "9", "-enum", "1,3,5", "-nc", "count@vob1"});
    const std::string described = vd_out({"describe", "attype:count@vob1"});
    ASSERT_NE(std::string::npos, described.find("  value type: integer\n  default value: 5\n  lower bound: >= 1\n"
                                                "  upper bound: < 9\n  allowed values: 1,3,5\n"))
        << described;
    GCL_Status status;
    VDL_AttributeTypeInfo info;
    const VDL_AttributeType count = type("count");
    count.info(status, info);
    ASSERT_EQ(0, status.code()) << messages(status);
    EXPECT_EQ(VDL_AttributeTypeInfo::KIND_INTEGER, info.kind());
    EXPECT_STREQ("5", info.default_value());
    EXPECT_STREQ("1", info.lower_bound());
    EXPECT_TRUE(info.lower_inclusive());
    EXPECT_STREQ("9", info.upper_bound());
    EXPECT_FALSE(info.upper_inclusive());
    EXPECT_EQ((std::vector<std::string>{"5", "3", "1"}), texts(info.enum_list()));
    EXPECT_EQ(1, calls("verdane.vob.attype_free_vinfo")) << "the fetched record is freed";

    // A reused description holds the type's values once.
    count.info(status, info);
    EXPECT_EQ((std::vector<std::string>{"5", "3", "1"}), texts(info.enum_list()));
    EXPECT_EQ(2, calls("verdane.vob.attype_free_vinfo"));

    std::ostringstream printed;
    ::testing::internal::CaptureStderr();
    count.rep()->print(printed);
    ::testing::internal::GetCapturedStderr();
    const std::string p = printed.str();
    EXPECT_NE(std::string::npos, p.find("Type: integer\n")) << p;
    EXPECT_NE(std::string::npos, p.find("Default Value: 5\n"));
    EXPECT_NE(std::string::npos, p.find("Greater than or equal to 1\n"));
    EXPECT_NE(std::string::npos, p.find("Less than 9\n"));
    const size_t five = p.find("\"5\"\n"), three = p.find("\"3\"\n"), one = p.find("\"1\"\n");
    EXPECT_TRUE(p.find("Enum Values:\n") < five && five < three && three < one) << p;

    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.attype_get_info", 1001, 1));
    printed.str("");
    ::testing::internal::CaptureStderr();
    count.rep()->print(printed);
    ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, printed.str().find("ERROR: Failed to get Attribute Type Restrictions.\n"));
}

TEST_F(AttributeTypeTest, TheRecordAssignmentAppendsAndKeepsWhatTheRecordLacks) {
    vd({"mkattype", "-vtype", "string", "-enum", "a,b,c", "-nc", "letters@vob1"});
    const VDL_AttributeType letters = type("letters");
    vob_attype_vinfo_t record{};
    ASSERT_EQ(0, vob_attype_get_info(letters.vob().vob_handle(), letters.dbid(), VDCL_HEAP_AREA, &record));
    VDL_AttributeTypeInfo info;
    info.set_default_value("kept");
    vdl_assign_vinfo(info, record);
    EXPECT_EQ(VDL_AttributeTypeInfo::KIND_STRING, info.kind());
    EXPECT_STREQ("kept", info.default_value()) << "a field the record lacks keeps its text";
    EXPECT_EQ((std::vector<std::string>{"c", "b", "a"}), texts(info.enum_list()));
    vdl_assign_vinfo(info, record);
    EXPECT_EQ((std::vector<std::string>{"c", "b", "a", "c", "b", "a"}), texts(info.enum_list()));
    vob_attype_free_vinfo(&record);

    // Descriptions differing only in the order of their values differ.
    const VDL_AttributeTypeInfo abc(4, nullptr, nullptr, false, nullptr, false, list_of({"a", "b", "c"}));
    const VDL_AttributeTypeInfo cba(4, nullptr, nullptr, false, nullptr, false, list_of({"c", "b", "a"}));
    EXPECT_FALSE(abc == cba);
    EXPECT_TRUE(abc == VDL_AttributeTypeInfo(abc));
}

TEST_F(AttributeTypeTest, TheServiceRecordTakesTheNegatedInclusiveFlagsAndTheListOrder) {
    const VDL_AttributeTypeInfo info(1, "5", "1", true, "9", false, list_of({"1", "3", "5"}));
    GCL_Status status;
    vob_attype_vinfo_t record{};
    vdl_to_vinfo(status, info, record, 0);
    ASSERT_EQ(0, status.code()) << messages(status);
    EXPECT_EQ(0, record.lower_exclusive);
    EXPECT_EQ(1, record.upper_exclusive);
    ASSERT_EQ(3, record.value_count);
    EXPECT_EQ(1, record.values[0].number);
    EXPECT_EQ(5, record.values[2].number);
    EXPECT_EQ(1, calls("verdane.vob.attype_strs_to_vinfo(count=3,quoted=0)"));
    vob_attype_free_vinfo(&record);

    const VDL_AttributeTypeInfo bad(1, "five", nullptr, false, nullptr, false, list_of({}));
    vdl_to_vinfo(status, bad, record, 0);
    EXPECT_EQ(TBS_ST_INVALID, status.code());
}

// A redefinition from the type's own description writes it back unchanged:
// string values and bounds quoted once, allowed values in the VOB's order.
TEST_F(AttributeTypeTest, ARedefinitionThatKeepsTheDescriptionWritesItBackUnchanged) {
    struct Case {
        std::vector<std::string> make;
        std::string name;
    };
    const Case cases[] = {
        {{"-vtype", "string", "-default", "\"x\"", "-enum", "\"x\",b,\"y\""}, "quoted"},
        {{"-vtype", "string", "-default", "plain text", "-enum", "one,plain text,three"}, "plain"},
        {{"-vtype", "integer", "-default", "4", "-gt", "0", "-lt", "10", "-enum", "2,4,8"}, "numbers"},
        {{"-vtype", "real"}, "none"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"mkattype"};
        args.insert(args.end(), c.make.begin(), c.make.end());
        args.insert(args.end(), {"-nc", c.name + "@vob1"});
        vd(args);
        const std::string before = vd_out({"describe", "attype:" + c.name + "@vob1"});
        const VDL_AttributeType t = type(c.name);
        VDL_AttributeTypeInfo was;
        GCL_Status status;
        t.info(status, was);
        VDL_AttributeTypeUpdate update;
        update.set_master_kind(VOB_MASTER_SHARED);
        t.apply_update(status, update, GCL_String("share it"));
        ASSERT_EQ(0, status.code()) << c.name << ": " << messages(status);
        VDL_AttributeTypeInfo now;
        t.info(status, now);
        EXPECT_TRUE(was == now) << c.name;
        const std::string after = vd_out({"describe", "attype:" + c.name + "@vob1"});
        const auto from = [](const std::string& d) { return d.substr(d.find("  value type:"), d.find("  owner:") - d.find("  value type:")); };
        EXPECT_EQ(from(before), from(after)) << c.name;
        int master = 0;
        t.master_kind(status, master);
        EXPECT_EQ(VOB_MASTER_SHARED, master) << c.name;
    }
    EXPECT_EQ(3, calls("verdane.vob.attype_strs_to_vinfo(count=3,quoted=1)"));
    EXPECT_EQ(4, calls("verdane.vob.attype_redefine"));
}

TEST_F(AttributeTypeTest, ARedefinitionRoundTripsEveryField) {
    vd({"mkattype", "-vtype", "integer", "-nc", "level@vob1"});
    const VDL_AttributeType t = type("level");
    const VDL_AttributeTypeInfo wanted(1, "3", "1", true, "7", false, list_of({"1", "3", "5"}));
    VDL_AttributeTypeUpdate update;
    update.set_info(wanted);
    update.set_master_kind(VOB_MASTER_SHARED);
    update.set_occurs(VOB_OCCURS_NULL);
    update.set_globalness(VOB_GLOBALNESS_AS_IS);
    update.set_comment(GCL_String("levels"));
    GCL_Status status;
    t.apply_update(status, update, GCL_String());
    ASSERT_EQ(0, status.code()) << messages(status);
    EXPECT_NE(std::string::npos, vd_out({"describe", "attype:level@vob1"})
                                     .find("  default value: 3\n  lower bound: >= 1\n  upper bound: < 7\n"
                                           "  allowed values: 1,3,5\n"));
    VDL_AttributeTypeInfo read;
    t.info(status, read);
    EXPECT_EQ(3u, read.enum_list().Length());
    EXPECT_STREQ("3", read.default_value());
    int master = 0;
    t.master_kind(status, master);
    EXPECT_EQ(VOB_MASTER_SHARED, master);
    GCL_String comment;
    t.creation_comment(status, comment);
    EXPECT_STREQ("levels", comment.chars());

    // Only a comment: no redefinition.
    VDL_AttributeTypeUpdate just_comment;
    just_comment.set_comment(GCL_String("again"));
    t.apply_update(status, just_comment, GCL_String());
    EXPECT_EQ(0, status.code());
    EXPECT_EQ(1, calls("verdane.vob.attype_redefine"));

    // A redefinition that fails after the base update succeeded.
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.attype_redefine", 1001, 1));
    VDL_AttributeTypeUpdate both;
    both.set_master_kind(VOB_MASTER_NULL);
    both.set_comment(GCL_String("kept"));
    t.apply_update(status, both, GCL_String());
    EXPECT_EQ(1001, status.code());
    EXPECT_EQ(1, tlvd_fault_fired("verdane.vob.attype_redefine"));
    t.creation_comment(status, comment);
    EXPECT_STREQ("kept", comment.chars()) << "nothing is rolled back";
    EXPECT_EQ(calls("verdane.vob.attype_strs_to_vinfo"), calls("verdane.vob.attype_free_vinfo") -
                                                             calls("verdane.vob.attype_get_info"))
        << "every converted record is freed";
}

TEST_F(AttributeTypeTest, ValuesOwnTheirBytesAndCompare) {
    char bytes[] = {'a', '\0', 'c', 'X'};
    vob_value_t opaque{};
    opaque.kind = 5;
    opaque.data.bytes = bytes;
    opaque.size = 3;
    VDL_Value a(opaque);
    bytes[0] = 'z';
    VDL_Value copy(a);
    ASSERT_NE(copy.record().data.bytes, a.record().data.bytes);
    EXPECT_EQ(0, std::memcmp(copy.record().data.bytes, "a\0c", 3));
    EXPECT_EQ(3u, copy.record().size);

    char text[] = "hello";
    vob_value_t string{};
    string.kind = 4;
    string.data.text = text;
    VDL_Value s(string);
    text[0] = 'j';
    EXPECT_STREQ("hello", s.record().data.text);
    s = a;
    EXPECT_EQ(5, s.kind());

    GCL_Status status;
    VDL_Value one, five, nine;
    one.from_string(status, GCL_String("1"), 1);
    five.from_string(status, GCL_String("5"), 1);
    nine.from_string(status, GCL_String("9"), 1);
    ASSERT_EQ(0, status.code());
    EXPECT_STREQ("5", five.to_string().chars());
    EXPECT_TRUE(one.between(status, one, nine, true));
    EXPECT_FALSE(one.between(status, one, nine, false));
    EXPECT_TRUE(five.between(status, one, nine, false));
    EXPECT_TRUE(one.less(status, five));
    EXPECT_TRUE(five.less_equal(status, five));
    EXPECT_TRUE(nine.greater(status, five));
    EXPECT_TRUE(five.greater_equal(status, five));
    EXPECT_TRUE(five == VDL_Value(five));
    EXPECT_TRUE(one != five);
    EXPECT_FALSE(one.less(status, s));
    EXPECT_EQ(TBS_ST_INVALID, status.code()) << "values of two kinds have no order";

    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.val_eq_value", 1001, 1));
    EXPECT_FALSE(five == five);
    const std::string log = int_error_log();
    EXPECT_NE(std::string::npos, log.find("\\libobj\\vdl\\vdl_value")) << log;
    EXPECT_NE(std::string::npos, log.find("Equality operation failed.\nStatus value: 1001\n")) << log;
}

}  // namespace
}  // namespace libobj_test
