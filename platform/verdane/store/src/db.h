// The VOB store's SQLite files: the shared connection with the store's own
// failure texts and the object-id column helpers.
#pragma once

#include "vdstore/store.h"
#include "core/sqlite.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include <sys/types.h>

namespace vdstore::db {

// What the failures of one file are called in messages ("The VOB \"x\"").
class Db : public core::sqlite::Connection {
public:
    // Opens (create: creates) the file; what names it in messages.
    void open(const std::filesystem::path& file, bool create, const std::string& what);
    [[noreturn]] void fail(int rc) const override;
    const std::string& what() const { return what_; }

    ~Db() override;

    // Read scopes (Reading): while one is open, the statements outside a
    // write share one read transaction, begun by the first statement that
    // needs the file; it ends with the outermost scope, so no transaction of
    // a scope outlives it.
    void begin_reading();
    void end_reading();
    // Ends the scopes' read transaction before a write begins, so the
    // write sees the file as it is (the scopes read in autocommit after).
    void end_read_tx();
    // While holds are taken, the records read in one outermost scope stay
    // valid for the next one when nothing was committed to the file in
    // between (the WAL index shows the same last commit as when they were
    // read); else the next scope reads anew.
    void hold_reads();
    void release_reads();
    // Before a statement: in a read scope, begins its read transaction.
    void check_held();
    // The state of the file that the open scopes read (0: none, outside a
    // scope, or reading in autocommit). Records read under one number stay
    // what the file shows while the number is the same.
    uint64_t snapshot() const { return readers_ > 0 && scoped_ && !after_write_ ? snapshot_ : 0; }

    // The header of the file's WAL index: every commit, checkpoint restart
    // and recovery changes it. False when it cannot be read or is being
    // written.
    using WalMark = std::array<unsigned char, 48>;
    bool wal_mark(WalMark& out);

private:
    // Begins the scopes' read transaction and finds the state it shows.
    void begin_read_tx();
    // Ends the scopes' read transaction.
    void finish_read_tx();

    std::string what_;
    int readers_ = 0;          // read scopes open
    bool scoped_ = false;      // the outermost scope reads in a transaction of its own
    bool after_write_ = false; // a write ended the scope's transaction: autocommit for the rest
    bool read_tx_ = false;     // the read transaction the scope began is open
    int holds_ = 0;
    bool kept_ = false;        // the file's state numbered snapshot_ is the one mark_ shows
    uint64_t snapshot_ = 0;    // states of the file read so far
    WalMark mark_{};
    const volatile unsigned char* shm_ = nullptr;  // the WAL index's first region, as SQLite maps it
    pid_t shm_pid_ = 0;                            // the process that asked for it
};

// A number of the calling thread that stays the same while its read scopes
// answer from records kept by a hold, files unchanged; 0 while no scope is
// open on the thread. What was checked of other files under one number may
// be taken as checked for it.
uint64_t read_epoch();

// The process id, kept per process (a forked child finds its own).
pid_t current_pid();

// One read transaction for the reads of its life (nested ones join it).
class Reading {
public:
    explicit Reading(Db& db) : db_(db) { db_.begin_reading(); }
    ~Reading() { db_.end_reading(); }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

private:
    Db& db_;
};

class Stmt : public core::sqlite::Stmt {
public:
    Stmt(Db& db, const char* sql) : core::sqlite::Stmt((db.check_held(), db), sql) {}
    Stmt(Db& db, const std::string& sql) : Stmt(db, sql.c_str()) {}
    // The binders answer this class, so that bind_oid chains after them.
    template <class... A>
    Stmt& bind(A&&... a) {
        core::sqlite::Stmt::bind(std::forward<A>(a)...);
        return *this;
    }
    Stmt& bind_null(int i) {
        core::sqlite::Stmt::bind_null(i);
        return *this;
    }
    Stmt& bind_oid(int i, const Oid& o) {
        bind_blob(i, o.bytes.data(), o.bytes.size());
        return *this;
    }
    Oid oid(int c) const {
        Oid o;
        const void* p = sqlite3_column_blob(handle(), c);
        if (p && sqlite3_column_bytes(handle(), c) == 16) std::memcpy(o.bytes.data(), p, 16);
        return o;
    }
};

// BEGIN IMMEDIATE ... COMMIT, after any read scope's transaction ended.
class Tx : public core::sqlite::Tx {
public:
    explicit Tx(Db& db) : core::sqlite::Tx((db.end_read_tx(), db)) {}
};

}  // namespace vdstore::db
