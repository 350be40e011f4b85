/*
 * Wraps a SQLite connection with a bounded cache of prepared statements and scoped helpers for
 * statements and transactions. A Stmt borrows a statement through Connection::acquire, and its
 * destructor hands it back through release, reset and unbound, so the next user of that text
 * starts fresh. Errors go to fail, which does not return. Open a connection before configuring or
 * using it, and destroy its Stmt objects before closing it, since release writes to a slot that
 * close destroys.
 */
#include "core/sqlite.h"

#include <sys/stat.h>

namespace core::sqlite {

namespace {

// Pages of log after which a commit checkpoints (SQLite's default is 1000).
constexpr int kCheckpointPages = 128;

// SQLite's memory statistics take a process-wide lock at every allocation;
// nothing here reads them. Set when the library loads, before any use.
[[maybe_unused]] const int kNoMemoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
// Nor does a connection's page cache start with a block of pages written
// through at once: pages come as they are read.
[[maybe_unused]] const int kNoBulkPages = sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);

}  // namespace

int configure(sqlite3* db) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // This result is the one returned: switching to WAL has to read the file, so one that is no
    // database is reported here.
    const int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    // In WAL mode NORMAL syncs at checkpoints, not at each commit: a power cut may lose the latest
    // commits but does not corrupt the file.
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    sqlite3_wal_autocheckpoint(db, kCheckpointPages);
    return rc;
}

void trim_log(sqlite3* db) {
    const char* file = sqlite3_db_filename(db, "main");
    // An in-memory or temporary database has no file name, hence no log to trim.
    if (!file || !*file) return;
    struct stat st {};
    if (::stat((std::string(file) + "-wal").c_str(), &st) != 0 || st.st_size == 0) return;
    // With no timeout the checkpoint gives up at once if another connection is in the way, and the
    // log stays for a later call. The timeout is put back afterwards, or later statements would
    // fail instead of waiting for a lock.
    sqlite3_busy_timeout(db, 0);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
}

Connection::~Connection() { close(); }

void Connection::close() {
    for (auto& [sql, slot] : cache_)
        for (sqlite3_stmt* s : slot.idle) sqlite3_finalize(s);
    cache_.clear();
    lru_.clear();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

int Connection::open(const std::filesystem::path& file, int flags) {
    close();
    file_ = file;
    const int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // The low byte of an extended code is its primary code: 526 & 0xff is 14, SQLITE_CANTOPEN.
        if ((rc & 0xff) == SQLITE_CANTOPEN) {
            // SQLite usually hands out a handle even when opening fails, and it has to be closed
            // too.
            close();
            return SQLITE_CANTOPEN;
        }
        fail(rc);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db_, 1);
    return SQLITE_OK;
}

void Connection::configure() {
    const int rc = core::sqlite::configure(db_);
    if (rc != SQLITE_OK) fail(sqlite3_extended_errcode(db_));
}

void Connection::exec(const char* sql) {
    const char* tail = sql;
    while (tail && *tail) {
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v2(db_, tail, -1, &s, &tail);
        if (rc != SQLITE_OK) fail(rc);
        // Only blanks or comments were left, which compile to no statement.
        if (!s) break;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        }
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) fail(rc);
    }
}

sqlite3_stmt* Connection::acquire(const char* sql, Slot** slot) {
    auto it = cache_.find(std::string_view(sql));
    if (it == cache_.end()) {
        evict();
        it = cache_.emplace(sql, Slot{}).first;
        // The list points at the slot and the slot at its key, so elements of cache_ must keep
        // their addresses.
        it->second.lru = lru_.insert(lru_.begin(), &it->second);
        it->second.text = &it->first;
    } else if (it->second.lru != lru_.begin()) {
        lru_.splice(lru_.begin(), lru_, it->second.lru);
    }
    Slot& s = it->second;
    *slot = &s;
    if (!s.idle.empty()) {
        sqlite3_stmt* st = s.idle.back();
        s.idle.pop_back();
        ++s.in_use;
        return st;
    }
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        fail(rc);
    }
    // Counted only once preparing has succeeded: a text that fails to compile leaves an unused
    // slot, which evict can drop.
    ++s.in_use;
    return st;
}

// Walks from the least recently used text and passes over those in use, so the cache exceeds its
// bound only while too many texts are in use. The test is >= because the caller is about to add
// one.
void Connection::evict() {
    for (auto it = lru_.end(); cache_.size() >= kMaxCachedTexts && it != lru_.begin();) {
        --it;
        Slot* slot = *it;
        if (slot->in_use) continue;
        for (sqlite3_stmt* s : slot->idle) sqlite3_finalize(s);
        it = lru_.erase(it);
        cache_.erase(cache_.find(*slot->text));
    }
}

void Connection::release(Slot* slot, sqlite3_stmt* s) {
    if (!s) return;
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    --slot->in_use;
    slot->idle.push_back(s);
}

Stmt::Stmt(Connection& db, const char* sql) : db_(db), s_(db.acquire(sql, &slot_)) {}

Stmt::~Stmt() { Connection::release(slot_, s_); }

void Stmt::check_bind(int rc) const {
    if (rc != SQLITE_OK) db_.fail(rc);
}

Stmt& Stmt::bind(int i, int64_t v) {
    check_bind(sqlite3_bind_int64(s_, i, v));
    return *this;
}

Stmt& Stmt::bind(int i, const std::string& v) {
    check_bind(sqlite3_bind_text(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT));
    return *this;
}

Stmt& Stmt::bind_blob(int i, const void* p, size_t n) {
    // A null pointer would bind NULL, so an empty blob is given a non-null address.
    check_bind(sqlite3_bind_blob64(s_, i, n ? p : "", sqlite3_uint64(n), SQLITE_TRANSIENT));
    return *this;
}

Stmt& Stmt::bind_null(int i) {
    check_bind(sqlite3_bind_null(s_, i));
    return *this;
}

bool Stmt::step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    sqlite3_reset(s_);
    if (rc == SQLITE_DONE) return false;
    db_.fail(rc);
}

void Stmt::reset() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
}

std::string Stmt::text(int c) const {
    // The text is fetched before its length, as fetching may convert the value and change the byte
    // count. NULL comes back as an empty string.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
    return p ? std::string(p, size_t(sqlite3_column_bytes(s_, c))) : std::string();
}

std::string Stmt::blob(int c) const {
    const void* p = sqlite3_column_blob(s_, c);
    return p ? std::string(static_cast<const char*>(p), size_t(sqlite3_column_bytes(s_, c))) : std::string();
}

// Takes the write lock at the start, so any wait for another writer happens here and not halfway
// through.
Tx::Tx(Connection& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

Tx::~Tx() {
    // Calls SQLite directly, because exec would report an error through fail, which may throw, and
    // this is a destructor.
    if (!done_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Tx::commit() {
    db_.exec("COMMIT");
    done_ = true;
}

}  // namespace core::sqlite
