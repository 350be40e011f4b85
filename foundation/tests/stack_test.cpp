// Unbounded stack: order, the cached node, assignment and equality by text,
// iteration from the top and precondition checks.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "adt_stack.h"
#include "gcl_string.h"

namespace {

using Stack = ADT_TUnboundedStack<GCL_String>;

// Reads from index 0, the top, down to the bottom, so pushing a and then b gives {"b", "a"}.
// Taking the base type lets one reader check every kind of stack used here.
std::vector<std::string> texts(const ADT_TStack<GCL_String>& s) {
    std::vector<std::string> v;
    for (uint32_t i = 0; i < s.Cardinality(); ++i) v.emplace_back(s.ItemAt(i)->chars());
    return v;
}

TEST(Stack, PushPopAndTheCache) {
    Stack s;
    s.Push(GCL_String("a"));
    EXPECT_TRUE(s.Storage().IsCached(0));
    EXPECT_STREQ(s.ItemAt(0)->chars(), "a");
    // An index equal to the depth gives null, whereas operator[] ends the process (see the death
    // test below).
    EXPECT_EQ(s.ItemAt(1), nullptr);
    s.Pop();
    EXPECT_TRUE(s.IsEmpty());
    // Removing the last node must drop the cache too, or it would refer to a node that is no
    // longer in the list.
    EXPECT_FALSE(s.Storage().HasCache());
    EXPECT_EQ(s.ItemAt(0), nullptr);
}

TEST(Stack, AddOnEmptyIsTopAndBottom) {
    Stack s;
    // With a single node both ends are the same one, so the Push and Add that follow must grow
    // from it in opposite directions.
    s.Add(GCL_String("only"));
    EXPECT_STREQ(s.Top().chars(), "only");
    EXPECT_STREQ(s.Storage().Last().chars(), "only");
    s.Push(GCL_String("top"));
    s.Add(GCL_String("bottom"));
    EXPECT_EQ(texts(s), (std::vector<std::string>{"top", "only", "bottom"}));
}

TEST(Stack, IteratorWalksFromLastPushed) {
    Stack s;
    for (const char* t : {"1", "2", "3"}) s.Push(GCL_String(t));
    ADT_TStackIterator<GCL_String> it(s);
    std::vector<std::string> seen;
    for (; !it.is_done(); it.next()) seen.emplace_back(it.current()->chars());
    EXPECT_EQ(seen, (std::vector<std::string>{"3", "2", "1"}));
    Stack empty;
    // On an empty stack the iterator is done before the first next(), and current() gives null
    // instead of reporting an error.
    ADT_TStackIterator<GCL_String> none(empty);
    EXPECT_TRUE(none.is_done());
    EXPECT_EQ(none.current(), nullptr);
}

TEST(Stack, CopiesKeepOrderAndCompareByText) {
    Stack s;
    for (const char* t : {"x", "y", "z"}) s.Push(GCL_String(t));
    Stack copy(s);
    // Checked before texts() runs, since reading through ItemAt moves the cache. The source's
    // cached node belongs to another list, so a copy starts without one.
    EXPECT_FALSE(copy.Storage().HasCache());
    Stack assigned;
    // The old element shows that assignment replaces the content and does not add to it.
    assigned.Push(GCL_String("old"));
    assigned = s;
    Stack generic;
    // The casts pick the assignment of the base type, while the line for assigned uses that of
    // Stack itself.
    static_cast<ADT_TStack<GCL_String>&>(generic) = static_cast<const ADT_TStack<GCL_String>&>(s);
    for (const Stack* t : {&copy, &assigned, &generic}) EXPECT_EQ(texts(*t), texts(s));

    // Equal texts in other bodies, and the two kinds of empty text.
    Stack other;
    for (const char* t : {"x", "y", "z"}) other.Push(GCL_String(t));
    EXPECT_TRUE(s == other);
    EXPECT_TRUE(static_cast<const ADT_TStack<GCL_String>&>(s) == other);
    Stack e1, e2;
    // GCL_String("") has no body and GCL_String() holds the shared empty one. Comparing handles
    // would call them different, so this pair shows that stacks compare texts.
    e1.Push(GCL_String(""));
    e2.Push(GCL_String());
    EXPECT_TRUE(e1 == e2);
    // From the top the texts are z, y, x, so index 1 is the middle one. A change of case there
    // must make both kinds of comparison answer unequal.
    other.Storage().Replace(1, GCL_String("Y"));
    EXPECT_TRUE(s != other);
    EXPECT_FALSE(static_cast<const ADT_TStack<GCL_String>&>(s) == other);
}

// The generic operations of stacks hold the other stack's hooks, not their own.
TEST(Stack, GenericOperationsLockTheOtherStack) {
    // The hooks are const, so the counters have to be mutable.
    struct Counting : Stack {
        void Lock() const override { ++locks; }
        void Unlock() const override { ++unlocks; }
        mutable int locks = 0, unlocks = 0;
    };
    Counting a, b;
    a.Push(GCL_String("x"));
    static_cast<ADT_TStack<GCL_String>&>(b) = static_cast<const ADT_TStack<GCL_String>&>(a);
    EXPECT_EQ(texts(b), texts(a));
    // The single pair comes from the assignment. texts() has already read both stacks, so
    // Cardinality and ItemAt take no lock.
    EXPECT_EQ(a.locks, 1);
    EXPECT_EQ(a.unlocks, 1);
    EXPECT_EQ(b.locks, 0);
    b.Push(GCL_String("y"));
    const ADT_TStack<GCL_String>& generic_b = b;
    // b holds two texts and a holds one. The comparison must release its lock on this path as
    // well, hence two locks and two unlocks on a.
    EXPECT_FALSE(generic_b.operator==(a));  // unequal depths
    EXPECT_EQ(a.locks, 2);
    EXPECT_EQ(a.unlocks, 2);
    EXPECT_EQ(b.locks, 0);
}

TEST(Stack, ListOperationsKeepLinksAndCache) {
    // Insert puts the value before the index and Append after it. The list grows as 2; 2 4; 2 3 4;
    // 1 2 3 4; then 5 and 6 join at the end.
    ADT_TUnbounded<int> l;
    l.Insert(2, 0);   // empty: as Push
    l.Append(4, 0);   // after 2
    l.Insert(3, 1);   // before 4
    l.Insert(1, 0);
    l.Insert(5, 4);   // at the count: the end
    l.Append(6, 4);   // after the last
    ASSERT_EQ(l.Length(), 6u);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(l[i], static_cast<int>(i + 1));
    for (uint32_t i = 6; i-- > 0;) EXPECT_EQ(*l.ItemAt(i), static_cast<int>(i + 1));  // downwards
    // The removed node was the last, so there is no next node to cache and the cache falls back to
    // index 4.
    l.Remove(5);
    EXPECT_TRUE(l.IsCached(4));  // previous node at index - 1
    // This takes out the 2 and leaves 1 3 4 5, so index 1 now means the 3.
    l.Remove(1);
    EXPECT_TRUE(l.IsCached(1));  // next node at the same index
    EXPECT_EQ(l[1], 3);
    // Index 3 is the last node here, so Last() must show the new value.
    l.Replace(3, 50);
    EXPECT_EQ(l.Last(), 50);
    EXPECT_EQ(l.First(), 1);
}

TEST(Stack, LocationAnswersFirstMatch) {
    ADT_TUnbounded<int> l;
    for (int v : {7, 1, 1, 9}) l.Add(v);
    // A search that began at the cached node would answer 2 below instead of 1.
    ASSERT_EQ(*l.ItemAt(2), 1);  // the cache now sits on the second match
    EXPECT_EQ(l.Location(1, 0), 1);
    // The start index is itself part of the search.
    EXPECT_EQ(l.Location(1, 2), 2);
    EXPECT_EQ(l.Location(9, 0), 3);
    EXPECT_EQ(l.Location(8, 0), -1);
    // A start equal to the count is allowed and finds nothing; a larger one is reported as a range
    // error.
    EXPECT_EQ(l.Location(9, 4), -1);
}

TEST(Stack, ListModelAgainstDeque) {
    // A fixed seed gives the same steps on each run, so a failure can be repeated.
    std::mt19937 rng(4112);
    ADT_TUnbounded<int> l;
    std::deque<int> m;
    for (int step = 0; step < 5000; ++step) {
        const uint32_t n = static_cast<uint32_t>(m.size());
        // With just 20 values the list soon holds duplicates, which Location has to tell apart by
        // position.
        const int v = static_cast<int>(rng() % 20);
        // Four of the eight cases add an element and one removes one, so the list ends with
        // roughly 5000 * 3/8 = 1875 elements.
        switch (rng() % 8) {
        case 0: l.Push(v); m.push_front(v); break;
        case 1: l.Add(v); m.push_back(v); break;
        case 2: { const uint32_t i = rng() % (n + 1); l.Insert(v, i); m.insert(m.begin() + i, v); break; }
        case 3:
            // Append goes after index i, which for the deque means inserting before i + 1. The
            // test of n also keeps rng() % n from dividing by zero.
            if (n) { const uint32_t i = rng() % n; l.Append(v, i); m.insert(m.begin() + i + 1, v); }
            break;
        case 4:
            if (n) { const uint32_t i = rng() % n; l.Remove(i); m.erase(m.begin() + i); }
            break;
        case 5:
            if (n) { const uint32_t i = rng() % n; l.Replace(i, v); m[i] = v; }
            break;
        case 6: {
            const uint32_t start = rng() % (n + 1);
            int32_t expect = -1;
            for (uint32_t i = start; i < n; ++i)
                if (m[i] == v) { expect = static_cast<int32_t>(i); break; }
            ASSERT_EQ(l.Location(v, start), expect);
            break;
        }
        case 7:
            // Walks in both directions through the cached node, and jumps.
            for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(*l.ItemAt(i), m[i]);
            // The test comes before the decrement takes effect, so the unsigned index stops after
            // 0 without wrapping.
            for (uint32_t i = n; i-- > 0;) ASSERT_EQ(*l.ItemAt(i), m[i]);
            if (n) {
                const uint32_t j = rng() % n;
                ASSERT_EQ(*l.ItemAt(j), m[j]);
            }
            ASSERT_EQ(l.ItemAt(n), nullptr);
            break;
        }
        ASSERT_EQ(l.Length(), m.size());
        if (!m.empty()) {
            ASSERT_EQ(l.First(), m.front());
            ASSERT_EQ(l.Last(), m.back());
        }
    }
    for (uint32_t i = 0; i < m.size(); ++i) EXPECT_EQ(l[i], m[i]);
}

TEST(StackDeathTest, PreconditionsAreReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Stack s;
    // The statement runs in a child process, so s and l stay unchanged here and can serve the
    // checks that follow.
    EXPECT_EXIT(s.Pop(), testing::ExitedWithCode(1),
                "^EXCEPTION: Underflow \\(who: ADT_TUnbounded::Remove, what: object is empty\\)$");
    // Top() has no check of its own name: the report comes from First() of the list below it.
    EXPECT_EXIT(s.Top(), testing::ExitedWithCode(1), "Underflow \\(who: ADT_TUnbounded<>::First\\(\\)");
    ADT_TUnbounded<int> l;
    l.Add(1);
    EXPECT_EXIT(l[1], testing::ExitedWithCode(1), "Range_Error \\(who: ADT_TUnbounded<>::operator\\[\\]");
    EXPECT_EXIT(l.Remove(1), testing::ExitedWithCode(1), "Range_Error \\(who: ADT_TUnbounded::Remove");
    EXPECT_EXIT(l.Replace(1, 0), testing::ExitedWithCode(1), "Range_Error \\(who: ADT_TUnbounded::Replace");
    // The list has one element and Insert accepts an index equal to the count, so 2 is the first
    // index it refuses.
    EXPECT_EXIT(l.Insert(0, 2), testing::ExitedWithCode(1), "Range_Error \\(who: ADT_TUnbounded::Insert");
    EXPECT_EXIT(l.Append(0, 2), testing::ExitedWithCode(1), "Range_Error \\(who: ADT_TUnbounded::Append");
    EXPECT_EXIT(l.Location(0, 2), testing::ExitedWithCode(1), "Range_Error \\(who: ADT_TUnbounded::Location");
}

}  // namespace
