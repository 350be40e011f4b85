// The stores' SQLite connection: one file in WAL mode with a busy timeout,
// statements with bound parameters that are prepared once per connection and
// reused, and immediate transactions. Each store names its failures by
// overriding Connection::fail.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace core::sqlite {

// How long a statement waits for another process's lock, in milliseconds.
constexpr int kBusyTimeoutMs = 30000;

// Journal settings every store file gets: WAL with synchronous=NORMAL; the
// log is checkpointed when it reaches a bounded size, not by every process
// that closes the file, so a short-lived process neither waits for a
// checkpoint nor leaves a long log for the next one to index. The log and
// its index stay beside the file: together they are the store. Answers the
// SQLite code of switching the journal mode.
int configure(sqlite3* db);

// For a file that is seldom written (a registry): when its log holds pages
// and no other connection is using the file, folds the log back into the
// file and empties it, so that the processes opening it later need not index
// the log first. Never waits and never fails: a busy file keeps its log.
void trim_log(sqlite3* db);

class Connection {
public:
    Connection() = default;
    virtual ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens file with the sqlite3_open_v2 flags; a failure goes to fail().
    // Returns SQLITE_OK, or SQLITE_CANTOPEN when the file cannot be opened
    // (without calling fail, so a store can name a missing file itself).
    int open(const std::filesystem::path& file, int flags);
    bool is_open() const { return db_ != nullptr; }
    // The journal settings above; a failure (a damaged file) goes to fail().
    void configure();

    sqlite3* handle() const { return db_; }
    const std::filesystem::path& file() const { return file_; }
    // Runs statements one by one (a PRAGMA's row is no failure).
    void exec(const char* sql);
    [[noreturn]] virtual void fail(int rc) const = 0;
    int64_t last_id() const { return sqlite3_last_insert_rowid(db_); }
    int changes() const { return sqlite3_changes(db_); }

    // Distinct statement texts kept prepared; past it the least recently
    // used text that no statement is using is finalized.
    static constexpr size_t kMaxCachedTexts = 128;
    // Texts kept prepared now (for tests).
    size_t cached_texts() const { return cache_.size(); }

private:
    friend class Stmt;
    struct Slot;
    using Lru = std::list<Slot*>;
    // The prepared forms of one SQL text: idle ones, how many are in use, and
    // the text's place in the use order.
    struct Slot {
        std::vector<sqlite3_stmt*> idle;
        int in_use = 0;
        Lru::iterator lru;
        const std::string* text = nullptr;  // the key in the cache
    };
    // A prepared statement of sql, and the slot it goes back to when done.
    sqlite3_stmt* acquire(const char* sql, Slot** slot);
    static void release(Slot* slot, sqlite3_stmt* s);
    // Finalizes unused texts, oldest first, while more than the bound are kept.
    void evict();
    void close();

    sqlite3* db_ = nullptr;
    std::filesystem::path file_;
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    // Slots by their SQL text. Elements keep their place while the map
    // grows, so a statement in use holds its slot.
    std::unordered_map<std::string, Slot, TextHash, std::equal_to<>> cache_;
    Lru lru_;  // most recently used first
};

// A statement on a connection. The prepared form goes back to the connection
// (reset, bindings cleared) when the Stmt ends, so the same SQL text is
// compiled once per connection.
class Stmt {
public:
    Stmt(Connection& db, const char* sql);
    Stmt(Connection& db, const std::string& sql) : Stmt(db, sql.c_str()) {}
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int i, int64_t v);
    Stmt& bind(int i, int v) { return bind(i, int64_t(v)); }
    Stmt& bind(int i, const std::string& v);
    Stmt& bind(int i, const char* v) { return bind(i, std::string(v)); }
    Stmt& bind_blob(int i, const void* p, size_t n);
    Stmt& bind_null(int i);

    // true: a row. At the end, and on failure, the statement is reset.
    bool step();
    void run() { step(); }
    void reset();

    int64_t i64(int c) const { return sqlite3_column_int64(s_, c); }
    bool is_null(int c) const { return sqlite3_column_type(s_, c) == SQLITE_NULL; }
    std::string text(int c) const;
    std::string blob(int c) const;
    sqlite3_stmt* handle() const { return s_; }

private:
    // A value that cannot be bound (too big, no memory) fails the statement.
    void check_bind(int rc) const;

    Connection& db_;
    Connection::Slot* slot_ = nullptr;
    sqlite3_stmt* s_ = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back when not committed.
class Tx {
public:
    explicit Tx(Connection& db);
    ~Tx();
    Tx(const Tx&) = delete;
    Tx& operator=(const Tx&) = delete;
    void commit();

private:
    Connection& db_;
    bool done_ = false;
};

}  // namespace core::sqlite
