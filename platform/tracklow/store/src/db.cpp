/*
 * Opens a tracking database file over the shared connection and turns SQLite result codes into
 * tlstore::Error texts that name the database as open was told.
 */
#include "db.h"

#include <sys/stat.h>

namespace tlstore::db {

void Db::open(const std::filesystem::path& file, bool create, const std::string& what) {
    what_ = what;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (Connection::open(file, flags) != SQLITE_OK) {
        if (!create) throw Error(kNotFound, what + " does not exist.");
        fail(SQLITE_CANTOPEN);
    }
    ::chmod(file.c_str(), 0600);
    configure();
    exec("PRAGMA foreign_keys=ON");
}

void Db::fail(int rc) const {
    // The low byte is the primary code: extended code 517 (SQLITE_BUSY_SNAPSHOT) masks to 5,
    // SQLITE_BUSY, and so gets the busy text.
    const int primary = rc & 0xff;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
        throw Error(kFailed, what_ + " is damaged or is not a tracking database.");
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        throw Error(kFailed, what_ + " stayed busy; try again.");
    std::string m = handle() ? sqlite3_errmsg(handle()) : sqlite3_errstr(rc);
    throw Error(kFailed, what_ + ": " + m + ".");
}

}  // namespace tlstore::db
