#include "strutl.h"
#include "core/faultplan.h"
#include "site_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

class StrutlTextTest : public tlvd::testing::SiteTest {
protected:
    void SetUp() override { ASSERT_EQ(tlvd_fault_reset(), 0); }
};

TEST_F(StrutlTextTest, StrtolReadsWholeNumbersOnly) {
    struct {
        const char* text;
        int base;
        tbs_status_t st;
        long value;
    } cases[] = {
        {"42", 0, TBS_ST_OK, 42},
        {"  -17", 0, TBS_ST_OK, -17},
        {"+8", 10, TBS_ST_OK, 8},
        {"0x1F", 0, TBS_ST_OK, 31},
        {"017", 0, TBS_ST_OK, 15},
        {"017", 10, TBS_ST_OK, 17},
        {"zz", 36, TBS_ST_OK, 1295},
        {"0", 0, TBS_ST_OK, 0},
        {"9223372036854775807", 10, TBS_ST_OK, LONG_MAX},
        {"-9223372036854775808", 10, TBS_ST_OK, LONG_MIN},
        {"9223372036854775808", 10, TBS_ST_TOO_BIG, 0},
        {"", 0, TBS_ST_INVALID, 0},
        {"   ", 0, TBS_ST_INVALID, 0},
        {"12abc", 0, TBS_ST_INVALID, 0},
        {"12 ", 0, TBS_ST_INVALID, 0},
        {"08", 0, TBS_ST_INVALID, 0},
        {"- 5", 0, TBS_ST_INVALID, 0},
        {"--5", 0, TBS_ST_INVALID, 0},
        {"0x", 0, TBS_ST_INVALID, 0},
        {"5", 1, TBS_ST_INVALID, 0},
        {"5", 37, TBS_ST_INVALID, 0},
    };
    for (const auto& c : cases) {
        long v = -999;
        EXPECT_EQ(strutl_strtol(c.text, c.base, &v), c.st) << c.text << " base " << c.base;
        EXPECT_EQ(v, c.st == TBS_ST_OK ? c.value : -999) << c.text;
    }
    long v = 0;
    EXPECT_EQ(strutl_strtol(nullptr, 0, &v), TBS_ST_INVALID);
    EXPECT_EQ(strutl_strtol("1", 0, nullptr), TBS_ST_INVALID);
}

TEST_F(StrutlTextTest, U32ToStrPadsAndConverts) {
    struct {
        uint32_t value;
        int base, width;
        const char* text;
    } cases[] = {
        {0, 10, 10, "0000000000"}, {1234, 10, -1, "1234"}, {1234, 10, 2, "1234"},
        {255, 16, 4, "00ff"},      {4294967295u, 10, 0, "4294967295"},
        {5, 2, -1, "101"},         {35, 36, -1, "z"},
    };
    for (const auto& c : cases) {
        const char* t = strutl_u32tostr(c.value, c.base, c.width);
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t, c.text);
    }
    EXPECT_EQ(strutl_u32tostr(1, 1, -1), nullptr);
    EXPECT_EQ(strutl_u32tostr(1, 37, -1), nullptr);
}

TEST_F(StrutlTextTest, FindStrAndCaseBlindComparison) {
    size_t pos = 99;
    EXPECT_EQ(strutl_find_str("Microsoft Windows 95", 0, "Windows 9", &pos), 1);
    EXPECT_EQ(pos, 10u);
    EXPECT_EQ(strutl_find_str("abcabc", 1, "abc", &pos), 1);
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(strutl_find_str("Windows NT", 0, "Windows 9", &pos), 0);
    EXPECT_EQ(strutl_find_str("abc", 4, "c", &pos), 0);
    EXPECT_EQ(strutl_find_str("abc", 0, "", &pos), 0);
    EXPECT_EQ(strutl_find_str(nullptr, 0, "a", &pos), 0);

    EXPECT_EQ(strutl_stricoll("HostA", "hosta"), 0);
    EXPECT_LT(strutl_stricoll("alpha", "BETA"), 0);
    EXPECT_GT(strutl_stricoll("Beta", "alpha"), 0);
    EXPECT_NE(strutl_stricoll("host1", "host2"), 0);
    EXPECT_LT(strutl_stricoll("ab", "abc"), 0);
    EXPECT_LT(strutl_stricoll(nullptr, ""), 0);
    EXPECT_EQ(strutl_stricoll(nullptr, nullptr), 0);
}

TEST_F(StrutlTextTest, CpyBufCutsAtCharacterBoundaries) {
    char buf[6];
    EXPECT_EQ(strutl_cpy_buf(buf, sizeof buf, "abcde"), TBS_ST_OK);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(strutl_cpy_buf(buf, sizeof buf, "abcdef"), TBS_ST_TOO_BIG);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(strutl_cpy_buf(buf, sizeof buf, "abc\xc3\xa9\xc3\xa9"), TBS_ST_TOO_BIG);  // "abcéé"
    EXPECT_STREQ(buf, "abc\xc3\xa9");
    EXPECT_EQ(strutl_cpy_buf(buf, sizeof buf, "abcd\xc3\xa9"), TBS_ST_TOO_BIG);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(strutl_cpy_buf(buf, 0, "a"), TBS_ST_INVALID);
    EXPECT_EQ(strutl_cpy_buf(buf, sizeof buf, nullptr), TBS_ST_INVALID);
}

TEST_F(StrutlTextTest, ReadGivesTheWholeFile) {
    const fs::path file = site() / "spec.txt";
    std::string content = "element * CHECKEDOUT\nelement * /main/LATEST\n";
    content += std::string(20000, 'x');  // more than one read
    std::ofstream(file, std::ios::binary) << content;
    size_t len = 0;
    char* text = strutl_read(STRUTL_READ_FILE, file.c_str(), nullptr, &len, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(len, content.size());
    EXPECT_EQ(std::string(text), content);
    stg_free(text);

    stg_area_t area = stg_create_area(0);
    text = strutl_read(STRUTL_READ_FILE, file.c_str(), area, nullptr, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), content);
    stg_delete_area(&area);

    errno = 0;
    EXPECT_EQ(strutl_read(STRUTL_READ_FILE, (site() / "none").c_str(), nullptr, &len, 0), nullptr);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(strutl_read(STRUTL_READ_FILE, site().c_str(), nullptr, &len, 0), nullptr);
    EXPECT_EQ(errno, EISDIR);
    errno = 0;
    EXPECT_EQ(strutl_read(0, file.c_str(), nullptr, &len, 0), nullptr);
    EXPECT_EQ(errno, EINVAL);

    ASSERT_EQ(tlvd_fault_set("verdane.strutl.read", EIO, 1), 0);
    errno = 0;
    EXPECT_EQ(strutl_read(STRUTL_READ_FILE, file.c_str(), nullptr, &len, 0), nullptr);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(tlvd_fault_fired("verdane.strutl.read"), 1);
    EXPECT_EQ(tlvd_fault_calls("verdane.stg.alloc"), 0);  // internal use is not counted
}
