// Object selectors: parsing and building with the defaults the library
// applies to the VOB context, and failures that keep the parser's code.
#include "libobj_fixture.h"

#include "vdl_objsel.h"

namespace libobj_test {
namespace {

class ObjSelTest : public LibobjTest {};

struct Expect {
    int kind;
    const char* name;
    const char* context;
    bool implicit;
};

void expect_selector(const VDL_ObjectSelector& s, const Expect& e, const std::string& what) {
    VDL_ObjSelKind kind;
    s.kind(kind);
    EXPECT_EQ(kind.value(), e.kind) << what;
    EXPECT_STREQ(s.name().chars(), e.name) << what;
    EXPECT_STREQ(s.vob_context().chars(), e.context) << what;
    EXPECT_EQ(s.has_implicit_context(), e.implicit) << what;
}

TEST_F(ObjSelTest, ParseFillsTheContextFromTheSelectorsParts) {
    struct Case {
        const char* text;
        int kind;  // 0: the plain parse
        Expect expect;
    } cases[] = {
        {"a.c", 0, {1, "a.c", "a.c", false}},
        {"vob:vob1", 0, {4, "vob1", "vob:vob1", false}},
        {"brtype:dev", 0, {6, "dev", "", true}},
        {"brtype:dev@vob1", 0, {6, "dev", "vob1", false}},
        {"rel", 9, {9, "rel", "", true}},
        {"vob1", 4, {4, "vob1", "vob1", false}},
    };
    for (const Case& c : cases) {
        GCL_Status s;
        s.set_code(55);  // an earlier failure: success clears it
        const VDL_ObjectSelector sel = c.kind == 0 ? VDL_ObjectSelector(s, GCL_String(c.text))
                                                   : VDL_ObjectSelector(s, GCL_String(c.text), VDL_ObjSelKind(c.kind));
        EXPECT_EQ(s.code(), 0) << c.text;
        EXPECT_STREQ(sel.text().chars(), c.text);
        expect_selector(sel, c.expect, c.text);
    }
    EXPECT_EQ(calls("verdane.vob.utl_parse_objsel(kind=1)"), 4);
    EXPECT_EQ(calls("verdane.vob.utl_parse_objsel(kind=9)"), 1);
}

TEST_F(ObjSelTest, FailedParseKeepsTheParsersCodeAndAnEmptySelector) {
    const char* texts[] = {"bogus:x", "", "a.c"};
    const int codes[] = {TBS_ST_INVALID, TBS_ST_INVALID, 77};
    for (int i = 0; i < 3; ++i) {
        if (codes[i] == 77) ASSERT_EQ(0, tlvd_fault_set("verdane.vob.utl_parse_objsel", 77, 1));
        GCL_Status s;
        const VDL_ObjectSelector sel(s, GCL_String(texts[i]));
        EXPECT_EQ(s.code(), codes[i]) << texts[i];
        EXPECT_TRUE(sel.is_null()) << texts[i];
        expect_selector(sel, {0, "", "", false}, texts[i]);
    }
    EXPECT_EQ(tlvd_fault_fired("verdane.vob.utl_parse_objsel"), 1);
}

TEST_F(ObjSelTest, BuildMakesTheTextAndDefaultsTheKind) {
    struct Case {
        const char* name;
        const char* kind_name;
        const char* context;
        int code;
        const char* text;
        Expect expect;
    } cases[] = {
        {"a.c", "", "", 0, "a.c", {1, "a.c", "a.c", false}},
        {"dev", "brtype", "vob1", 0, "brtype:dev@vob1", {6, "dev", "vob1", false}},
        {"dev", "brtype", "", 0, "brtype:dev", {6, "dev", "", true}},
        {"vob1", "vob", "", 0, "vob:vob1", {4, "vob1", "vob:vob1", false}},
        {"", "brtype", "", TBS_ST_INVALID, "", {0, "", "", false}},
    };
    for (const Case& c : cases) {
        GCL_Status s;
        s.set_code(55);
        const VDL_ObjectSelector sel(s, GCL_String(c.name), GCL_String(c.kind_name), GCL_String(c.context));
        EXPECT_EQ(s.code(), c.code) << c.text;
        EXPECT_STREQ(sel.text().chars(), c.text);
        expect_selector(sel, c.expect, c.text);
    }
}

TEST_F(ObjSelTest, CopiesAreIndependentAndPathnamesAreNotParsed) {
    GCL_Status s;
    const VDL_ObjectSelector first(s, GCL_String("brtype:dev@vob1"));
    VDL_ObjectSelector copy = first;
    copy.clear();
    EXPECT_TRUE(copy.is_null());
    expect_selector(first, {6, "dev", "vob1", false}, "first");
    copy = copy;
    EXPECT_TRUE(copy.is_null());

    const long parses = calls("verdane.vob.utl_parse_objsel");
    s.set_code(9);
    const VDL_ObjectSelector p(s, VDL_Pathname(GCL_String("brtype:x")));
    EXPECT_EQ(s.code(), 0);
    EXPECT_EQ(calls("verdane.vob.utl_parse_objsel"), parses);
    expect_selector(p, {1, "brtype:x", "brtype:x", false}, "pathname");

    VDL_ObjSelKind k(GCL_String("lbtype"));
    int mtype = -1;
    EXPECT_EQ(k.to_meta_type(mtype), VDSTORE_MT_LABEL_TYPE);
    EXPECT_EQ(mtype, VDSTORE_MT_LABEL_TYPE);
    EXPECT_EQ(VDL_ObjSelKind::of_meta_type(VDSTORE_MT_LABEL_TYPE), k);
    EXPECT_STREQ(k.to_string().chars(), "lbtype");
}

}  // namespace
}  // namespace libobj_test
