// Character sets and conversion with the input/output error statuses.
#include "i18n.h"
#include "core/faultplan.h"
#include "site_fixture.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace {

// Opens a set by name and records a failure without stopping the test: the ASSERT macros return
// void and cannot be used in a function with a result. The caller then passes the null on.
const i18n_charset_t* set(const char* name) {
    const i18n_charset_t* s = i18n_charset_open(name);
    EXPECT_NE(s, nullptr) << name;
    return s;
}

// What one conversion gave back. The text is filled and the terminator looked at only on success;
// status and location are set in both cases.
struct Converted {
    int status;
    std::string text;
    size_t location;
    bool terminated;  // four NUL bytes after the text
};

// Runs one conversion and copies its result, so callers have no buffer to free. An out_max of 0
// sets no limit.
Converted convert(const char* from, const char* to, const std::string& in, size_t out_max = 0) {
    // These starting values are deliberately wrong: after a failure the function must have reset
    // the pointer to null and the length to 0 itself, which the else branch checks.
    char* out = reinterpret_cast<char*>(1);
    size_t len = 99, loc = 99;
    int st = i18n_iconv_easy_ex(set(from), set(to), in.data(), in.size(), out_max, &out, &len, &loc);
    Converted c{st, {}, loc, false};
    if (st == I18N_ICONVEX_OK && out) {
        c.text.assign(out, len);
        // Four zero bytes end the text even for a reader of 16-bit or 32-bit units. They lie past
        // len and are not counted in it.
        c.terminated = out[len] == 0 && out[len + 1] == 0 && out[len + 2] == 0 && out[len + 3] == 0;
        i18n_iconv_free(out);
    } else {
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(len, 0u);
    }
    return c;
}

std::string all_latin1() {
    std::string s;
    // Starts at 1, so the string has 255 bytes and no NUL; a NUL has its own row in the table.
    for (int c = 1; c < 256; ++c) s += static_cast<char>(c);
    return s;
}

// Builds the expected UTF-8 by hand, independent of the converter. Latin-1 values equal their code
// points, so those from 0x80 up take two bytes: 0xe9 gives 0xc0 | 3 = 0xc3 and 0x80 | 0x29 = 0xa9.
std::string all_latin1_utf8() {
    std::string s;
    for (int c = 1; c < 256; ++c) {
        if (c < 0x80) s += static_cast<char>(c);
        else {
            s += static_cast<char>(0xc0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return s;
}

TEST(I18nTest, ConversionsAndTheirStatuses) {
    struct Case {
        const char* label;
        const char* from;
        const char* to;
        std::string in;
        int status;
        size_t location;
        std::string out;
    };
    // The location counts input bytes, not characters: the full length on success, otherwise the
    // start of the character that stopped the conversion. With two bytes of é in front, the
    // character Latin-1 lacks is found at 2. A sequence cut by the end of input is incomplete
    // (-1), while the same bytes followed by a NUL are invalid (-3), as no further input could
    // complete them. Rows with embedded NULs pass a length, since a plain literal would end at the
    // first one.
    const Case cases[] = {
        {"accented to Latin-1", "UTF-8", "ISO-8859-1", "h\xc3\xa9!", 0, 4, "h\xe9!"},
        {"Latin-1 to UTF-8", "ISO-8859-1", "UTF-8", "h\xe9!", 0, 3, "h\xc3\xa9!"},
        {"every Latin-1 byte", "ISO-8859-1", "UTF-8", all_latin1(), 0, 255, all_latin1_utf8()},
        {"NUL converted like a character", "UTF-8", "ISO-8859-1", std::string("a\0b", 3), 0, 3,
         std::string("a\0b", 3)},
        {"empty input", "UTF-8", "ISO-8859-1", "", 0, 0, ""},
        {"to a wide set", "UTF-8", "UTF-16LE", "\xc3\xa9", 0, 2, std::string("\xe9\0", 2)},
        {"character the target lacks", "UTF-8", "ISO-8859-1", "ab\xe2\x82\xac", -4, 2, ""},
        {"lacking after a two-byte one", "UTF-8", "ISO-8859-1", "\xc3\xa9\xc4\x80", -4, 2, ""},
        {"invalid byte", "UTF-8", "ISO-8859-1", "a\xff", -3, 1, ""},
        {"stray continuation byte", "UTF-8", "UTF-16LE", "ab\x80", -3, 2, ""},
        {"cut character followed by more", "UTF-8", "ISO-8859-1", std::string("a\xe2\x82\0", 4), -3, 1, ""},
        {"input ends inside a character", "UTF-8", "ISO-8859-1", "ab\xe2\x82", -1, 2, ""},
        {"invalid wide input", "UTF-16LE", "UTF-8", std::string("a\0\x00\xdc", 4), -3, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Converted r = convert(c.from, c.to, c.in);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.location, c.location);
        // For a failed row convert() has already checked that no output came back.
        if (c.status == 0) {
            EXPECT_EQ(r.text, c.out);
            EXPECT_TRUE(r.terminated);
        }
    }
}

TEST(I18nTest, OutputLimit) {
    // The literal is split because a hex escape takes as many hex digits as follow, and "c" and
    // "d" are hex digits. Three output bytes hold a, b and 0xe9, which used 4 input bytes.
    Converted full = convert("UTF-8", "ISO-8859-1", "ab\xc3\xa9" "cd", 3);
    EXPECT_EQ(full.status, I18N_ICONVEX_OUTPUT_FULL);
    EXPECT_EQ(full.location, 4u);  // "ab" and the two-byte character went in
    // The whole result is exactly 5 bytes long, so the limit is inclusive and the terminating
    // zeros do not count towards it.
    Converted exact = convert("UTF-8", "ISO-8859-1", "ab\xc3\xa9" "cd", 5);
    EXPECT_EQ(exact.status, 0);
    EXPECT_EQ(exact.text, "ab\xe9" "cd");
}

TEST(I18nTest, LongInputGrowsTheOutput) {
    std::string in;
    // 50000 characters of two bytes each become 50000 UTF-16 units, again 100000 bytes. Checking
    // the last unit shows that the tail survived the growth.
    for (int i = 0; i < 50000; ++i) in += "\xc3\xa9";
    Converted r = convert("UTF-8", "UTF-16LE", in);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.text.size(), 100000u);
    EXPECT_EQ(r.text.substr(99998), std::string("\xe9\0", 2));
}

TEST(I18nTest, StatefulTargetGetsItsClosingShift) {
    Converted r = convert("UTF-8", "ISO-2022-JP", "a\xe6\x97\xa5");  // "a" and a kanji
    ASSERT_EQ(r.status, 0);
    ASSERT_GE(r.text.size(), 3u);
    // ISO-2022-JP enters its kanji set with an escape sequence and has to end in ASCII, selected
    // by ESC ( B. iconv writes this closing sequence only when it is called once more without
    // input, so leaving out that last call would lose it.
    EXPECT_EQ(r.text.substr(r.text.size() - 3), "\x1b(B");
}

TEST(I18nTest, BadArguments) {
    const i18n_charset_t* u = set("UTF-8");
    char* out = nullptr;
    // A value other than 0, to see that the location is reset even when the arguments are refused.
    size_t loc = 7;
    EXPECT_EQ(i18n_iconv_easy_ex(nullptr, u, "a", 1, 0, &out, nullptr, &loc), I18N_ICONVEX_ERROR);
    EXPECT_EQ(loc, 0u);
    EXPECT_EQ(i18n_iconv_easy_ex(u, nullptr, "a", 1, 0, &out, nullptr, nullptr), I18N_ICONVEX_ERROR);
    EXPECT_EQ(i18n_iconv_easy_ex(u, u, "a", 1, 0, nullptr, nullptr, nullptr), I18N_ICONVEX_ERROR);
    EXPECT_EQ(i18n_iconv_easy_ex(u, u, nullptr, 1, 0, &out, nullptr, nullptr), I18N_ICONVEX_ERROR);
    EXPECT_EQ(out, nullptr);
    // A null input is accepted when its length is 0. The result is then a real empty string that
    // must be freed, not a null pointer.
    ASSERT_EQ(i18n_iconv_easy_ex(u, u, nullptr, 0, 0, &out, nullptr, nullptr), 0);
    EXPECT_STREQ(out, "");
    i18n_iconv_free(out);
    i18n_iconv_free(nullptr);

    EXPECT_EQ(i18n_charset_open("NO-SUCH-CODE-SET"), nullptr);
    EXPECT_EQ(i18n_charset_open(nullptr), nullptr);
    EXPECT_EQ(i18n_charset_open_special(2), nullptr);
    // Both ways of opening UTF-8 give the same pointer.
    EXPECT_EQ(i18n_charset_open("UTF-8"), i18n_charset_open_special(I18N_CHARSET_UTF8));
    EXPECT_STREQ(i18n_charset_name(nullptr), "");
}

TEST(I18nTest, StatusNames) {
    // Values on either side of the known range, -6 and 3, fall back to the unknown name.
    const std::pair<int, const char*> names[] = {
        {0, "I18N_ICONVEX_OK"},
        {-1, "I18N_ICONVEX_INPUT_INCOMPLETE"},
        {-2, "I18N_ICONVEX_OUTPUT_FULL"},
        {-3, "I18N_ICONVEX_INPUT_CONV_ERROR"},
        {-4, "I18N_ICONVEX_OUTPUT_CONV_ERROR"},
        {-5, "I18N_ICONVEX_ERROR"},
        {-6, "I18N_CONVERT_UNKNOWN_ERROR"},
        {3, "I18N_CONVERT_UNKNOWN_ERROR"},
    };
    for (const auto& [st, name] : names) EXPECT_STREQ(i18n_iconv_status_name(st), name) << st;
}

// The process is still in the "C" locale here (nothing chose one).
TEST(I18nTest, LocalSetFromTheEnvironmentWhenNoneWasChosen) {
    // A query only: null changes nothing. The test depends on this state, because a locale chosen
    // earlier would take precedence over the environment.
    ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
    // setenv does not alter the locale of the process, so the differing answers below come from
    // reading the environment at the time of the call. LC_ALL is used because it overrides the
    // other locale variables.
    setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_STREQ(i18n_charset_name(i18n_charset_open_special(I18N_CHARSET_LOCAL)), "UTF-8");
    setenv("LC_ALL", "C", 1);
    EXPECT_STREQ(i18n_charset_name(i18n_charset_open_special(I18N_CHARSET_LOCAL)), "ANSI_X3.4-1968");
    unsetenv("LC_ALL");
}

TEST(I18nTest, LocalSetOfTheChosenLocale) {
    // The environment and the chosen locale disagree on purpose; the chosen one must win.
    setenv("LC_ALL", "C", 1);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    EXPECT_STREQ(i18n_charset_name(i18n_charset_open_special(I18N_CHARSET_LOCAL)), "UTF-8");
    // Puts back the "C" locale that the test before this one asserts, in case the tests run in
    // another order or repeatedly.
    std::setlocale(LC_CTYPE, "C");
    unsetenv("LC_ALL");
}

TEST(I18nTest, FaultPlan) {
    tlvd::testing::ScopedSite site;
    ASSERT_EQ(tlvd_fault_reset(), 0);
    ASSERT_EQ(tlvd_fault_set("verdane.i18n.iconv_easy_ex", I18N_ICONVEX_OUTPUT_FULL, 1), 0);
    // convert() also checks here that a planned failure leaves a null pointer and length 0, like a
    // real one.
    EXPECT_EQ(convert("UTF-8", "ISO-8859-1", "abc").status, I18N_ICONVEX_OUTPUT_FULL);
    EXPECT_EQ(tlvd_fault_fired("verdane.i18n.iconv_easy_ex"), 1);
    EXPECT_EQ(convert("UTF-8", "ISO-8859-1", "abc").text, "abc");
    EXPECT_EQ(tlvd_fault_calls("verdane.i18n.iconv_easy_ex"), 2);
    // One free for two conversions: the failed one had no buffer to release.
    EXPECT_EQ(tlvd_fault_calls("verdane.i18n.iconv_free"), 1);

    ASSERT_EQ(tlvd_fault_set("verdane.i18n.charset_open_special", 1, 1), 0);
    EXPECT_EQ(i18n_charset_open_special(I18N_CHARSET_UTF8), nullptr);
    EXPECT_EQ(tlvd_fault_fired("verdane.i18n.charset_open_special"), 1);
    EXPECT_NE(i18n_charset_open_special(I18N_CHARSET_UTF8), nullptr);
    // Leaves no plan behind for tests that do not reset it themselves.
    tlvd_fault_reset();
}

}  // namespace
