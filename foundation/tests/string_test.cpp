// Handles, bodies, strings and storage areas.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "gcl_stgarea.h"
#include "gcl_string.h"
#include "core/faultplan.h"
#include "site_fixture.h"

namespace {

// A body that counts its deletions.
struct CountedBody : GCL_Body {
    // The counter belongs to the test and is written from the destructor, so it must outlive the
    // body. The tests declare it before their handles, which are therefore destroyed first.
    explicit CountedBody(int* deleted) : deleted_(deleted) {}
    ~CountedBody() override { ++*deleted_; }
    bool is_null() const override { return false; }
    // Equality is by address: two bodies that share one counter still differ.
    bool equals(const GCL_Body* o) const override { return o == this; }
    int* deleted_;
};

// Follows one body through the counts 0, 1, 2, 1 and 0. The deletion counter shows the moment of
// release, because the body itself can't be asked once it is gone.
TEST(Handle, CountsAndDeletesAtLastRelease) {
    int deleted = 0;
    auto* body = new CountedBody(&deleted);
    // A new body starts at zero, since the code that creates it holds no reference. The first
    // handle brings the count to 1.
    EXPECT_EQ(body->refcount(), 0);
    {
        GCL_HandleBase a(body);
        EXPECT_EQ(body->refcount(), 1);
        GCL_HandleBase b(a);
        a = a;  // self-assignment keeps the body
        EXPECT_EQ(body->refcount(), 2);
        // Clearing gives up one share, so the count goes from 2 to 1 and the body stays alive for
        // the other handle.
        b.clear();
        EXPECT_TRUE(b.is_null());
        EXPECT_FALSE(a.is_null());
        EXPECT_EQ(deleted, 0);
    }
    // The end of the block released the last handle. Exactly 1 also rules out a second deletion by
    // the cleared handle.
    EXPECT_EQ(deleted, 1);
}

TEST(Handle, PrintWritesReferenceCount) {
    int deleted = 0;
    GCL_HandleBase h(new CountedBody(&deleted));
    // The second handle exists to make the printed count 2, which tells a real count from a fixed
    // 1.
    GCL_HandleBase h2(h);
    std::ostringstream out;
    out << h;
    EXPECT_EQ(out.str(), "Reference Count: 2\n");  // untitled block: no header, no prefix at depth 0
    std::ostringstream none;
    // A handle without a body prints nothing at all, not a count of zero.
    none << GCL_HandleBase();
    EXPECT_EQ(none.str(), "");
}

// The cases fit three bands: twice the wanted size below 64 with a floor of 8, one and a half
// times from 64 to 255, and one and a quarter times from 256. So 4 gives 8, 5 gives 10, 255 gives
// 382 (382.5 cut down) and 300 gives 375. The pairs 63/64 and 255/256 pin the band edges.
TEST(String, CapacityRule) {
    const struct { uint32_t wanted, capacity; } cases[] = {
        {1, 8}, {4, 8}, {5, 10}, {63, 126}, {64, 96}, {100, 150}, {255, 382}, {256, 320}, {300, 375}};
    for (const auto& c : cases) EXPECT_EQ(GCL_StringRep::capacity_for(c.wanted), c.capacity) << c.wanted;
}

// There are two kinds of empty string. One built from empty or null text has no body, while a
// default one holds the shared empty body. They compare equal as text but not as handles.
TEST(String, EmptyStringsAndIdentity) {
    GCL_String none("");
    GCL_String null_text(nullptr);
    GCL_String shared;
    GCL_String shared2;
    EXPECT_EQ(none.body(), nullptr);
    EXPECT_EQ(null_text.body(), nullptr);
    // A null text is empty even when a length comes with it: nothing is read.
    EXPECT_EQ(GCL_String(nullptr, 5).body(), nullptr);
    GCL_String appended("ab");
    appended.append(static_cast<const char*>(nullptr), 3);
    EXPECT_STREQ(appended.chars(), "ab");
    EXPECT_STREQ(none.chars(), "");
    // compare looks at the text, so the missing body and the shared empty body come out equal
    // here, unlike with the == below.
    EXPECT_EQ(none.compare(shared), 0);
    EXPECT_TRUE(none == null_text);
    EXPECT_FALSE(none == shared);  // handle identity: no body against the shared body
    EXPECT_TRUE(shared == shared2);
    EXPECT_EQ(shared.body(), GCL_StringRep::empty());
    EXPECT_EQ(GCL_StringRep::empty()->capacity(), 8u);
    EXPECT_TRUE(shared.is_null());
    // A repeat count of zero takes the form without a body, as empty text does.
    EXPECT_EQ(GCL_String('x', 0).body(), nullptr);
    EXPECT_STREQ(GCL_String('x', 3).chars(), "xxx");
    EXPECT_STREQ(GCL_String("abcdef", 3).chars(), "abc");
}

// The first differing byte decides before length does, so "b" is above "abcd". Length counts only
// when one text is a prefix of the other. Bytes compare as unsigned: 0xe9 is above 'z', which a
// signed char would put below it.
TEST(String, Compare) {
    const struct { const char* a; const char* b; int r; } cases[] = {
        {"ab", "abc", -1}, {"abc", "ab", 1}, {"b", "abcd", 1}, {"abc", "abc", 0},
        {"", "a", -1}, {"\xe9", "z", 1}};
    for (const auto& c : cases) EXPECT_EQ(GCL_String(c.a).compare(GCL_String(c.b)), c.r) << c.a << "/" << c.b;
    // The lengths are given, so the comparison must go on past the zero byte to reach b against c.
    EXPECT_EQ(GCL_String("a\0b", 3).compare(GCL_String("a\0c", 3)), -1);
}

TEST(String, AppendInPlaceAndCopyOnWrite) {
    GCL_String s("abc");
    // Kept to show that the next append writes into the same storage: 5 characters still fit the
    // capacity chosen for 3.
    const char* buffer = s.rep()->buffer();
    s.append(GCL_String("de"));
    EXPECT_EQ(s.rep()->buffer(), buffer);
    EXPECT_STREQ(s.chars(), "abcde");

    // A second handle on the body forces the next append to copy first, otherwise the text of the
    // other string would change too.
    GCL_String other(s);
    s.append("f");
    EXPECT_STREQ(s.chars(), "abcdef");
    EXPECT_STREQ(other.chars(), "abcde");
    EXPECT_NE(s.body(), other.body());

    GCL_String grow("x");
    // A hundred single appends cross the capacity several times, so the text must survive each
    // move to a larger buffer.
    for (int i = 0; i < 100; ++i) grow.append("y");
    EXPECT_EQ(grow.length(), 101u);
    EXPECT_GT(grow.rep()->capacity(), grow.length());
}

// The source of an edit may be the text being edited. Moving the tail first would change the
// source before it is read: inserting "xyz" at 1 in itself must give x, xyz, yz.
TEST(String, SelfAppendAndInsertCopyFirst) {
    GCL_String s("abc");
    s.append(s);
    EXPECT_STREQ(s.chars(), "abcabc");
    GCL_String t("xyz");
    t.insert(1, t);
    EXPECT_STREQ(t.chars(), "xxyzyz");
    GCL_String u("hello world");
    u.replace(0, 5, u.substring(6));  // source from another body
    EXPECT_STREQ(u.chars(), "world world");
    GCL_String v("abcdef");
    v.splice(0, 2, v.chars() + 3, 3);  // source inside the own text
    EXPECT_STREQ(v.chars(), "defcdef");
}

TEST(String, SpliceReplaceInsertSubstring) {
    GCL_String s("hello");
    s.splice(0, 5, "", 0);
    // An edit that leaves no text drops the body, so the string becomes the form without one
    // rather than a body of length 0.
    EXPECT_EQ(s.body(), nullptr);
    EXPECT_STREQ(s.chars(), "");

    GCL_String r("abcdef");
    r.replace(2, 100, GCL_String("XY"));  // count cut to the end
    EXPECT_STREQ(r.chars(), "abXY");
    // The last argument limits the source: two characters of "123" replace the "b".
    r.replace(1, 1, GCL_String("123"), 2);
    EXPECT_STREQ(r.chars(), "a12XY");
    r.insert(0, GCL_String(">"));
    r.insert(r.length(), GCL_String("<"));
    EXPECT_STREQ(r.chars(), ">a12XY<");
    r.append(GCL_String("tail"), 2);
    r.append("0123", 1);
    EXPECT_STREQ(r.chars(), ">a12XY<ta0");

    GCL_String t("0123456789");
    EXPECT_STREQ(t.substring(3, 4).chars(), "3456");
    EXPECT_STREQ(t.substring(7).chars(), "789");
    EXPECT_STREQ(t.substring(8, 50).chars(), "89");
    // A start equal to the length is allowed and yields the shared empty body. One position
    // further is an error.
    EXPECT_EQ(t.substring(10).body(), GCL_StringRep::empty());

    std::ostringstream out;
    out << t << GCL_String("");
    EXPECT_EQ(out.str(), "0123456789");
}

// Positions are byte offsets, and the two-byte é starts at 1 and 4. A search from 2 begins inside
// the first é and must pass over its second byte to find the one at 4.
TEST(String, FindCharIsMultibyteAware) {
    GCL_String s("a\xc3\xa9" "b\xc3\xa9");  // a é b é
    EXPECT_EQ(s.find_char(GCL_String("\xc3\xa9")), 1u);
    EXPECT_EQ(s.find_char(GCL_String("\xc3\xa9"), 2), 4u);
    EXPECT_EQ(s.find_char(GCL_String("b")), 3u);
    EXPECT_EQ(s.find_char(GCL_String("z")), GCL_String::npos);
    EXPECT_EQ(s.find_char(GCL_String("a"), s.length()), GCL_String::npos);
    EXPECT_EQ(GCL_String().find_char(GCL_String("a")), GCL_String::npos);
}

// Random edits against std::string, with other handles sharing the body at
// times, so both the in-place and the copy-on-write paths run.
TEST(String, ModelAgainstStdString) {
    // The seed is fixed, so a failing step comes up again when the same build is run again.
    std::mt19937 rng(4101);
    GCL_String s;
    std::string m;
    GCL_String shared;
    std::string shared_text;
    for (int step = 0; step < 3000; ++step) {
        const uint32_t n = static_cast<uint32_t>(m.size());
        std::string piece(rng() % 6, static_cast<char>('a' + rng() % 26));
        switch (rng() % 7) {
        case 0: s.append(piece.c_str()); m += piece; break;
        case 1: {
            const uint32_t p = rng() % (n + 1);
            s.insert(p, GCL_String(piece.c_str()));
            m.insert(p, piece);
            break;
        }
        case 2: {
            // splice reports a range past the end, so the count is kept within the n - p
            // characters that remain.
            const uint32_t p = rng() % (n + 1), c = rng() % (n - p + 1);
            s.splice(p, c, piece.data(), static_cast<uint32_t>(piece.size()));
            m.replace(p, c, piece);
            break;
        }
        case 3: {
            const uint32_t p = rng() % (n + 1), c = rng() % 10;
            s.replace(p, c, GCL_String(piece.c_str()));
            // replace cuts a long count by itself, so the model gets the cut count. With n = 5, p
            // = 3 and c = 9 both sides remove 2.
            m.replace(p, std::min<size_t>(c, n - p), piece);
            break;
        }
        // Appending to itself doubles the text, so the string is reset past 400 characters to keep
        // the run small.
        case 4: s.append(s); m += m; if (m.size() > 400) { s = GCL_String(); m.clear(); } break;
        case 5: shared = s; shared_text = m; break;
        case 6: {
            const uint32_t p = rng() % (n + 1), len = rng() % 8;
            ASSERT_EQ(std::string(s.substring(p, len).chars()), m.substr(p, len));
            break;
        }
        }
        ASSERT_EQ(s.length(), m.size());
        ASSERT_EQ(std::string(s.chars(), s.length()), m);
        // Checked after each step, because an edit of s that wrote into the shared body would show
        // up here.
        ASSERT_EQ(std::string(shared.chars(), shared.length()), shared_text);
        if (s.body()) {
            // Strictly greater: the buffer needs one more place for the terminating zero.
            ASSERT_GT(s.rep()->capacity(), s.length());
        }
    }
}

TEST(StringDeathTest, PositionsPastTheTextAreReported) {
    // This style runs the test program again for the child process instead of going on from a
    // fork, which suits a program that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GCL_String s("abc");
    EXPECT_EXIT(s.substring(4), testing::ExitedWithCode(1),
                "^EXCEPTION: Range_Error \\(who: GCL_String::substring, what: index is out of range\\)$");
    // The start is valid but 2 + 2 passes the length of 3, so it is the end of the range that is
    // refused.
    EXPECT_EXIT(s.splice(2, 2, "x", 1), testing::ExitedWithCode(1), "Range_Error \\(who: GCL_String::splice");
    EXPECT_EXIT(s.splice(0, 0, nullptr, 2), testing::ExitedWithCode(1), "Storage_Error \\(who: GCL_String::splice");
    EXPECT_EXIT(s.insert(4, GCL_String("x")), testing::ExitedWithCode(1), "Range_Error \\(who: GCL_String::insert");
    EXPECT_EXIT(s.replace(5, 0, GCL_String("x")), testing::ExitedWithCode(1), "Range_Error \\(who: GCL_String::replace");
    // Here the count is checked against the source: 3 characters are asked of a text of 2.
    EXPECT_EXIT(s.append(GCL_String("xy"), 3), testing::ExitedWithCode(1), "Range_Error \\(who: GCL_String::append");
}

TEST(StgArea, AreaLivesWithItsLastHandle) {
    tlvd::testing::ScopedSite site;
    ASSERT_EQ(tlvd_fault_reset(), 0);
    {
        GCL_StgArea a(4096);
        ASSERT_NE(a.area(), nullptr);
        EXPECT_NE(stg_alloc(a.area(), 100), nullptr);
        GCL_StgArea b(a);
        EXPECT_TRUE(a == b);
        // The temporary makes an area of its own and deletes it at the end of this statement. This
        // accounts for the second creation and the first deletion counted below.
        EXPECT_FALSE(a == GCL_StgArea(4096));
        EXPECT_TRUE(a.is_null());  // an area body is null as the base body
        EXPECT_EQ(tlvd_fault_calls("verdane.stg.create_area"), 2);
        EXPECT_EQ(tlvd_fault_calls("verdane.stg.delete_area"), 1);
    }
    // Both handles are gone but only one more deletion is counted, since they shared one area.
    EXPECT_EQ(tlvd_fault_calls("verdane.stg.delete_area"), 2);
}

TEST(StgArea, FailedCreationGivesNoArea) {
    tlvd::testing::ScopedSite site;
    ASSERT_EQ(tlvd_fault_reset(), 0);
    tlvd_fault_set("verdane.stg.create_area", 5, 1);
    GCL_StgArea a(4096);
    // Shows that the planned failure was really reached, so the null area below comes from it.
    EXPECT_EQ(tlvd_fault_fired("verdane.stg.create_area"), 1);
    EXPECT_EQ(a.area(), nullptr);
}

}  // namespace
