// Fault plan and call counters in the site.
#include "tlstore/fault.h"

#include "db.h"
#include "internal.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace tlstore;

std::filesystem::path plan_file() { return tracklow_dir() / "faults.db"; }

void open_plan(db::Db& d) {
    d.open(plan_file(), true, "The fault plan");
    d.exec("CREATE TABLE IF NOT EXISTS faults(name TEXT PRIMARY KEY, code INTEGER NOT NULL, remaining INTEGER NOT NULL);"
           "CREATE TABLE IF NOT EXISTS counters(name TEXT PRIMARY KEY, calls INTEGER NOT NULL DEFAULT 0,"
           " fired INTEGER NOT NULL DEFAULT 0);");
}

bool plan_exists() {
    struct stat st{};
    try {
        return ::stat(plan_file().c_str(), &st) == 0;
    } catch (...) {
        return false;
    }
}

long read_counter(const char* name, bool calls) {
    if (!name || !plan_exists()) return 0;
    try {
        db::Db d;
        open_plan(d);
        db::Stmt s(d, calls ? "SELECT calls FROM counters WHERE name = ?1" : "SELECT fired FROM counters WHERE name = ?1");
        s.bind(1, name);
        return s.step() ? long(s.i64(0)) : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace

namespace tlstore {

void fault_point(const char* name) {
    int code = 0;
    if (tlstore_fault_enter(name, &code))
        throw Error(code, std::string("The call ") + name + " failed (planned fault " + std::to_string(code) + ").");
}

}  // namespace tlstore

extern "C" {

int tlstore_fault_set(const char* name, int code, int times) {
    if (!name || !*name) return 1;
    try {
        db::Db d;
        open_plan(d);
        if (times == 0) {
            db::Stmt s(d, "DELETE FROM faults WHERE name = ?1");
            s.bind(1, name).run();
        } else {
            db::Stmt s(d, "INSERT OR REPLACE INTO faults(name, code, remaining) VALUES(?1, ?2, ?3)");
            s.bind(1, name).bind(2, code).bind(3, times < 0 ? -1 : times).run();
        }
        return 0;
    } catch (...) {
        return 1;
    }
}

int tlstore_fault_reset(void) {
    try {
        db::Db d;
        open_plan(d);
        d.exec("DELETE FROM faults; DELETE FROM counters;");
        return 0;
    } catch (...) {
        return 1;
    }
}

void tlstore_fault_off(void) {
    try {
        const auto f = plan_file();
        for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((f.string() + suffix).c_str());
    } catch (...) {
    }
}

int tlstore_fault_enter(const char* name, int* code) {
    if (!name || !plan_exists()) return 0;
    try {
        db::Db d;
        open_plan(d);
        db::Tx tx(d);
        {
            db::Stmt s(d, "INSERT INTO counters(name, calls) VALUES(?1, 1) ON CONFLICT(name) DO UPDATE SET calls = calls + 1");
            s.bind(1, name).run();
        }
        int c = 0;
        int64_t remaining = 0;
        {
            db::Stmt s(d, "SELECT code, remaining FROM faults WHERE name = ?1");
            s.bind(1, name);
            if (!s.step()) {
                tx.commit();
                return 0;
            }
            c = int(s.i64(0));
            remaining = s.i64(1);
        }
        if (remaining == 1) {
            db::Stmt del(d, "DELETE FROM faults WHERE name = ?1");
            del.bind(1, name).run();
        } else if (remaining > 1) {
            db::Stmt dec(d, "UPDATE faults SET remaining = remaining - 1 WHERE name = ?1");
            dec.bind(1, name).run();
        }
        db::Stmt f(d, "UPDATE counters SET fired = fired + 1 WHERE name = ?1");
        f.bind(1, name).run();
        tx.commit();
        if (code) *code = c;
        return 1;
    } catch (...) {
        return 0;
    }
}

long tlstore_call_count(const char* name) { return read_counter(name, true); }
long tlstore_fault_fired(const char* name) { return read_counter(name, false); }

}  // extern "C"
