#include "core/faultplan.h"

#include "core/site.h"
#include "core/sqlite.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>
#include <new>
#include <string>
#include <unordered_map>

namespace core::faultplan {
namespace {

struct Failure {
    int rc;
};

class PlanDb : public core::sqlite::Connection {
public:
    [[noreturn]] void fail(int rc) const override { throw Failure{rc}; }
};

// What this process knows of the site's plan. Never destroyed: calls made
// from static destructors still find it.
struct State {
    std::mutex mu;
    bool resolved = false;  // site and path below are current
    uint64_t site = 0;      // the site (core::site_generation) they were found for
    std::filesystem::path path;
    bool present = false;   // a plan this process honours exists
    struct stat id{};       // that file as it was found
    PlanDb* db = nullptr;   // open on path, in process pid
    pid_t pid = 0;
    bool warned = false;
};

void after_fork();

State& state() {
    static State* s = [] {
        auto* st = new State;
        ::pthread_atfork(nullptr, nullptr, after_fork);
        return st;
    }();
    return *s;
}

// A child has its own process state: it finds the plan out anew, warns
// afresh, and leaves the parent's connection alone (never closed here, as
// closing would touch the parent's locks).
void after_fork() {
    State& s = state();
    new (&s.mu) std::mutex;
    s.db = nullptr;
    s.resolved = false;
    s.present = false;
    s.warned = false;
}

void drop(State& s) {
    if (s.db && s.pid == ::getpid()) delete s.db;
    s.db = nullptr;
}

// Why the file st describes may not be honoured; null when it may.
std::string refusal(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    if (st.st_uid != ::geteuid())
        return "it belongs to user " + std::to_string(st.st_uid) + ", not to user " + std::to_string(::geteuid());
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        return std::string("others may write it (mode ") + mode + ")";
    }
    return {};
}

void warn(State& s, const std::string& why) {
    if (s.warned) return;
    s.warned = true;
    std::fprintf(stderr, "tlvd: the fault plan %s is ignored: %s\n", s.path.c_str(), why.c_str());
}

// Looks at the plan file once: present when it exists and may be honoured.
// Answers false when a file exists that may not be. A FIFO, device or link
// is refused here, before SQLite opens the name. The name could change
// between this look and SQLite's open only by a writer of the site folder,
// which core::site_dir() allows to nobody but root and the user.
bool probe(State& s) {
    drop(s);
    s.present = false;
    struct stat st{};
    if (::lstat(s.path.c_str(), &st) != 0) return true;
    if (std::string why = refusal(st); !why.empty()) {
        warn(s, why);
        return false;
    }
    s.present = true;
    s.id = st;
    return true;
}

// Brings the state to the current site; the file is looked at only when the
// site changed.
void resolve(State& s) {
    const uint64_t site = core::site_generation();
    if (s.resolved && site == s.site) return;
    s.site = site;
    s.path = core::site_dir() / "faults.db";
    s.resolved = true;
    probe(s);
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode && a.st_uid == b.st_uid;
}

// Whether the plan found earlier is still there as it was; a file replaced,
// removed or changed hands is looked at anew.
bool still_present(State& s) {
    if (!s.present) return false;
    struct stat st{};
    if (::lstat(s.path.c_str(), &st) == 0 && same_file(st, s.id) && st.st_nlink > 0) return true;
    probe(s);
    return s.present;
}

void open_db(State& s, int flags) {
    auto db = std::make_unique<PlanDb>();
    if (db->open(s.path, flags | SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX) != SQLITE_OK) throw Failure{SQLITE_CANTOPEN};
    db->configure();
    db->exec("CREATE TABLE IF NOT EXISTS faults(name TEXT PRIMARY KEY, code INTEGER NOT NULL,"
             " remaining INTEGER NOT NULL);"
             "CREATE TABLE IF NOT EXISTS counters(name TEXT PRIMARY KEY, calls INTEGER NOT NULL DEFAULT 0,"
             " fired INTEGER NOT NULL DEFAULT 0);");
    s.db = db.release();
    s.pid = ::getpid();
}

// The connection to an honoured plan, or null when there is none.
PlanDb* connection(State& s) {
    resolve(s);
    if (!still_present(s)) return nullptr;
    if (s.db && s.pid != ::getpid()) s.db = nullptr;  // the parent's
    if (!s.db) open_db(s, 0);
    return s.db;
}

// The connection, with the plan created when it is missing; null when a file
// that may not be honoured is in its place.
PlanDb* created(State& s) {
    if (PlanDb* db = connection(s)) return db;
    if (!probe(s)) return nullptr;
    open_db(s, SQLITE_OPEN_CREATE);
    ::chmod(s.path.c_str(), 0600);
    probe(s);  // the identity of the file made
    return s.present ? connection(s) : nullptr;
}

// BEGIN IMMEDIATE ... COMMIT through statements prepared once.
class Tx {
public:
    explicit Tx(PlanDb& db) : db_(db) { core::sqlite::Stmt(db_, "BEGIN IMMEDIATE").run(); }
    ~Tx() {
        if (!done_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        core::sqlite::Stmt(db_, "COMMIT").run();
        done_ = true;
    }

private:
    PlanDb& db_;
    bool done_ = false;
};

// Runs f(state) under the lock; a failure of the file or the site answers
// fallback.
template <class F>
auto locked(F f, decltype(f(std::declval<State&>())) fallback) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.mu);
    try {
        return f(s);
    } catch (...) {
        drop(s);
        return fallback;
    }
}

long counter(const char* name, const char* sql) {
    if (!name) return 0L;
    return locked(
        [&](State& s) {
            // Reading is rare: a plan another process made since is looked for.
            resolve(s);
            if (!s.present) probe(s);
            PlanDb* db = connection(s);
            if (!db) return 0L;
            core::sqlite::Stmt q(*db, sql);
            q.bind(1, name);
            return q.step() ? long(q.i64(0)) : 0L;
        },
        0L);
}

}  // namespace

std::filesystem::path file() { return core::site_dir() / "faults.db"; }

struct Names::Table {
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::mutex mu;
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> full;
};

// Every table made, so that tables outliving their Names stay reachable.
void keep(Names::Table* table) {
    static auto* mu = new std::mutex;
    static auto* kept = new std::vector<Names::Table*>;
    std::lock_guard<std::mutex> g(*mu);
    kept->push_back(table);
}

Names::Names(const char* prefix) : prefix_(prefix), table_(new Table) { keep(table_); }

const char* Names::operator()(std::string_view name) {
    std::lock_guard<std::mutex> g(table_->mu);
    auto it = table_->full.find(name);
    if (it == table_->full.end()) it = table_->full.emplace(std::string(name), prefix_ + std::string(name)).first;
    return it->second.c_str();
}

}  // namespace core::faultplan

using core::faultplan::State;

extern "C" {

int tlvd_fault_set(const char* name, int code, int times) {
    if (!name || !*name || (times != 0 && code == 0)) return 1;
    return core::faultplan::locked(
        [&](State& s) {
            core::faultplan::PlanDb* db = core::faultplan::created(s);
            if (!db) return 1;
            if (times == 0) {
                core::sqlite::Stmt(*db, "DELETE FROM faults WHERE name = ?1").bind(1, name).run();
            } else {
                core::sqlite::Stmt(*db, "INSERT OR REPLACE INTO faults(name, code, remaining) VALUES(?1, ?2, ?3)")
                    .bind(1, name)
                    .bind(2, code)
                    .bind(3, times < 0 ? -1 : times)
                    .run();
            }
            return 0;
        },
        1);
}

int tlvd_fault_reset(void) {
    return core::faultplan::locked(
        [](State& s) {
            core::faultplan::PlanDb* db = core::faultplan::created(s);
            if (!db) return 1;
            db->exec("DELETE FROM faults; DELETE FROM counters;");
            return 0;
        },
        1);
}

void tlvd_fault_off(void) {
    core::faultplan::locked(
        [](State& s) {
            core::faultplan::resolve(s);
            core::faultplan::drop(s);
            for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((s.path.native() + suffix).c_str());
            s.present = false;
            return 0;
        },
        0);
}

int tlvd_fault_enter(const char* name, int* code) {
    if (!name) return 0;
    return core::faultplan::locked(
        [&](State& s) {
            core::faultplan::PlanDb* db = core::faultplan::connection(s);
            if (!db) return 0;
            core::faultplan::Tx tx(*db);
            core::sqlite::Stmt(*db,
                              "INSERT INTO counters(name, calls) VALUES(?1, 1)"
                              " ON CONFLICT(name) DO UPDATE SET calls = calls + 1")
                .bind(1, name)
                .run();
            core::sqlite::Stmt f(*db, "SELECT code, remaining FROM faults WHERE name = ?1 AND code != 0");
            f.bind(1, name);
            if (!f.step()) {
                f.reset();
                tx.commit();
                return 0;
            }
            const int planned = int(f.i64(0));
            const int64_t remaining = f.i64(1);
            f.reset();
            if (remaining == 1)
                core::sqlite::Stmt(*db, "DELETE FROM faults WHERE name = ?1").bind(1, name).run();
            else if (remaining > 1)
                core::sqlite::Stmt(*db, "UPDATE faults SET remaining = remaining - 1 WHERE name = ?1").bind(1, name).run();
            core::sqlite::Stmt(*db, "UPDATE counters SET fired = fired + 1 WHERE name = ?1").bind(1, name).run();
            tx.commit();
            if (code) *code = planned;
            return 1;
        },
        0);
}

int tlvd_fault_active(void) {
    return core::faultplan::locked([](State& s) { return core::faultplan::connection(s) ? 1 : 0; }, 0);
}

long tlvd_fault_calls(const char* name) {
    return core::faultplan::counter(name, "SELECT calls FROM counters WHERE name = ?1");
}

long tlvd_fault_fired(const char* name) {
    return core::faultplan::counter(name, "SELECT fired FROM counters WHERE name = ?1");
}

}  // extern "C"
