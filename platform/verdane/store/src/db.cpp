#include "db.h"

#include "tbs.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include <pthread.h>
#include <unistd.h>

namespace vdstore::db {

void Db::open(const std::filesystem::path& file, bool create, const std::string& what) {
    what_ = what;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (Connection::open(file, flags) != SQLITE_OK) {
        if (create) fail(SQLITE_CANTOPEN);
        throw Error(TBS_ST_NOT_FOUND, what + " cannot be opened: " + file.string());
    }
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
    configure();
    exec("PRAGMA foreign_keys=ON");
}

namespace {

// The size of one region of a WAL index, as SQLite maps them.
constexpr int kShmRegion = 32768;

std::atomic<pid_t> kept_pid{0};

thread_local uint64_t thread_epoch = 1;
thread_local int thread_scopes = 0;  // outermost read scopes open on the thread

void forget_pid() { kept_pid.store(0, std::memory_order_relaxed); }

}  // namespace

uint64_t read_epoch() { return thread_scopes > 0 ? thread_epoch : 0; }

pid_t current_pid() {
    pid_t p = kept_pid.load(std::memory_order_relaxed);
    if (p) return p;
    static const int registered = ::pthread_atfork(nullptr, nullptr, forget_pid);
    (void)registered;
    p = ::getpid();
    kept_pid.store(p, std::memory_order_relaxed);
    return p;
}

Db::~Db() = default;

bool Db::wal_mark(WalMark& out) {
    if (!handle()) return false;
    if (shm_ && shm_pid_ != current_pid()) shm_ = nullptr;  // a forked child asks its own
    if (!shm_) {
        // The first page of the WAL index as SQLite itself maps it for this
        // connection, for as long as the connection is open. (The index is
        // never opened apart from SQLite: closing another descriptor of it
        // would drop the process's locks on it.)
        sqlite3_file* f = nullptr;
        if (sqlite3_file_control(handle(), "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f ||
            !f->pMethods || f->pMethods->iVersion < 2 || !f->pMethods->xShmMap)
            return false;
        void volatile* p = nullptr;
        if (f->pMethods->xShmMap(f, 0, kShmRegion, 0, &p) != SQLITE_OK || !p) return false;
        shm_ = static_cast<const volatile unsigned char*>(p);
        shm_pid_ = current_pid();
    }
    // Two copies of the header; a writer changes the second, then the first,
    // so equal copies read first then second are one whole header.
    // Read a word at a time (the mapping is page-aligned).
    static_assert(sizeof(WalMark) % sizeof(uint64_t) == 0);
    constexpr size_t kWords = sizeof(WalMark) / sizeof(uint64_t);
    uint64_t first_words[kWords], second_words[kWords];
    const volatile uint64_t* shared = reinterpret_cast<const volatile uint64_t*>(shm_);
    for (size_t i = 0; i < kWords; ++i) first_words[i] = shared[i];
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (size_t i = 0; i < kWords; ++i) second_words[i] = shared[kWords + i];
    WalMark first, second;
    std::memcpy(first.data(), first_words, sizeof first_words);
    std::memcpy(second.data(), second_words, sizeof second_words);
    if (first != second || first[12] == 0) return false;  // being written, or not initialised
    out = first;
    return true;
}

void Db::check_held() {
    if (readers_ > 0 && scoped_ && !after_write_ && !read_tx_) begin_read_tx();
}

void Db::begin_read_tx() {
    if (!handle() || !sqlite3_get_autocommit(handle())) return;
    // The mark read before and after the transaction's snapshot is taken:
    // equal, nothing was committed in between, so the snapshot is the
    // state that mark shows.
    WalMark before, after;
    const bool marked = wal_mark(before);
    core::sqlite::Stmt(*this, "BEGIN").run();
    read_tx_ = true;
    core::sqlite::Stmt(*this, "PRAGMA schema_version").step();
    const bool exact = marked && wal_mark(after) && after == before;
    if (kept_ && exact && before == mark_) return;  // the records kept show this state
    // Committed to since the kept records were read: the scope's reads from
    // here on are of the new state. (A scope that answered from kept records
    // before this commit came in reads it in its later statements.)
    if (kept_) {
        ++snapshot_;
        ++thread_epoch;
    }
    kept_ = exact;
    mark_ = before;
}

void Db::begin_reading() {
    if (readers_++ > 0) return;
    ++thread_scopes;
    after_write_ = false;
    // Inside a transaction of the caller's (a write), reads see it in autocommit.
    scoped_ = handle() && sqlite3_get_autocommit(handle());
    if (!scoped_) return;
    // Records kept by a hold show the file as it is while nothing was
    // committed since; else the scope reads a new state.
    WalMark now;
    if (holds_ > 0 && kept_ && wal_mark(now) && now == mark_) return;
    kept_ = false;
    ++snapshot_;
    ++thread_epoch;
}

void Db::end_reading() {
    if (--readers_ > 0) return;
    --thread_scopes;
    finish_read_tx();
    after_write_ = false;
    scoped_ = false;
    if (holds_ == 0) kept_ = false;
}

void Db::hold_reads() { ++holds_; }

void Db::release_reads() {
    if (--holds_ == 0 && readers_ == 0) kept_ = false;
}

void Db::end_read_tx() {
    // A write changes the file: nothing kept shows it any more, and the
    // rest of an open scope reads the file as it is.
    kept_ = false;
    ++thread_epoch;
    if (readers_ > 0) after_write_ = true;
    finish_read_tx();
}

void Db::finish_read_tx() {
    if (!read_tx_) return;
    read_tx_ = false;
    if (sqlite3_get_autocommit(handle())) return;
    // Only reads ran: ending the transaction changes nothing. Never throws
    // (it runs in destructors); a COMMIT that cannot end it rolls it back.
    try {
        core::sqlite::Stmt(*this, "COMMIT").run();
    } catch (...) {
        sqlite3_exec(handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Db::fail(int rc) const {
    const int primary = rc & 0xff;
    std::string detail = handle() ? sqlite3_errmsg(handle()) : sqlite3_errstr(rc);
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
        throw Error(TBS_ST_BAD_DATA, what_ + " is damaged (" + file().string() + "): " + detail);
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        throw Error(TBS_ST_BUSY, what_ + " is busy: " + detail);
    if (primary == SQLITE_CONSTRAINT) throw Error(TBS_ST_EXISTS, what_ + ": " + detail);
    if (primary == SQLITE_READONLY || primary == SQLITE_PERM || primary == SQLITE_AUTH)
        throw Error(TBS_ST_ACCESS, what_ + " cannot be written: " + detail);
    if (primary == SQLITE_FULL) throw Error(TBS_ST_NO_SPACE, what_ + ": " + detail);
    if (primary == SQLITE_NOMEM) throw Error(TBS_ST_NO_MEMORY, what_ + ": out of memory");
    throw Error(TBS_ST_IO, what_ + " (" + file().string() + "): " + detail);
}

}  // namespace vdstore::db
