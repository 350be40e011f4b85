#include "tbs.h"
#include "core/faultplan.h"
#include "site_fixture.h"
#include "vdstore/store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

tbs_oid_t oid_of(const unsigned char (&b)[16]) {
    tbs_oid_t o;
    std::memcpy(o.bytes, b, 16);
    return o;
}

const unsigned char kBytes[16] = {0x0f, 0x3a, 0x2b, 0x1c, 0xde, 0xad, 0x4b, 0xef,
                                  0x80, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0xff};
const char kPlain[] = "0f3a2b1c-dead-4bef-8001-0011223344ff";

}  // namespace

class TbsIdsTest : public tlvd::testing::SiteTest {
protected:
    void SetUp() override { ASSERT_EQ(tlvd_fault_reset(), 0); }
};

TEST_F(TbsIdsTest, TextFormsRoundTripAndAgreeWithTheStore) {
    const tbs_oid_t oid = oid_of(kBytes);
    char plain[TBS_ID_STR_SIZE], display[TBS_ID_DSTR_SIZE];
    ASSERT_EQ(tbs_oid_to_str(&oid, plain, sizeof plain), TBS_ST_OK);
    EXPECT_STREQ(plain, kPlain);
    ASSERT_EQ(tbs_oid_to_dstr(&oid, display, sizeof display), TBS_ST_OK);
    EXPECT_EQ(std::string(display), std::string("{") + kPlain + "}");

    vdstore::Oid store;
    std::memcpy(store.bytes.data(), kBytes, 16);
    EXPECT_EQ(store.text(), plain);

    tbs_oid_t back{};
    ASSERT_EQ(tbs_str_to_oid(plain, &back), TBS_ST_OK);
    EXPECT_TRUE(tbs_oid_eq(&back, &oid));
    back = TBS_OID_NULL;
    ASSERT_EQ(tbs_dstr_to_oid(display, &back), TBS_ST_OK);
    EXPECT_TRUE(tbs_oid_eq(&back, &oid));
    back = TBS_OID_NULL;
    ASSERT_EQ(tbs_dstr_to_oid(plain, &back), TBS_ST_OK);  // the plain form too
    EXPECT_TRUE(tbs_oid_eq(&back, &oid));
    back = TBS_OID_NULL;
    ASSERT_EQ(tbs_str_to_oid("0F3A2B1C-DEAD-4BEF-8001-0011223344FF", &back), TBS_ST_OK);
    EXPECT_TRUE(tbs_oid_eq(&back, &oid));

    tbs_uuid_t uuid{};
    ASSERT_EQ(tbs_str_to_uuid(plain, &uuid), TBS_ST_OK);
    EXPECT_EQ(std::memcmp(uuid.bytes, kBytes, 16), 0);
    char utext[TBS_ID_STR_SIZE], udisplay[TBS_ID_DSTR_SIZE];
    ASSERT_EQ(tbs_uuid_to_str(&uuid, utext, sizeof utext), TBS_ST_OK);
    EXPECT_STREQ(utext, plain);
    ASSERT_EQ(tbs_uuid_to_dstr(&uuid, udisplay, sizeof udisplay), TBS_ST_OK);
    EXPECT_STREQ(udisplay, display);
    tbs_uuid_t uback{};
    ASSERT_EQ(tbs_dstr_to_uuid(udisplay, &uback), TBS_ST_OK);
    EXPECT_TRUE(tbs_uuid_eq(&uback, &uuid));
    EXPECT_EQ(tbs_dstr_to_uuid("{not an id}", &uback), TBS_ST_BAD_DATA);

    char small[TBS_ID_STR_SIZE - 1];
    EXPECT_EQ(tbs_oid_to_str(&oid, small, sizeof small), TBS_ST_TOO_BIG);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(tbs_oid_to_dstr(&oid, plain, sizeof plain), TBS_ST_TOO_BIG);
    EXPECT_EQ(tbs_oid_to_str(nullptr, plain, sizeof plain), TBS_ST_INVALID);
}

TEST_F(TbsIdsTest, MalformedTextsAreRefusedAndLeaveTheTargetAlone) {
    const char* bad[] = {
        "",
        "0f3a2b1c-dead-4bef-8001-0011223344f",    // short
        "0f3a2b1c-dead-4bef-8001-0011223344fff",  // long
        "0f3a2b1cdead-4bef-8001-0011223344ff0",   // dash moved
        "0f3a2b1c-dead-4bef-8001-0011223344fg",   // not hex
        " 0f3a2b1c-dead-4bef-8001-0011223344f",   // blank
        "{0f3a2b1c-dead-4bef-8001-0011223344ff",  // open brace
        "0f3a2b1cdead4bef80010011223344ff",       // no dashes
    };
    const tbs_oid_t keep = oid_of(kBytes);
    for (const char* t : bad) {
        tbs_oid_t o = keep;
        EXPECT_EQ(tbs_str_to_oid(t, &o), TBS_ST_BAD_DATA) << t;
        EXPECT_EQ(tbs_dstr_to_oid(t, &o), TBS_ST_BAD_DATA) << t;
        EXPECT_TRUE(tbs_oid_eq(&o, &keep)) << t;
        tbs_uuid_t u{};
        EXPECT_EQ(tbs_str_to_uuid(t, &u), TBS_ST_BAD_DATA) << t;
    }
    tbs_oid_t o{};
    // The display form is no plain form: a reader tries the plain one first.
    EXPECT_EQ(tbs_str_to_oid("{0f3a2b1c-dead-4bef-8001-0011223344ff}", &o), TBS_ST_BAD_DATA);
    EXPECT_EQ(tbs_str_to_oid(nullptr, &o), TBS_ST_INVALID);
    EXPECT_EQ(tbs_dstr_to_oid(kPlain, nullptr), TBS_ST_INVALID);
}

TEST_F(TbsIdsTest, OrderEqualityAndHash) {
    tbs_oid_t a = oid_of(kBytes), b = a, c = a;
    c.bytes[15] = 0x00;  // below a in the last byte
    b.bytes[0] = 0x10;   // above a in the first byte
    EXPECT_TRUE(tbs_oid_eq(&a, &a));
    EXPECT_FALSE(tbs_oid_eq(&a, &b));
    EXPECT_LT(tbs_oid_cmp(&a, &b), 0);
    EXPECT_GT(tbs_oid_cmp(&b, &a), 0);
    EXPECT_GT(tbs_oid_cmp(&a, &c), 0);
    EXPECT_EQ(tbs_oid_cmp(&a, &a), 0);
    EXPECT_TRUE(tbs_oid_eq(nullptr, &TBS_OID_NULL));
    EXPECT_EQ(tbs_oid_to_hash32(&a), tbs_oid_to_hash32(&a));
    EXPECT_NE(tbs_oid_to_hash32(&a), tbs_oid_to_hash32(&c));

    tbs_uuid_t ua, ub;
    std::memcpy(ua.bytes, a.bytes, 16);
    std::memcpy(ub.bytes, b.bytes, 16);
    EXPECT_TRUE(tbs_uuid_eq(&ua, &ua));
    EXPECT_FALSE(tbs_uuid_eq(&ua, &ub));
    EXPECT_LT(tbs_uuid_cmp(&ua, &ub), 0);
    EXPECT_EQ(tbs_uuid_to_hash32(&ua), tbs_oid_to_hash32(&a));  // one representation
    EXPECT_TRUE(tbs_uuid_eq(&TBS_UUID_NULL, nullptr));
}

TEST_F(TbsIdsTest, GeneratedUuidsAreNewVersionFourIds) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        tbs_uuid_t u = TBS_UUID_NULL;
        ASSERT_EQ(tbs_uuid_gen(&u), TBS_ST_OK);
        EXPECT_FALSE(tbs_uuid_eq(&u, &TBS_UUID_NULL));
        char text[TBS_ID_STR_SIZE];
        ASSERT_EQ(tbs_uuid_to_str(&u, text, sizeof text), TBS_ST_OK);
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 50u);
    EXPECT_EQ(tbs_uuid_gen(nullptr), TBS_ST_INVALID);

    ASSERT_EQ(tlvd_fault_set("verdane.tbs.uuid_gen", 1001, 1), 0);
    tbs_uuid_t u = TBS_UUID_NULL;
    EXPECT_EQ(tbs_uuid_gen(&u), 1001);
    EXPECT_TRUE(tbs_uuid_eq(&u, &TBS_UUID_NULL));
    EXPECT_EQ(tlvd_fault_fired("verdane.tbs.uuid_gen"), 1);
}

TEST_F(TbsIdsTest, VersionExtensionsAreStripped) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a.c@@/main/3", "a.c"},
        {"\\vob1\\src\\a.c@@\\main\\CHECKEDOUT", "\\vob1\\src\\a.c"},
        {"d@@\\main\\1\\a.c@@\\main\\2", "d\\a.c"},
        {"/v/vob1/d@@/main/dev/4/e@@/main/0", "/v/vob1/d/e"},
        {"a.c@@/main", "a.c"},
        {"a.c@@", "a.c"},
        {"/v/vob1/a.c", "/v/vob1/a.c"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char buf[128];
        std::strcpy(buf, c.in);
        ASSERT_EQ(tbs_strip_ver_ext_chars(buf), TBS_ST_OK) << c.in;
        EXPECT_STREQ(buf, c.out) << c.in;
    }
    EXPECT_EQ(tbs_strip_ver_ext_chars(nullptr), TBS_ST_INVALID);
}

