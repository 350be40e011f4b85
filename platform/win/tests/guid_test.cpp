/*
 * Checks that GUIDs survive conversion to narrow and wide text and back, that malformed text is
 * refused, and that the UTF-8 and UTF-16 helpers replace what they cannot decode.
 */
#include "win/guid.h"

#include <gtest/gtest.h>

TEST(Guid, TextRoundTrip) {
    const GUID g = {0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
    EXPECT_EQ(guid_to_string(g), "{1CF2B120-547D-101B-8E65-08002B2BD119}");
    GUID back{};
    // Lowercase digits are accepted, though output is uppercase.
    ASSERT_TRUE(guid_from_string("{1cf2b120-547d-101b-8e65-08002b2bd119}", &back));
    EXPECT_EQ(back, g);
}

TEST(Guid, MalformedTextIsRefused) {
    GUID g{};
    // In turn: empty, no braces, one digit short, a wrong separator, a non-hex digit.
    for (const char* bad : {"", "1CF2B120-547D-101B-8E65-08002B2BD119", "{1CF2B120-547D-101B-8E65-08002B2BD11}",
                            "{1CF2B120-547D-101B-8E65+08002B2BD119}", "{1CF2B120-547D-101B-8E65-08002B2BD11G}"}) {
        EXPECT_FALSE(guid_from_string(bad, &g)) << bad;
    }
    EXPECT_EQ(CLSIDFromString(u"not a guid", &g), CO_E_CLASSSTRING);
}

TEST(Guid, NewGuidsDifferAndRoundTripAsWideText) {
    GUID a = new_guid(), b = new_guid();
    EXPECT_NE(a, b);
    // 32 digits, 4 hyphens, 2 braces and the NUL make 39.
    OLECHAR buf[39];
    ASSERT_EQ(StringFromGUID2(a, buf, 39), 39);
    EXPECT_EQ(StringFromGUID2(a, buf, 38), 0);
    GUID c{};
    ASSERT_EQ(CLSIDFromString(buf, &c), S_OK);
    EXPECT_EQ(c, a);
}

#include "core/utf.h"

TEST(StrConv, RoundTripsAndReplacesInvalidSequences) {
    // Sequences of 1 to 4 bytes; the last becomes a surrogate pair, giving 5 units.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a, e-acute, euro, emoji
    std::u16string w = core::to_utf16(text);
    EXPECT_EQ(w, u"a\u00E9\u20AC\U0001F600");
    EXPECT_EQ(core::to_utf8(w), text);
    EXPECT_EQ(core::to_utf16("plain text"), u"plain text");
    EXPECT_EQ(core::to_utf16(""), u"");
    EXPECT_EQ(core::to_utf16("\xC3"), u"\uFFFD");
    // Each of the two bytes is replaced separately.
    EXPECT_EQ(core::to_utf16("\xC0\x80"), u"\uFFFD\uFFFD");  // overlong NUL
    EXPECT_EQ(core::to_utf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_TRUE(core::iequals(u"CLSID", u"clsid"));
    EXPECT_FALSE(core::iequals(u"CLSID", u"clsi"));
}
