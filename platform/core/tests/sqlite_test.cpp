#include "site_fixture.h"
#include "core/sqlite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

struct Failure : std::runtime_error {
    int rc;
    explicit Failure(int c) : std::runtime_error(sqlite3_errstr(c)), rc(c) {}
};

class TestDb : public core::sqlite::Connection {
public:
    [[noreturn]] void fail(int rc) const override { throw Failure(rc); }
};

class SqliteTest : public tlvd::testing::SiteTest {
protected:
    void SetUp() override {
        SiteTest::SetUp();
        ASSERT_EQ(SQLITE_OK, db.open(site() / "t.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
        db.configure();
        db.exec("CREATE TABLE t(k INTEGER PRIMARY KEY, v TEXT UNIQUE)");
        for (int i = 1; i <= 3; ++i) {
            core::sqlite::Stmt s(db, "INSERT INTO t(k, v) VALUES(?1, ?2)");
            s.bind(1, i).bind(2, "v" + std::to_string(i)).run();
        }
    }
    std::vector<std::string> values(int from) {
        core::sqlite::Stmt s(db, "SELECT v FROM t WHERE k >= ?1 ORDER BY k");
        s.bind(1, from);
        std::vector<std::string> out;
        while (s.step()) out.push_back(s.text(0));
        return out;
    }
    TestDb db;
};

// A statement text is compiled once and comes back reset with no bindings,
// whether its last user read to the end, stopped early or failed.
TEST_F(SqliteTest, ReusedStatementsStartAfresh) {
    EXPECT_EQ((std::vector<std::string>{"v1", "v2", "v3"}), values(1));
    {
        core::sqlite::Stmt s(db, "SELECT v FROM t WHERE k >= ?1 ORDER BY k");
        s.bind(1, 2);
        ASSERT_TRUE(s.step());  // left in the middle of its rows
        EXPECT_EQ("v2", s.text(0));
    }
    EXPECT_EQ((std::vector<std::string>{"v3"}), values(3));
    {
        core::sqlite::Stmt s(db, "SELECT v FROM t WHERE k >= ?1 ORDER BY k");
        EXPECT_FALSE(s.step());  // the earlier binding is gone: NULL matches nothing
    }
    {
        core::sqlite::Stmt dup(db, "INSERT INTO t(k, v) VALUES(?1, ?2)");
        dup.bind(1, 9).bind(2, "v1");
        EXPECT_THROW(dup.run(), Failure);
    }
    core::sqlite::Stmt again(db, "INSERT INTO t(k, v) VALUES(?1, ?2)");
    again.bind(1, 4).bind(2, "v4").run();
    EXPECT_EQ((std::vector<std::string>{"v3", "v4"}), values(3));
}

// The same text used while another use of it is still stepping gets a
// statement of its own.
TEST_F(SqliteTest, NestedUsesOfOneTextDoNotShareAStatement) {
    core::sqlite::Stmt outer(db, "SELECT v FROM t WHERE k >= ?1 ORDER BY k");
    outer.bind(1, 1);
    std::vector<std::string> seen;
    while (outer.step()) {
        seen.push_back(outer.text(0));
        EXPECT_EQ(4 - seen.size(), values(int(seen.size())).size());
    }
    EXPECT_EQ((std::vector<std::string>{"v1", "v2", "v3"}), seen);
}

TEST_F(SqliteTest, TransactionsRollBackUnlessCommitted) {
    {
        core::sqlite::Tx tx(db);
        core::sqlite::Stmt(db, "DELETE FROM t").run();
    }
    EXPECT_EQ(3u, values(1).size());
    {
        core::sqlite::Tx tx(db);
        core::sqlite::Stmt(db, "DELETE FROM t WHERE k = 1").run();
        tx.commit();
    }
    EXPECT_EQ((std::vector<std::string>{"v2", "v3"}), values(1));
}

TEST_F(SqliteTest, AFileThatIsNoDatabaseFailsOnConfigure) {
    const auto file = site() / "not.db";
    { std::FILE* f = std::fopen(file.c_str(), "w"); std::fputs("this is no database at all, not even close", f); std::fclose(f); }
    TestDb other;
    ASSERT_EQ(SQLITE_OK, other.open(file, SQLITE_OPEN_READWRITE));
    try {
        other.configure();
        FAIL() << "configured a file that is no database";
    } catch (const Failure& e) {
        EXPECT_EQ(SQLITE_NOTADB, e.rc & 0xff);
    }
    TestDb missing;
    EXPECT_EQ(SQLITE_CANTOPEN, missing.open(site() / "none" / "x.db", SQLITE_OPEN_READWRITE));
    EXPECT_FALSE(missing.is_open());
}

// A value that cannot be bound fails the statement instead of leaving the
// parameter empty.
TEST_F(SqliteTest, AFailedBindFails) {
    core::sqlite::Stmt s(db, "INSERT INTO t(k, v) VALUES(?1, ?2)");
    try {
        s.bind(3, "no such parameter");
        FAIL() << "bound a parameter the statement does not have";
    } catch (const Failure& e) {
        EXPECT_EQ(SQLITE_RANGE, e.rc & 0xff);
    }
    EXPECT_THROW(s.bind_null(0), Failure);
}

// A seldom written file's log is folded back and emptied, unless another
// connection is reading it: then it is kept, without waiting.
TEST_F(SqliteTest, TrimLogEmptiesTheLogUnlessTheFileIsInUse) {
    const auto log = site() / "t.db-wal";
    ASSERT_GT(std::filesystem::file_size(log), 0u);
    {
        TestDb reader;
        ASSERT_EQ(SQLITE_OK, reader.open(site() / "t.db", SQLITE_OPEN_READWRITE));
        reader.configure();
        core::sqlite::Tx tx(reader);  // holds the write lock a checkpoint needs
        const auto start = std::chrono::steady_clock::now();
        core::sqlite::trim_log(db.handle());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_GT(std::filesystem::file_size(log), 0u);
    }
    core::sqlite::trim_log(db.handle());
    EXPECT_EQ(std::filesystem::file_size(log), 0u);
    EXPECT_EQ(values(1), (std::vector<std::string>{"v1", "v2", "v3"}));
    // The connection still waits for others' locks afterwards.
    TestDb writer;
    ASSERT_EQ(SQLITE_OK, writer.open(site() / "t.db", SQLITE_OPEN_READWRITE));
    core::sqlite::Tx hold(writer);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        hold.commit();
    });
    core::sqlite::Stmt s(db, "INSERT INTO t(k, v) VALUES(4, 'v4')");
    EXPECT_NO_THROW(s.run());
    release.join();
}

}  // namespace

namespace {

int prepared_statements(sqlite3* db) {
    int n = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) ++n;
    return n;
}

// Many distinct texts keep only a bounded number prepared; a statement in use
// survives the eviction of its text's neighbours and still runs, and a text
// used again and again stays prepared.
TEST_F(SqliteTest, StatementCacheIsBoundedLeastRecentlyUsedFirst) {
    const size_t bound = core::sqlite::Connection::kMaxCachedTexts;
    core::sqlite::Stmt held(db, "SELECT v FROM t WHERE k >= ?1 ORDER BY k");
    held.bind(1, 1);
    ASSERT_TRUE(held.step());
    sqlite3_stmt* hot = nullptr;
    for (size_t i = 0; i < 4 * bound; ++i) {
        {
            core::sqlite::Stmt s(db, "SELECT k + " + std::to_string(i) + " FROM t WHERE k = 1");
            ASSERT_TRUE(s.step());
            EXPECT_EQ(int64_t(1 + i), s.i64(0));
        }
        core::sqlite::Stmt h(db, "SELECT count(*) FROM t");
        if (!hot) hot = h.handle();
        EXPECT_EQ(hot, h.handle()) << "the hot text was prepared again at round " << i;
    }
    EXPECT_LE(db.cached_texts(), bound);
    EXPECT_LE(prepared_statements(db.handle()), int(bound) + 1);
    ASSERT_TRUE(held.step());
    EXPECT_EQ("v2", held.text(0));
}

}  // namespace
