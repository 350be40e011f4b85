/*
 * Checks the two conversions between UTF-8 and UTF-16 against literal strings whose lengths are
 * known in both encodings. One test follows the usual two-step call, first asking for the size and
 * then filling a buffer, and the others probe short buffers, malformed text and bad arguments. A
 * refused call returns 0 and leaves its reason in the thread's last error, so the failure checks
 * clear that value first. The tests share no state beyond it.
 */
#include "win/stringapiset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StringApiSet, ConvertsBothWaysWithSizesAndTerminators) {
    // The bytes are 2 + 2 + 2 + 1 + 1 + 4 = 12, while the wide form has 8 units because the last
    // character takes a surrogate pair. The literal is split before the e, which would otherwise
    // be read as another hex digit of \x9F.
    const std::string narrow = "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80";  // "Grüße " and one astral character
    const std::u16string wide = u"Gr\u00FC\u00DFe \U0001F600";
    for (UINT cp : {UINT(CP_UTF8), UINT(CP_ACP)}) {
        SCOPED_TRACE(cp);
        // Counted source: no terminator; 0 asks for the size.
        EXPECT_EQ(MultiByteToWideChar(cp, 0, narrow.data(), int(narrow.size()), nullptr, 0), int(wide.size()));
        std::u16string w(wide.size(), u'x');
        EXPECT_EQ(MultiByteToWideChar(cp, 0, narrow.data(), int(narrow.size()), w.data(), int(w.size())),
                  int(wide.size()));
        EXPECT_EQ(w, wide);

        // -1: the terminator is converted and counted.
        EXPECT_EQ(WideCharToMultiByte(cp, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr), int(narrow.size() + 1));
        // Sixteen bytes for a 13-byte result: the x at index 13 must survive, which shows that
        // nothing is written there after the terminator.
        std::string n(narrow.size() + 4, 'x');
        EXPECT_EQ(WideCharToMultiByte(cp, 0, wide.c_str(), -1, n.data(), int(n.size()), nullptr, nullptr),
                  int(narrow.size() + 1));
        EXPECT_EQ(n.substr(0, narrow.size() + 1), narrow + '\0');
        EXPECT_EQ(n[narrow.size() + 1], 'x');
        EXPECT_EQ(MultiByteToWideChar(cp, 0, narrow.c_str(), -1, nullptr, 0), int(wide.size() + 1));
    }
}

TEST(StringApiSet, TooSmallABufferAnswersZeroAndInsufficientBuffer) {
    char16_t w[3] = {u'x', u'x', u'x'};
    SetLastError(0);
    // With -1 the four letters and the terminator need 5 units, and 3 are offered.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcd", -1, w, 3), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    char n[4] = {'x', 'x', 'x', 'x'};
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00FC\u00FC", 2, n, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    // Two characters of 2 bytes each fit exactly, since a counted source gets no terminator.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00FC\u00FC", 2, n, 4, nullptr, nullptr), 4);
}

TEST(StringApiSet, InvalidInputIsReplacedUnlessRefused) {
    // The expected text has one U+FFFD for each bad byte, so the two bytes of the truncated
    // sequence give two and the three of the encoded surrogate give three.
    struct Case {
        const char* name;
        std::string narrow;
        std::u16string replaced;
    } cases[] = {
        {"stray continuation byte", "a\x80" "b", u"a\uFFFDb"},
        {"truncated sequence", "a\xE2\x82", u"a\uFFFD\uFFFD"},
        {"overlong form", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int len = int(c.narrow.size());
        std::u16string w(16, u'\0');
        const int n = MultiByteToWideChar(CP_UTF8, 0, c.narrow.data(), len, w.data(), 16);
        EXPECT_EQ(w.substr(0, size_t(n)), c.replaced);
        SetLastError(0);
        // The same bytes under the strict flag must fail as a whole, even where part of them is
        // valid.
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.narrow.data(), len, w.data(), 16), 0);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
    }
    // A lone surrogate in UTF-16.
    const char16_t lone[] = {u'a', char16_t(0xD800), u'b'};
    char n[16];
    // 1 byte for a, 3 for U+FFFD and 1 for b.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 3, n, 16, nullptr, nullptr), 5);
    EXPECT_EQ(std::string(n, 5), "a\xEF\xBF\xBD" "b");
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, n, 16, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
    // Valid input passes the strict flag.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xE2\x82\xAC", 3, nullptr, 0), 1);
}

TEST(StringApiSet, RefusesBadArguments) {
    char16_t w[8];
    char n[8];
    BOOL used = FALSE;
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; the buffers and
        // the BOOL reach them as arguments.
        int (*call)(char16_t*, char*, BOOL*);
        DWORD error;
    } cases[] = {
        {"other code page", [](char16_t* w, char*, BOOL*) { return MultiByteToWideChar(1252, 0, "a", 1, w, 8); },
         ERROR_INVALID_PARAMETER},
        {"empty source", [](char16_t* w, char*, BOOL*) { return MultiByteToWideChar(CP_UTF8, 0, "a", 0, w, 8); },
         ERROR_INVALID_PARAMETER},
        {"null source", [](char16_t* w, char*, BOOL*) { return MultiByteToWideChar(CP_UTF8, 0, nullptr, 1, w, 8); },
         ERROR_INVALID_PARAMETER},
        {"negative length", [](char16_t* w, char*, BOOL*) { return MultiByteToWideChar(CP_UTF8, 0, "a", -2, w, 8); },
         ERROR_INVALID_PARAMETER},
        {"null destination",
         [](char16_t*, char*, BOOL*) { return MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 8); },
         ERROR_INVALID_PARAMETER},
        {"unknown flag", [](char16_t* w, char*, BOOL*) { return MultiByteToWideChar(CP_UTF8, 0x1, "a", 1, w, 8); },
         ERROR_INVALID_FLAGS},
        {"wide flag on narrow source",
         [](char16_t* w, char*, BOOL*) { return MultiByteToWideChar(CP_UTF8, WC_ERR_INVALID_CHARS, "a", 1, w, 8); },
         ERROR_INVALID_FLAGS},
        {"default character",
         [](char16_t*, char* n, BOOL*) { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, n, 8, "?", nullptr); },
         ERROR_INVALID_PARAMETER},
        {"used default flag",
         [](char16_t*, char* n, BOOL* used) { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, n, 8, nullptr, used); },
         ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(c.call(w, n, &used), 0);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

}  // namespace
