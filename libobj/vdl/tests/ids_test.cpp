// Object ids and uuids: the two text forms, generation, conversion and order.
#include "vdl_ids.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Parses, generates, converts and orders object ids and uuids, running the two classes side by
// side over the same bytes. The two constants spell one value, bare and in braces: object ids are
// read back in the bare form and uuids in the braced one. Outcomes are taken from a GCL_Status,
// both its code and the messages stacked on it.
const char* const kPlain = "0f3a2b1c-dead-4bef-8001-0011223344ff";
const char* const kDisplay = "{0f3a2b1c-dead-4bef-8001-0011223344ff}";

// A status without a message stack counts as depth 0, so a successful parse can be checked with
// the same helper as a failed one.
int stack_size(const GCL_Status& s) { return s.messages() ? static_cast<int>(s.messages()->Depth()) : 0; }
std::string messages_of(const GCL_Status& s) { return s.message().chars(); }

TEST(Ids, ParseTakesThePlainAndTheDisplayForm) {
    struct Case {
        const char* text;
        int code;
    } cases[] = {{kPlain, 0}, {kDisplay, 0}, {"0F3A2B1C-DEAD-4BEF-8001-0011223344FF", 0},
                 {"", 1001}, {"not an id", 1001}, {"{0f3a2b1c-dead-4bef-8001-0011223344ff", 1001}};
    for (const Case& c : cases) {
        GCL_Status so, su;
        // The object id's status starts with a stale code, so the accepted cases show that a
        // successful parse sets it back to 0.
        so.set_code(77);
        const VDL_Oid oid(so, GCL_String(c.text));
        const VDL_Uuid uuid(su, GCL_String(c.text));
        EXPECT_EQ(so.code(), c.code) << c.text;
        EXPECT_EQ(su.code(), c.code) << c.text;
        if (c.code == 0) {
            // The third case goes in with upper-case digits and has to come out equal to kPlain,
            // so the text form is lower case whatever was typed.
            EXPECT_STREQ(oid.to_string().chars(), kPlain) << c.text;
            EXPECT_STREQ(uuid.to_display_string().chars(), kDisplay) << c.text;
            EXPECT_EQ(stack_size(so), 0);
        } else {
            EXPECT_TRUE(oid.is_null());
            EXPECT_TRUE(uuid.is_null());
            ASSERT_EQ(stack_size(so), 1) << c.text;
            ASSERT_EQ(stack_size(su), 1) << c.text;
            EXPECT_EQ(messages_of(so), "String does not represent a valid object ID.");
            EXPECT_EQ(messages_of(su), "String does not represent a valid UUID.");
        }
    }
}

TEST(Ids, GenerateFillsOnlyANullObjectId) {
    GCL_Status s;
    VDL_Oid oid;
    oid.generate(s);
    EXPECT_EQ(s.code(), 0);
    ASSERT_FALSE(oid.is_null());
    const VDL_Oid kept = oid;
    // The id is filled by now, so this call answers 1085 and must leave the bytes as they were
    // copied into kept.
    oid.generate(s);
    EXPECT_EQ(s.code(), 1085);
    EXPECT_EQ(oid, kept);

    VDL_Uuid u(VDL_Uuid::Generate{});
    EXPECT_FALSE(u.is_null());
    const VDL_Uuid before = u;
    u.generate(s);  // a uuid is generated whatever it held
    EXPECT_EQ(s.code(), 0);
    EXPECT_NE(u, before);
}

TEST(Ids, ObjectIdAndUuidShareTheirBytes) {
    GCL_Status s;
    const VDL_Uuid uuid(s, GCL_String(kPlain));
    const VDL_Oid oid(uuid);
    EXPECT_EQ(oid.to_uuid(), uuid);
    EXPECT_STREQ(oid.to_string().chars(), uuid.to_string().chars());
    EXPECT_EQ(oid.hash(), uuid.hash());
    std::ostringstream out;
    out << uuid;
    EXPECT_EQ(out.str(), kPlain);
    EXPECT_TRUE(VDL_Oid().is_null());
    EXPECT_TRUE(VDL_Uuid().is_null());
}

TEST(Ids, OrderingOperatorsAgree) {
    GCL_Status s;
    const VDL_Oid a(s, GCL_String("00000000-0000-4000-8000-000000000001"));
    const VDL_Oid b(s, GCL_String("00000000-0000-4000-8000-000000000002"));
    const VDL_Oid pairs[][2] = {{a, b}, {b, a}, {a, a}};
    for (const auto& p : pairs) {
        const VDL_Oid &x = p[0], &y = p[1];
        const bool equal = x == y;
        // The two bools add up as integers: a pair of a and b gives 1 in either order, a with
        // itself gives 0, and a sum of 2 would mean both operators hold at once.
        EXPECT_EQ((x < y) + (x > y), equal ? 0 : 1);
        EXPECT_EQ(x <= y && x >= y, equal);
        EXPECT_EQ(x != y, !equal);
        EXPECT_EQ(x.to_uuid() < y.to_uuid(), x < y);
        EXPECT_EQ(x.to_uuid() >= y.to_uuid(), x >= y);
    }
}

}  // namespace
