#include "db.h"

#include "tbs.h"

#include <cstring>

namespace vdstore::db {

void Db::open(const std::filesystem::path& file, bool create, const std::string& what) {
    what_ = what;
    file_ = file;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        if (rc == SQLITE_CANTOPEN && !create)
            throw Error(TBS_ST_NOT_FOUND, what + " cannot be opened: " + file.string());
        fail(rc);
    }
    sqlite3_busy_timeout(db_, 30000);
    sqlite3_extended_result_codes(db_, 1);
    // A file that is no database, or a damaged one, fails here before
    // anything is written; an existing file without tables (empty) too, since
    // SQLite would take it for a new database. (The file is never opened
    // outside SQLite: closing another descriptor of it would drop the
    // process's locks on it.)
    {
        Stmt check(*this, "SELECT count(*) FROM sqlite_master");
        check.step();
        if (!create && check.i64(0) == 0)
            throw Error(TBS_ST_BAD_DATA, what + " is damaged (" + file.string() + "): it holds no tables");
    }
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA foreign_keys=ON");
}

Db::~Db() {
    if (db_) sqlite3_close_v2(db_);
}

void Db::fail(int rc) const {
    const int primary = rc & 0xff;
    std::string detail = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
        throw Error(TBS_ST_BAD_DATA, what_ + " is damaged (" + file_.string() + "): " + detail);
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        throw Error(TBS_ST_BUSY, what_ + " is busy: " + detail);
    if (primary == SQLITE_CONSTRAINT) throw Error(TBS_ST_EXISTS, what_ + ": " + detail);
    if (primary == SQLITE_READONLY || primary == SQLITE_PERM || primary == SQLITE_AUTH)
        throw Error(TBS_ST_ACCESS, what_ + " cannot be written: " + detail);
    if (primary == SQLITE_FULL) throw Error(TBS_ST_NO_SPACE, what_ + ": " + detail);
    if (primary == SQLITE_NOMEM) throw Error(TBS_ST_NO_MEMORY, what_ + ": out of memory");
    throw Error(TBS_ST_IO, what_ + " (" + file_.string() + "): " + detail);
}

void Db::exec(const char* sql) {
    // Statements one by one, so that a PRAGMA's row does not count as failure.
    const char* tail = sql;
    while (tail && *tail) {
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v2(db_, tail, -1, &s, &tail);
        if (rc != SQLITE_OK) fail(rc);
        if (!s) break;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        }
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) fail(rc);
    }
}

Stmt::Stmt(Db& db, const char* sql) : db_(db) {
    int rc = sqlite3_prepare_v2(db.handle(), sql, -1, &s_, nullptr);
    if (rc != SQLITE_OK) db.fail(rc);
}

Stmt::~Stmt() { sqlite3_finalize(s_); }

Stmt& Stmt::bind(int i, int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
}

Stmt& Stmt::bind(int i, const std::string& v) {
    sqlite3_bind_text(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
}

Stmt& Stmt::bind_blob(int i, const void* p, size_t n) {
    sqlite3_bind_blob(s_, i, n ? p : "", int(n), SQLITE_TRANSIENT);
    return *this;
}

Stmt& Stmt::bind_null(int i) {
    sqlite3_bind_null(s_, i);
    return *this;
}

bool Stmt::step() {
    int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    db_.fail(rc);
}

void Stmt::reset() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
}

std::string Stmt::text(int c) const {
    const unsigned char* p = sqlite3_column_text(s_, c);
    return p ? std::string(reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(s_, c))) : std::string();
}

std::string Stmt::blob(int c) const {
    const void* p = sqlite3_column_blob(s_, c);
    return p ? std::string(static_cast<const char*>(p), size_t(sqlite3_column_bytes(s_, c))) : std::string();
}

Oid Stmt::oid(int c) const {
    Oid o;
    const void* p = sqlite3_column_blob(s_, c);
    if (p && sqlite3_column_bytes(s_, c) == 16) std::memcpy(o.bytes.data(), p, 16);
    return o;
}

Tx::Tx(Db& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

Tx::~Tx() {
    if (!done_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Tx::commit() {
    db_.exec("COMMIT");
    done_ = true;
}

}  // namespace vdstore::db
