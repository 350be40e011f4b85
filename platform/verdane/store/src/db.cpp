#include "db.h"

#include "tbs.h"

#include <fcntl.h>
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

Db::~Db() {
    if (shm_fd_ >= 0 && shm_pid_ == ::getpid()) ::close(shm_fd_);
}

bool Db::wal_mark(WalMark& out) {
    if (!handle()) return false;
    if (shm_fd_ >= 0 && shm_pid_ != ::getpid()) shm_fd_ = -1;  // a forked child opens its own
    if (shm_fd_ < 0) {
        const char* name = sqlite3_db_filename(handle(), "main");
        if (!name || !*name) return false;
        shm_fd_ = ::open((std::string(name) + "-shm").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (shm_fd_ < 0) return false;
        shm_pid_ = ::getpid();
    }
    // Two copies of the header; a writer changes the second first, so equal
    // copies read in order are one whole header.
    unsigned char both[2 * sizeof(WalMark)];
    if (::pread(shm_fd_, both, sizeof both, 0) != ssize_t(sizeof both)) return false;
    if (std::memcmp(both, both + sizeof(WalMark), sizeof(WalMark)) != 0) return false;
    if (both[12] == 0) return false;  // not initialised
    std::memcpy(out.data(), both, out.size());
    return true;
}

void Db::begin_reading() {
    if (readers_ > 0) {
        ++readers_;
        return;
    }
    if (read_tx_) {
        // Kept by a hold: still the file as it is while nothing was committed.
        WalMark now;
        if (marked_ && wal_mark(now) && now == mark_) {
            ++readers_;
            return;
        }
        end_read_tx();
    }
    if (!handle() || !sqlite3_get_autocommit(handle())) {
        ++readers_;
        return;
    }
    // The mark is read before the snapshot is taken: a commit in between
    // shows as a changed mark next time, never as an unchanged one.
    marked_ = holds_ > 0 && wal_mark(mark_);
    Stmt(*this, "BEGIN").run();
    ++readers_;
    read_tx_ = true;
}

void Db::end_reading() {
    if (--readers_ > 0) return;
    if (holds_ > 0 && marked_) return;
    end_read_tx();
}

void Db::hold_reads() { ++holds_; }

void Db::release_reads() {
    if (--holds_ > 0 || readers_ > 0) return;
    end_read_tx();
}

void Db::end_read_tx() {
    if (!read_tx_) return;
    read_tx_ = false;
    marked_ = false;
    if (sqlite3_get_autocommit(handle())) return;
    // Only reads ran: ending the transaction changes nothing. Never throws
    // (it runs in destructors); a COMMIT that cannot end it rolls it back.
    try {
        Stmt(*this, "COMMIT").run();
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
