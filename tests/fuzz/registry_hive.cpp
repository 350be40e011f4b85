// Registry hives: the content the hive check and the registry calls read.
// The input is SQL run on a copy of a well-formed hive (made through the
// registry once per process), limited to the hive's own data and schema;
// the copy then replaces the machine hive, and the registry opens it, walks
// every key and value it answers and writes to it.
#include "fuzz_support.h"
#include "win/registry.h"
#include "core/utf.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using tlvd::fuzz::expect;
using tlvd::fuzz::fail;
namespace fs = std::filesystem;

// The static initializer builds the file on the first call, while the machine hive is still
// undamaged. Later inputs copy this file and never change it.
fs::path baseline() {
    static const fs::path file = [] {
        const fs::path out = tlvd::fuzz::scratch() / "baseline.db";
        expect(win::reg_set_string(HKEY_LOCAL_MACHINE, u"Software\\Fuzz\\A", u"", u"default") == ERROR_SUCCESS,
               "cannot write the baseline hive");
        // Together with the default value above, these writes give the input string, expandable
        // string, number, multi-string and binary values to alter, at two key depths.
        win::reg_set_string(HKEY_LOCAL_MACHINE, u"Software\\Fuzz\\A", u"Path", u"%HOME%\\x", REG_EXPAND_SZ);
        win::reg_set_dword(HKEY_LOCAL_MACHINE, u"Software\\Fuzz\\A", u"Count", 7);
        win::reg_set_multi_string(HKEY_LOCAL_MACHINE, u"Software\\Fuzz\\B\\C", u"List", {u"one", u"two"});
        const BYTE blob[] = {1, 2, 3};
        HKEY k = nullptr;
        expect(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Fuzz\\B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                               nullptr) == ERROR_SUCCESS,
               "cannot write the baseline hive");
        RegSetValueExW(k, u"Blob", 0, REG_BINARY, blob, sizeof blob);
        RegSetValueExW(k, u"Big", 0, REG_QWORD, reinterpret_cast<const BYTE*>("\1\0\0\0\0\0\0\2"), 8);
        RegCloseKey(k);
        sqlite3* db = nullptr;
        sqlite3_open_v2(win::reg_machine_hive_path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        // VACUUM INTO writes one complete database file, including content still in the
        // write-ahead log, so no journal file has to be copied with it.
        const std::string sql = "VACUUM INTO '" + out.string() + "'";
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail("cannot copy the baseline hive");
        sqlite3_close(db);
        return out;
    }();
    return file;
}

// Lets the input read and change the hive's tables and schema, and nothing
// else: no other file, no pragma.
int authorize(void*, int action, const char*, const char*, const char*, const char*) {
    // SQLite asks this while it compiles a statement, so a denied one fails before any of it runs.
    // Creating, dropping and updating tables fall under the default and are allowed.
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_PRAGMA: return SQLITE_DENY;
    default: return SQLITE_OK;
    }
}

// Stops statements that run too long.
int progress(void* budget) { return --*static_cast<long*>(budget) < 0; }

void damage(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fail("cannot open the copy");
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    // Caps a string, blob or row at 65536 bytes, so that a short input cannot build huge values.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 16);
    sqlite3_set_authorizer(db, authorize, nullptr);
    // One budget covers all statements of the input. The handler is called about every 100 virtual
    // machine steps and interrupts on call 20001, so roughly two million steps are allowed.
    long budget = 20000;
    sqlite3_progress_handler(db, 100, progress, &budget);
    // The result is ignored because most inputs are not valid SQL. Execution stops at the first
    // error, but statements already committed keep their effect; a transaction left open is rolled
    // back on close.
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Visits the values of a key, then its subkeys. The limits of 64 entries per loop and depth 8 keep
// the walk finite whatever a damaged hive answers.
void walk(HKEY key, int depth) {
    DWORD subkeys = 0, values = 0, max_name = 0, max_value_name = 0, max_value = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &max_name, nullptr, &values, &max_value_name, &max_value,
                     nullptr, nullptr);
    for (DWORD i = 0; i < 64; ++i) {
        WCHAR name[256];
        // Goes in as the buffer's capacity with the terminator and comes back as the length
        // without it, so a name that fits has at most 255 characters.
        DWORD cch = 256;
        const LONG rc = RegEnumValueW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        // A name too long for the buffer is skipped and the walk goes on with the next value; any
        // other error ends the loop.
        if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) break;
        if (rc != ERROR_SUCCESS) continue;
        expect(cch < 256 && name[cch] == 0, "a value name ran past its buffer");
        DWORD type = 0, cb = 0;
        // A null buffer asks for the size alone. Values above 1 MiB are passed over.
        if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &cb) != ERROR_SUCCESS || cb > (1u << 20)) continue;
        // The extra byte keeps data() non-null for an empty value; a null pointer would turn the
        // read into another size query.
        std::vector<BYTE> buf(cb + 1);
        DWORD got = cb;
        if (RegQueryValueExW(key, name, nullptr, &type, buf.data(), &got) == ERROR_SUCCESS)
            expect(got <= cb, "a value answered more bytes than its size");
        // Offers one byte less than needed, for example 3 for a DWORD, to run the path for a
        // buffer that is too small.
        DWORD small = cb ? cb - 1 : 0;
        RegQueryValueExW(key, name, nullptr, &type, buf.data(), &small);
    }
    if (depth == 8) return;
    for (DWORD i = 0; i < 64; ++i) {
        WCHAR name[256];
        DWORD cch = 256;
        const LONG rc = RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) break;
        expect(cch < 256 && name[cch] == 0, "a key name ran past its buffer");
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
        // The parent handle stays open during the recursion, and each subkey is closed as soon as
        // its own walk returns.
        walk(sub, depth + 1);
        RegCloseKey(sub);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path base = baseline();
    const fs::path copy = tlvd::fuzz::scratch() / "candidate.db";
    std::error_code ec;
    fs::copy_file(base, copy, fs::copy_options::overwrite_existing, ec);
    if (ec) fail("cannot copy the baseline hive");
    damage(copy, std::string(reinterpret_cast<const char*>(data), size));
    // The registry notices the replaced file; the old hive's journal files
    // must not meet the new one.
    const std::string hive = win::reg_machine_hive_path();
    for (const char* suffix : {"-wal", "-shm", "-journal"}) ::unlink((hive + suffix).c_str());
    // The rename comes after damage has closed its connection, so the registry gets a finished
    // file in a single step.
    if (std::rename(copy.c_str(), hive.c_str()) != 0) fail("cannot put the hive in place");

    walk(HKEY_LOCAL_MACHINE, 0);
    HKEY k = nullptr;
    // A damaged hive may refuse the new key, which is an accepted outcome: the write is skipped
    // and the tree is deleted all the same.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Fuzz\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                        nullptr) == ERROR_SUCCESS) {
        RegSetValueExW(k, u"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>("\1\0\0\0"), 4);
        RegCloseKey(k);
    }
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Fuzz");
    return 0;
}
