// SQLite connection, statements with bound parameters, immediate transactions.
#pragma once

#include "tlstore/store.h"

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace tlstore::db {

class Db {
public:
    Db() = default;
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    // Opens the file (create: makes it), WAL mode, 30 s busy timeout.
    void open(const std::filesystem::path& file, bool create, const std::string& what);
    void exec(const char* sql);
    [[noreturn]] void fail(int rc) const;
    sqlite3* handle() const { return db_; }
    int64_t last_id() const { return sqlite3_last_insert_rowid(db_); }
    int changes() const { return sqlite3_changes(db_); }

private:
    sqlite3* db_ = nullptr;
    std::string what_;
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
    Stmt& bind_null(int i);
    bool step();
    void run() { step(); }
    void reset();
    int64_t i64(int c) const { return sqlite3_column_int64(s_, c); }
    bool is_null(int c) const { return sqlite3_column_type(s_, c) == SQLITE_NULL; }
    std::string text(int c) const;

private:
    Db& db_;
    sqlite3_stmt* s_ = nullptr;
};

class Tx {
public:
    explicit Tx(Db& db);
    ~Tx();
    void commit();

private:
    Db& db_;
    bool done_ = false;
};

}  // namespace tlstore::db
