#include "core/faultplan.h"
#include "core/sqlite.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace core::faultplan {
namespace {

// One connection to the plan file with its tables; closed on scope end.
class Plan {
public:
    explicit Plan(const std::filesystem::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            return;
        ::chmod(file.c_str(), 0600);
        sqlite3_busy_timeout(db_, core::sqlite::kBusyTimeoutMs);
        core::sqlite::configure(db_);
        ok_ = exec("CREATE TABLE IF NOT EXISTS faults(name TEXT PRIMARY KEY, code INTEGER NOT NULL,"
                   " remaining INTEGER NOT NULL);"
                   "CREATE TABLE IF NOT EXISTS counters(name TEXT PRIMARY KEY, calls INTEGER NOT NULL DEFAULT 0,"
                   " fired INTEGER NOT NULL DEFAULT 0);");
    }
    ~Plan() {
        if (db_) sqlite3_close_v2(db_);
    }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;

    bool ok() const { return ok_; }
    bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    // Runs sql with name bound as ?1 and the integers as ?2, ?3. When a row
    // comes, its first two columns go to row[0], row[1]. Answers
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int run(const char* sql, const char* name, int64_t a = 0, int64_t b = 0, int64_t* row = nullptr) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) return SQLITE_ERROR;
        sqlite3_bind_text(s, 1, name, -1, SQLITE_TRANSIENT);
        if (sqlite3_bind_parameter_count(s) >= 2) sqlite3_bind_int64(s, 2, a);
        if (sqlite3_bind_parameter_count(s) >= 3) sqlite3_bind_int64(s, 3, b);
        int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW && row) {
            row[0] = sqlite3_column_int64(s, 0);
            row[1] = sqlite3_column_count(s) > 1 ? sqlite3_column_int64(s, 1) : 0;
        }
        sqlite3_finalize(s);
        return rc;
    }

private:
    sqlite3* db_ = nullptr;
    bool ok_ = false;
};

bool plan_exists(const std::filesystem::path& file) {
    struct stat st{};
    return ::stat(file.c_str(), &st) == 0;
}

long counter(const std::filesystem::path& file, const char* name, const char* sql) {
    if (!name || !plan_exists(file)) return 0;
    Plan p(file);
    int64_t row[2] = {0, 0};
    return p.ok() && p.run(sql, name, 0, 0, row) == SQLITE_ROW ? long(row[0]) : 0;
}

}  // namespace

int set(const std::filesystem::path& file, const char* name, int code, int times) {
    if (!name || !*name) return 1;
    Plan p(file);
    if (!p.ok()) return 1;
    const int rc = times == 0 ? p.run("DELETE FROM faults WHERE name = ?1", name)
                              : p.run("INSERT OR REPLACE INTO faults(name, code, remaining) VALUES(?1, ?2, ?3)", name,
                                      code, times < 0 ? -1 : times);
    return rc == SQLITE_DONE ? 0 : 1;
}

int reset(const std::filesystem::path& file) {
    Plan p(file);
    return p.ok() && p.exec("DELETE FROM faults; DELETE FROM counters;") ? 0 : 1;
}

void off(const std::filesystem::path& file) {
    for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((file.string() + suffix).c_str());
}

int enter(const std::filesystem::path& file, const char* name, int* code) {
    if (!name || !plan_exists(file)) return 0;
    Plan p(file);
    if (!p.ok() || !p.exec("BEGIN IMMEDIATE")) return 0;
    int64_t row[2] = {0, 0};
    bool fires = false;
    bool ok = p.run("INSERT INTO counters(name, calls) VALUES(?1, 1) ON CONFLICT(name) DO UPDATE SET calls = calls + 1",
                    name) == SQLITE_DONE;
    if (ok) {
        const int rc = p.run("SELECT code, remaining FROM faults WHERE name = ?1", name, 0, 0, row);
        fires = rc == SQLITE_ROW;
        ok = fires || rc == SQLITE_DONE;
    }
    if (ok && fires) {
        if (row[1] == 1) ok = p.run("DELETE FROM faults WHERE name = ?1", name) == SQLITE_DONE;
        else if (row[1] > 1) ok = p.run("UPDATE faults SET remaining = remaining - 1 WHERE name = ?1", name) == SQLITE_DONE;
        ok = ok && p.run("UPDATE counters SET fired = fired + 1 WHERE name = ?1", name) == SQLITE_DONE;
    }
    if (!ok || !p.exec("COMMIT")) {
        p.exec("ROLLBACK");
        return 0;
    }
    if (fires && code) *code = int(row[0]);
    return fires ? 1 : 0;
}

long calls(const std::filesystem::path& file, const char* name) {
    return counter(file, name, "SELECT calls FROM counters WHERE name = ?1");
}

long fired(const std::filesystem::path& file, const char* name) {
    return counter(file, name, "SELECT fired FROM counters WHERE name = ?1");
}

}  // namespace core::faultplan
