// Dynamic collection: layout of the circular run, growth and shrinking,
// assignment, equality, iteration and precondition checks; a model test
// against a standard container.
#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "adt_collection.h"
#include "gcl_string.h"

namespace {

using IntColl = ADT_TDynamicCollection<int>;

// Reads through Cardinality and ItemAt of the base interface, so it gives the logical order of any
// kind of collection, wherever the items lie in storage.
std::vector<int> items(const ADT_TCollection<int>& c) {
    std::vector<int> v;
    for (uint32_t i = 0; i < c.Cardinality(); ++i) v.push_back(*c.ItemAt(i));
    return v;
}

TEST(Collection, InsertIntoEmptyAtAnyIndexUsesSlotOne) {
    // An empty collection ignores the index: even 1000 must put the item in slot 1 and make it
    // item 0.
    for (uint32_t index : {0u, 1u, 7u, 1000u}) {
        IntColl c(4);
        c.Insert(42, index);
        EXPECT_EQ(c.Length(), 1u);
        EXPECT_EQ(c.Storage().FirstSlot(), 1u);
        EXPECT_EQ(c.Storage().LastSlot(), 1u);
        EXPECT_EQ(c[0], 42);
    }
}

TEST(Collection, GrowsAndShrinksByWholeChunks) {
    IntColl c(4);
    // The fifth item no longer fits one chunk of four, so a second chunk is added.
    for (int i = 1; i <= 5; ++i) c.Append(i);
    EXPECT_EQ(c.Storage().Capacity(), 8u);
    EXPECT_EQ(c.Storage().ChunkCount(), 2u);
    // Four items fit one chunk again. The shrink also packs them from slot 1, which the slot loop
    // at the end checks; slots count from 1 and items from 0.
    c.Remove(2);
    EXPECT_EQ(c.Storage().Capacity(), 4u);
    EXPECT_EQ(c.Storage().FirstSlot(), 1u);
    EXPECT_EQ(c.Storage().LastSlot(), 4u);
    EXPECT_EQ(items(c), (std::vector<int>{1, 2, 4, 5}));
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(c.Storage().Slot(k), items(c)[k - 1]);
}

TEST(Collection, FrontInsertWrapsTheRun) {
    IntColl c(4);
    c.Append(1);
    c.Append(2);
    c.Insert(0);  // at the front: first slot 1 turns to the last slot
    // With a capacity of 4, the slot before slot 1 is slot 4, so the two older items need not
    // move.
    EXPECT_EQ(c.Storage().FirstSlot(), 4u);
    EXPECT_EQ(c.Storage().Slot(4), 0);
    EXPECT_EQ(items(c), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(c.First(), 0);
    EXPECT_EQ(c.Last(), 2);
}

TEST(Collection, WrappedRunKeepsLogicalOrderOnInsertAndRemove) {
    IntColl c(8);
    std::deque<int> model;
    // Builds -2, -1, 0, 10, 11, 12. The front inserts go round the end to slots 8 and 7 and the
    // appends take slots 2 to 4, so the run starts at slot 7 and ends at slot 4.
    for (int i = 0; i < 3; ++i) {
        c.Insert(-i);
        model.push_front(-i);
        c.Append(10 + i);
        model.push_back(10 + i);
    }
    ASSERT_GT(c.Storage().FirstSlot(), c.Storage().LastSlot());  // wrapped
    struct Step { bool insert; uint32_t index; };
    // The indexes fall near both ends and at them, and the length goes up to the full 8, so items
    // on either side of the wrap have to move.
    const Step steps[] = {{true, 1}, {true, 5}, {false, 0}, {false, 3}, {true, 0}, {false, 5}};
    int v = 100;
    for (const Step& s : steps) {
        if (s.insert) {
            c.Insert(v, s.index);
            model.insert(model.begin() + s.index, v++);
        } else {
            c.Remove(s.index);
            model.erase(model.begin() + s.index);
        }
        EXPECT_EQ(items(c), std::vector<int>(model.begin(), model.end()));
    }
}

TEST(Collection, AppendAfterIndex) {
    IntColl c(4);
    for (int i : {1, 2, 3}) c.Append(i);
    // The index names the item to append after: 9 goes behind item 0, then 8 behind item 3, the
    // last one by then. The second append also needs a new chunk.
    c.Append(9, 0);
    c.Append(8, 3);
    EXPECT_EQ(items(c), (std::vector<int>{1, 9, 2, 3, 8}));
}

TEST(Collection, InsertingOwnItemSurvivesGrowthAndMoves) {
    ADT_TDynamicCollection<GCL_String> c(2);
    c.Append(GCL_String("a"));
    c.Append(GCL_String("b"));
    c.Append(c[0]);       // the array is replaced while the item is read
    c.Insert(c[2], 1);    // the slot of the item moves
    // By now the items are a, a, b, a, and the reference to the last one must survive the insert
    // in front of it.
    c.Insert(c.Last());
    std::vector<std::string> got;
    for (uint32_t i = 0; i < c.Length(); ++i) got.emplace_back(c[i].chars());
    EXPECT_EQ(got, (std::vector<std::string>{"a", "a", "a", "b", "a"}));
}

TEST(Collection, RemovingOnlyItemFreesStorage) {
    IntColl c(4);
    c.Append(1);
    c.Remove(0);
    EXPECT_TRUE(c.IsEmpty());
    // Emptying by Remove gives back the last chunk too instead of keeping one for reuse.
    EXPECT_EQ(c.Storage().Capacity(), 0u);
    EXPECT_EQ(c.Storage().ChunkCount(), 0u);
}

TEST(Collection, ReserveSetsWholeChunksForN) {
    IntColl c(4);
    for (int i = 0; i < 3; ++i) c.Append(i);
    // Ten items need three chunks of four, hence 12 slots; five need two, hence 8.
    c.Reserve(10);
    EXPECT_EQ(c.Storage().Capacity(), 12u);
    c.Reserve(5);  // fewer chunks than held, still above the length
    EXPECT_EQ(c.Storage().Capacity(), 8u);
    c.Reserve(3);  // at the length: nothing
    EXPECT_EQ(c.Storage().Capacity(), 8u);
    EXPECT_EQ(items(c), (std::vector<int>{0, 1, 2}));
}

TEST(Collection, AssignmentKeepsOwnChunkSizeCopyTakesOthers) {
    IntColl big(32);
    for (int i = 0; i < 20; ++i) big.Append(i);
    IntColl small(8);
    // Twenty items in chunks of 8 take three chunks, or 24 slots. The target keeps its own chunk
    // size, while the copy constructor below takes over 32.
    small = big;
    EXPECT_EQ(small.ChunkSize(), 8u);
    EXPECT_EQ(small.Storage().Capacity(), 24u);
    EXPECT_EQ(items(small), items(big));
    IntColl copy(big);
    EXPECT_EQ(copy.ChunkSize(), 32u);
    EXPECT_EQ(items(copy), items(big));

    IntColl empty(4);
    // Gives the source storage without items, so the check below shows that assignment follows the
    // length and not the capacity.
    empty.Reserve(9);
    small = empty;
    EXPECT_TRUE(small.IsEmpty());
    EXPECT_EQ(small.Storage().Capacity(), 0u);
}

TEST(Collection, LocationAndEquality) {
    IntColl a(2), b(16);
    for (int i : {5, 7, 5}) a.Append(i);
    // The value 5 is held at 0 and at 2; the first position is reported.
    EXPECT_EQ(a.Location(5), 0);
    EXPECT_EQ(a.Location(7), 1);
    EXPECT_EQ(a.Location(6), -1);
    // Same items, different chunk size and wrap.
    b.Append(7);
    b.Append(5);
    // Goes in front and wraps to slot 16, so b holds 5, 7, 5 like a but in different slots.
    b.Insert(5);
    EXPECT_TRUE(a == b);
    // The cast selects the comparison of the base interface, which has to agree with the one
    // above.
    EXPECT_TRUE(static_cast<const ADT_TCollection<int>&>(a) == b);
    b.Replace(2, 6);
    EXPECT_TRUE(a != b);
    EXPECT_FALSE(static_cast<const ADT_TCollection<int>&>(a) == b);
}

// A collection of another kind, to show the generic operations.
class VectorColl : public ADT_TCollection<int> {
public:
    const int& operator[](uint32_t i) const override { return v[i]; }
    int& operator[](uint32_t i) override { return v[i]; }
    void Clear() override { v.clear(); }
    void Insert(const int& x, uint32_t i) override { v.insert(v.begin() + i, x); }
    void Insert(const int& x) override { v.insert(v.begin(), x); }
    // Appending goes after item i, so the vector position is one further.
    void Append(const int& x, uint32_t i) override { v.insert(v.begin() + i + 1, x); }
    void Append(const int& x) override { v.push_back(x); }
    void Remove(uint32_t i) override { v.erase(v.begin() + i); }
    void Replace(uint32_t i, const int& x) override { v[i] = x; }
    uint32_t Length() const override { return v.size(); }
    bool IsEmpty() const override { return v.empty(); }
    const int& First() const override { return v.front(); }
    int& First() override { return v.front(); }
    const int& Last() const override { return v.back(); }
    int& Last() override { return v.back(); }
    // A fixed answer; the test below doesn't call it.
    int32_t Location(const int&) const override { return -1; }
    void Purge() override { v.clear(); }
    void Add(const int& x) override { v.push_back(x); }
    uint32_t Cardinality() const override { return v.size(); }
    int* ItemAt(uint32_t i) override { return &v[i]; }
    const int* ItemAt(uint32_t i) const override { return &v[i]; }
    void Lock() const override { ++locks; }
    void Unlock() const override { ++unlocks; }
    std::vector<int> v;
    // Mutable because Lock and Unlock are const, yet have to count their calls.
    mutable int locks = 0, unlocks = 0;
};

TEST(Collection, GenericAssignmentAndEqualityAcrossKinds) {
    VectorColl other;
    other.v = {3, 1, 4};
    IntColl c(2);
    // This item must be gone afterwards, as assignment replaces the content and doesn't add to it.
    c.Append(99);
    static_cast<ADT_TCollection<int>&>(c) = other;
    EXPECT_EQ(items(c), (std::vector<int>{3, 1, 4}));
    EXPECT_TRUE(static_cast<const ADT_TCollection<int>&>(c) == other);
    VectorColl v2;
    static_cast<ADT_TCollection<int>&>(v2) = c;  // generic, locked around the loop
    EXPECT_EQ(v2.v, (std::vector<int>{3, 1, 4}));
    // One lock and one unlock for the whole assignment, not one pair per item.
    EXPECT_EQ(v2.locks, 1);
    EXPECT_EQ(v2.unlocks, 1);
    EXPECT_TRUE(v2.operator==(c));
    // The counts are running totals: the comparison adds one pair to that of the assignment.
    EXPECT_EQ(v2.locks, 2);
    EXPECT_EQ(v2.unlocks, 2);
}

TEST(Collection, RemovedEndItemStaysInVacatedSlot) {
    ADT_TDynamicCollection<GCL_HandleBase> c(4);
    GCL_String s("held");
    c.Append(s);
    c.Append(GCL_String("other"));
    // One reference is held by s and one by the copy in the collection.
    ASSERT_EQ(s.rep()->refcount(), 2);
    // Moves the start of the run past slot 1 without clearing that slot. One item still needs the
    // single chunk, so the storage isn't rebuilt and the old handle stays until Clear.
    c.Remove(0);
    EXPECT_EQ(s.rep()->refcount(), 2);  // the stale copy in slot 1
    EXPECT_EQ(c.Storage().Slot(1).body(), s.body());
    c.Clear();
    EXPECT_EQ(s.rep()->refcount(), 1);
}

TEST(Collection, IteratorFollowsCurrentCardinality) {
    IntColl c(4);
    ADT_TCollectionIterator<int> empty(c);
    EXPECT_TRUE(empty.is_done());
    // On an empty collection the iterator is done at once and current() gives null instead of
    // failing.
    EXPECT_EQ(empty.current(), nullptr);
    c.Append(1);
    c.Append(2);
    ADT_TCollectionIterator<int> it(c);
    std::vector<int> seen;
    for (; !it.is_done(); it.next()) {
        seen.push_back(*it.current());
        // The value 1 turns up once, so just one item is added and the walk ends.
        if (*it.current() == 1) c.Append(3);  // appended during the walk: visited
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST(Collection, StringElementsCompareByText) {
    ADT_TDynamicCollection<GCL_String> a(4), b(4);
    a.Append(GCL_String(""));  // no body
    b.Append(GCL_String());    // the shared empty body
    // One side has no body and the other an empty one, so comparing body pointers would fail here.
    EXPECT_TRUE(a == b);
    a.Append(GCL_String("x"));
    EXPECT_EQ(a.Location(GCL_String("x")), 1);
}

TEST(Collection, ModelAgainstDeque) {
    // A fixed seed repeats the same run, so a failure can be reproduced.
    std::mt19937 rng(20261219);
    // A chunk of 1 changes the storage at nearly every insert and removal, 3 checks a size that is
    // no power of two, and 8 leaves longer stretches in which the run can wrap.
    for (uint32_t chunk : {1u, 3u, 8u}) {
        IntColl c(chunk);
        std::deque<int> m;
        for (int step = 0; step < 4000; ++step) {
            const int op = static_cast<int>(rng() % 9);
            // Just 50 different values, so duplicates are common and Location has to choose the
            // first of several.
            const int value = static_cast<int>(rng() % 50);
            const uint32_t n = static_cast<uint32_t>(m.size());
            switch (op) {
            case 0: c.Insert(value); m.push_front(value); break;
            case 1: c.Append(value); m.push_back(value); break;
            case 2: {
                // The index may equal the length, which inserts at the end.
                const uint32_t i = n ? rng() % (n + 1) : 0;
                c.Insert(value, i);
                m.insert(m.begin() + (n ? i : 0), value);
                break;
            }
            case 3:
                // Appending after an index needs an existing item, so the step is skipped when
                // empty.
                if (n) {
                    const uint32_t i = rng() % n;
                    c.Append(value, i);
                    m.insert(m.begin() + i + 1, value);
                }
                break;
            // Removal gets two of the nine draws against four that add, so the collection tends to
            // grow between the rare clears.
            case 4: case 5:
                if (n) {
                    const uint32_t i = rng() % n;
                    c.Remove(i);
                    m.erase(m.begin() + i);
                }
                break;
            case 6:
                if (n) {
                    const uint32_t i = rng() % n;
                    c.Replace(i, value);
                    m[i] = value;
                }
                break;
            case 7: {
                // The expected position comes from a plain search of the model, with -1 for a
                // value that isn't there.
                int32_t expect = -1;
                for (uint32_t i = 0; i < n; ++i)
                    if (m[i] == value) { expect = static_cast<int32_t>(i); break; }
                EXPECT_EQ(c.Location(value), expect);
                break;
            }
            case 8:
                // Clears in about one of twenty such draws; otherwise one in ten assigns to a
                // collection with a larger chunk size, which must still compare equal.
                if (rng() % 20 == 0) { c.Clear(); m.clear(); }
                else if (rng() % 10 == 0) { IntColl copy(chunk + 1); copy = c; EXPECT_TRUE(copy == c); }
                break;
            }
            ASSERT_EQ(c.Length(), m.size());
            const uint32_t len = c.Length();
            // Rounds up without a fraction: with chunks of 8, length 8 needs (8 - 1) / 8 + 1 = 1
            // chunk and length 9 needs 2. Length 0 is split off because len - 1 would wrap.
            const uint32_t need = len == 0 ? 0 : (len - 1) / chunk + 1;
            ASSERT_EQ(c.Storage().Capacity(), c.Storage().ChunkCount() * chunk);
            // A lower bound only, as the collection may hold spare chunks.
            ASSERT_GE(c.Storage().ChunkCount(), need);
            if (len) {
                ASSERT_EQ(c.First(), m.front());
                ASSERT_EQ(c.Last(), m.back());
            }
        }
        EXPECT_EQ(items(c), std::vector<int>(m.begin(), m.end()));
    }
}

// Precondition checks report the named kind and end the process.
TEST(CollectionDeathTest, PreconditionsAreReported) {
    // In this style the child process starts the test program anew and runs this test up to the
    // checked statement, so the setup lines run again there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    IntColl c(4);
    c.Append(1);
    // The length is 1, so index 1 is the first bad one. The pattern is anchored at both ends and
    // fixes the whole message, while later ones match a part.
    EXPECT_EXIT(c[1], testing::ExitedWithCode(1),
                "^EXCEPTION: Range_Error \\(who: ADT_TDynamic<>::operator\\[\\], what: index is out of range\\)$");
    // Insert accepts an index equal to the length, so the first bad one here is 2; Append and
    // Remove need an existing item and already fail at 1.
    EXPECT_EXIT(c.Insert(2, 2), testing::ExitedWithCode(1), "Range_Error \\(who: ADT_TDynamic::Insert");
    EXPECT_EXIT(c.Append(2, 1), testing::ExitedWithCode(1), "Range_Error \\(who: ADT_TDynamic::Append");
    EXPECT_EXIT(c.Remove(1), testing::ExitedWithCode(1), "Range_Error \\(who: ADT_TDynamic::Remove");
    EXPECT_EXIT(c.Replace(3, 0), testing::ExitedWithCode(1), "Range_Error \\(who: ADT_TDynamic::Replace");
    // The chunk size can be set only while the collection is empty.
    EXPECT_EXIT(c.SetChunkSize(8), testing::ExitedWithCode(1),
                "Not_Null \\(who: ADT_TDynamic<>::SetChunkSize, what: object is not empty\\)");
    IntColl e(4);
    // On an empty collection the report is Underflow, not Range_Error, even for index 0.
    EXPECT_EXIT(e.Remove(0), testing::ExitedWithCode(1), "Underflow \\(who: ADT_TDynamic::Remove, what: object is empty\\)");
    EXPECT_EXIT(e.First(), testing::ExitedWithCode(1), "Underflow");
    EXPECT_EXIT(e.Last(), testing::ExitedWithCode(1), "Underflow");
    // Built without a chunk size, so the first request for storage fails, be it from Append or
    // Reserve.
    IntColl unsized;
    EXPECT_EXIT(unsized.Append(1), testing::ExitedWithCode(1), "Storage_Error \\(who: ADT_TDynamic::Resize");
    EXPECT_EXIT(unsized.Reserve(3), testing::ExitedWithCode(1), "Storage_Error");
    // The failing calls ran in child processes, so this object is still empty and becomes usable
    // once it has a chunk size.
    unsized.SetChunkSize(2);
    unsized.Append(1);
    EXPECT_EQ(unsized[0], 1);
}

}  // namespace
