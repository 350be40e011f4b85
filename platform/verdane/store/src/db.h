// A small SQLite wrapper: connections in WAL mode with a busy timeout,
// statements with bound parameters, immediate transactions.
#pragma once

#include "vdstore/store.h"

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vdstore::db {

// What the failures of one file are called in messages ("The VOB \"x\"").
class Db {
public:
    Db() = default;
    // Opens (create: creates) the file. damaged_what names it in the message
    // given when the file is no database or is damaged.
    void open(const std::filesystem::path& file, bool create, const std::string& what);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    sqlite3* handle() const { return db_; }
    void exec(const char* sql);
    [[noreturn]] void fail(int rc) const;
    int64_t last_id() const { return sqlite3_last_insert_rowid(db_); }
    int changes() const { return sqlite3_changes(db_); }
    const std::string& what() const { return what_; }

private:
    sqlite3* db_ = nullptr;
    std::string what_;
    std::filesystem::path file_;
};

class Stmt {
public:
    Stmt(Db& db, const char* sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int i, int64_t v);
    Stmt& bind(int i, int v) { return bind(i, int64_t(v)); }
    Stmt& bind(int i, const std::string& v);
    Stmt& bind(int i, const char* v) { return bind(i, std::string(v)); }
    Stmt& bind_blob(int i, const void* p, size_t n);
    Stmt& bind_oid(int i, const Oid& o) { return bind_blob(i, o.bytes.data(), o.bytes.size()); }
    Stmt& bind_null(int i);

    bool step();   // true: a row
    void run() { step(); }
    void reset();

    int64_t i64(int c) const { return sqlite3_column_int64(s_, c); }
    bool is_null(int c) const { return sqlite3_column_type(s_, c) == SQLITE_NULL; }
    std::string text(int c) const;
    std::string blob(int c) const;
    Oid oid(int c) const;

private:
    Db& db_;
    sqlite3_stmt* s_ = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back when not committed.
class Tx {
public:
    explicit Tx(Db& db);
    ~Tx();
    void commit();

private:
    Db& db_;
    bool done_ = false;
};

}  // namespace vdstore::db
