/*
 * Checks the memory layout of BSTRs and their rules for null, by looking at raw bytes as well as
 * through the API. The tests share no state: each allocates its own strings and gives them up
 * before it ends.
 */
#include "win/oleauto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The byte count lies in the four bytes before the first character; memcpy reads it without
// breaking aliasing rules.
uint32_t prefix(BSTR b) {
    uint32_t n;
    std::memcpy(&n, reinterpret_cast<const char*>(b) - 4, 4);
    return n;
}

TEST(Bstr, LengthPrefixTerminatorAndEmbeddedNuls) {
    const char16_t text[] = u"ab\0cd";
    BSTR b = SysAllocStringLen(text, 5);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 5u);
    EXPECT_EQ(SysStringByteLen(b), 10u);
    EXPECT_EQ(prefix(b), 10u);
    EXPECT_EQ(std::u16string(b, 5), std::u16string(text, 5));
    // The terminator follows the five counted characters and is not part of the length.
    EXPECT_EQ(b[5], u'\0');
    // SysAllocString stops at the first NUL.
    BSTR c = SysAllocString(text);
    EXPECT_EQ(SysStringLen(c), 2u);
    SysFreeString(b);
    SysFreeString(c);
}

TEST(Bstr, NullIsDistinctFromEmpty) {
    BSTR none = SysAllocString(nullptr);
    BSTR empty = SysAllocString(u"");
    EXPECT_EQ(none, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], u'\0');
    EXPECT_EQ(SysStringLen(none), 0u);
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(SysStringByteLen(none), 0u);
    SysFreeString(none);  // freeing NULL is allowed
    SysFreeString(empty);
}

TEST(Bstr, ByteLengthKeepsOddLengthsAndZeroFillsWithoutSource) {
    BSTR b = SysAllocStringByteLen("abc", 3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringByteLen(b), 3u);
    // Three bytes hold one whole character; the odd byte is dropped from this count.
    EXPECT_EQ(SysStringLen(b), 1u);
    const char* bytes = reinterpret_cast<const char*>(b);
    EXPECT_EQ(std::string(bytes, 3), "abc");
    EXPECT_EQ(bytes[3], '\0');
    EXPECT_EQ(bytes[4], '\0');
    SysFreeString(b);

    BSTR z = SysAllocStringLen(nullptr, 4);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(SysStringLen(z), 4u);
    for (int i = 0; i <= 4; ++i) EXPECT_EQ(z[i], u'\0');
    SysFreeString(z);
}

TEST(Bstr, ReallocMayTakeItsOwnCharacters) {
    BSTR b = SysAllocString(u"hello world");
    // The source lies inside the block being replaced, so it has to be copied before the old block
    // is freed.
    ASSERT_TRUE(SysReAllocString(&b, b + 6));
    EXPECT_EQ(std::u16string(b), u"world");
    ASSERT_TRUE(SysReAllocStringLen(&b, b, 3));
    EXPECT_EQ(std::u16string(b, SysStringLen(b)), u"wor");
    ASSERT_TRUE(SysReAllocString(&b, nullptr));
    EXPECT_EQ(b, nullptr);
    EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}

}  // namespace
