// Cursors: batching, per-item statuses, failures, restart and the owning
// pointer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gcl_cursor.h"
#include "gcl_string.h"

namespace {

// A source that answers a scripted sequence of batches. Each batch is a
// list of texts (an item whose text starts with '!' gets status 7) and the
// fetch's answer and code.
struct Batch {
    // Items keep script order, and an empty list stands for a fetch that succeeds but brings
    // nothing.
    std::vector<std::string> items;
    // Returned from fetch_batch as it stands: 1 in the batches that succeed, 0 in the one that
    // fails.
    int answer;
    int code;
};

// Plays back script_, one entry for each fetch_batch call, and appends one status for each item so
// that the two buffers stay in step. The public counters let a test see how often the base class
// called the hooks.
class ScriptCursor : public GCL_SimpleCursor<GCL_String> {
public:
    ScriptCursor(int32_t size, std::vector<Batch> script, int* deleted = nullptr)
        : GCL_SimpleCursor<GCL_String>(size), script_(std::move(script)), deleted_(deleted) {}
    ~ScriptCursor() override {
        // The counter belongs to the test and must outlive the cursor. The destructor overrides a
        // virtual one, so deleting through a base pointer is counted too.
        if (deleted_) ++*deleted_;
    }
    int fetches = 0;
    int resets = 0;

protected:
    void reset_source() override {
        ++resets;
        // Rewinding the index is enough, because fetching reads script_ without consuming it.
        next_ = 0;
    }
    int fetch_batch(GCL_Status& status) override {
        ++fetches;
        // Past the end of the script the answer is 0 with code 0, a normal end. A failed fetch
        // also answers 0 but with a code other than 0, so the code tells them apart.
        if (next_ >= script_.size()) {
            status.set_code(0);
            return 0;
        }
        const Batch& b = script_[next_++];
        for (const std::string& t : b.items) {
            items().Append(GCL_String(t.c_str()));
            GCL_Status s;
            // A bad item is still appended and its status travels beside it: "!b" gets 7 while the
            // fetch itself can succeed.
            if (!t.empty() && t[0] == '!') s.set_code(7);
            statuses().Append(s);
        }
        // Set after the items went into the buffer, so a failing batch leaves items behind that
        // the cursor has to hide.
        status.set_code(b.code);
        return b.answer;
    }

private:
    std::vector<Batch> script_;
    size_t next_ = 0;
    int* deleted_;
};

// Collects the texts from the cursor's present position to its end, without resetting it first. An
// item whose status is not ok gets its code added, so "!b" with status 7 becomes "!b(7)".
std::vector<std::string> walk(GCL_Cursor<GCL_String>& c) {
    std::vector<std::string> seen;
    for (; !c.is_done(); c.next()) {
        seen.emplace_back(c.current()->chars());
        if (!c.current_status()->is_ok()) seen.back() += "(" + std::to_string(c.current_status()->code()) + ")";
    }
    return seen;
}

TEST(Cursor, EmptySourceIsDoneAtOnce) {
    ScriptCursor c(4, {});
    EXPECT_TRUE(c.is_done());
    EXPECT_EQ(c.current(), nullptr);
    EXPECT_EQ(c.current_status(), nullptr);
    // The three questions above must not fetch again once the end is known.
    EXPECT_EQ(c.fetches, 1);
    EXPECT_EQ(c.next(), 0);
}

TEST(Cursor, FullBatchThenOneMoreFetchEnds) {
    ScriptCursor c(2, {{{"a", "b"}, 1, 0}});
    EXPECT_EQ(walk(c), (std::vector<std::string>{"a", "b"}));
    // The first batch fills the size of 2 and answers 1, so only a second fetch can find the end.
    EXPECT_EQ(c.fetches, 2);
    EXPECT_TRUE(c.status().is_ok());
}

TEST(Cursor, EmptyBatchIsFollowedByAnotherFetch) {
    ScriptCursor c(3, {{{"a"}, 1, 0}, {{}, 1, 0}, {{}, 1, 0}, {{"b", "c"}, 1, 0}});
    EXPECT_EQ(walk(c), (std::vector<std::string>{"a", "b", "c"}));
    // One fetch for "a", two empty ones, one for "b" and "c", and one that finds the end. An
    // answer of 1 without items must not stop the walk.
    EXPECT_EQ(c.fetches, 5);
}

TEST(Cursor, ItemStatusesAndFailingFetch) {
    // The third fetch fails: its code ends the walk and its items are not shown.
    ScriptCursor c(2, {{{"a", "!b"}, 1, 0}, {{"c"}, 1, 0}, {{"hidden"}, 0, 1234}});
    EXPECT_EQ(walk(c), (std::vector<std::string>{"a", "!b(7)", "c"}));
    // The cursor's own status carries the code of the failed fetch, not the 7 of the item "!b",
    // which did not stop the walk.
    EXPECT_EQ(c.status().code(), 1234);
    EXPECT_TRUE(c.is_done());
}

TEST(Cursor, ResetWalksAgainFromTheFirstItem) {
    ScriptCursor c(2, {{{"x", "y"}, 1, 0}, {{"z"}, 1, 0}});
    EXPECT_EQ(walk(c), (std::vector<std::string>{"x", "y", "z"}));
    c.reset();
    // Two rewinds are expected although reset() is called once, so starting the first walk counts
    // as one. The check comes before the second walk can add to it.
    EXPECT_EQ(c.resets, 2);
    EXPECT_EQ(walk(c), (std::vector<std::string>{"x", "y", "z"}));
}

TEST(Cursor, BaseFetchFailsWith1001) {
    // Uses the base class itself, with no fetch_batch override: the walk is over at once and the
    // code says why.
    GCL_SimpleCursor<GCL_String> c(1);
    EXPECT_TRUE(c.is_done());
    EXPECT_EQ(c.status().code(), 1001);
}

// Items keep their own type: a handle type with state beyond the body pointer
// would lose it if the buffer held handle bases.
struct Tagged : GCL_String {
    Tagged() = default;
    Tagged(const char* t, int n) : GCL_String(t), tag(n) {}
    int tag = 0;
};

// Delivers one item per fetch, with n_ as the position: 0 gives "first" with tag 10, 1 gives
// "second" with tag 11, and 2 ends the walk. Nothing rewinds n_, so an object is good for one
// walk.
class TaggedCursor : public GCL_SimpleCursor<Tagged> {
public:
    TaggedCursor() : GCL_SimpleCursor<Tagged>(1) {}

protected:
    int fetch_batch(GCL_Status& status) override {
        status.set_code(0);
        if (n_ == 2) return 0;
        items().Append(Tagged(n_ ? "second" : "first", 10 + n_));
        ++n_;
        statuses().Append(GCL_Status());
        return 1;
    }
    int n_ = 0;
};

TEST(Cursor, ItemsAreStoredAsTheirOwnType) {
    TaggedCursor c;
    std::vector<std::string> seen;
    for (; !c.is_done(); c.next()) {
        Tagged* t = c.current();
        seen.emplace_back(std::string(t->chars()) + std::to_string(t->tag));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"first10", "second11"}));
}

TEST(CursorPtr, OwnsAndForwards) {
    // An empty pointer acts as a finished cursor for is_done() and next(); current() and the
    // status calls end the process instead, as the death test shows.
    GCL_CursorPtr<GCL_String> none;
    EXPECT_TRUE(none.is_done());
    EXPECT_EQ(none.next(), 0);

    int deleted = 0;
    {
        // The pointer takes over the new cursor. The batch holds three items although the size is
        // 2, and all three must come out.
        GCL_CursorPtr<GCL_String> p(new ScriptCursor(2, {{{"a", "b", "c"}, 1, 0}}, &deleted));
        std::vector<std::string> seen;
        for (; !p.is_done(); p.next()) seen.emplace_back(p.current()->chars());
        EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_TRUE(p.status().is_ok());
        GCL_CursorPtr<GCL_String> moved(std::move(p));
        EXPECT_EQ(p.get(), nullptr);
        // Moving hands the cursor over without deleting it. When the block ends, only the new
        // owner deletes it, which makes the count 1.
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1);
    // A copy would give one cursor two owners and delete it twice, so copying must not compile.
    static_assert(!std::is_copy_constructible_v<GCL_CursorPtr<GCL_String>>);
    static_assert(!std::is_copy_assignable_v<GCL_CursorPtr<GCL_String>>);
}

TEST(CursorDeathTest, PreconditionsAreReported) {
    // The threadsafe style runs the test program again for each death statement instead of only
    // forking.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ScriptCursor(0, {}), testing::ExitedWithCode(1),
                "^EXCEPTION: Range_Error \\(who: GCL_Cursor<>::GCL_Cursor, what: index is out of range\\)$");
    // One object serves all the checks below, because each failing call ends a child process and
    // not this one.
    GCL_CursorPtr<GCL_String> none;
    EXPECT_EXIT(none.current(), testing::ExitedWithCode(1),
                "Storage_Error \\(who: GCL_CursorPtr<>::current, what: object is null\\)");
    EXPECT_EXIT(none.current_status(), testing::ExitedWithCode(1), "Storage_Error");
    EXPECT_EXIT(none.status(), testing::ExitedWithCode(1), "Storage_Error");
}

}  // namespace
