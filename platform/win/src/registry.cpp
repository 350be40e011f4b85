// The registry: one SQLite file per hive in the site (<site>/registry/machine.db
// for HKEY_LOCAL_MACHINE, <site>/registry/user-<uid>.db for HKEY_CURRENT_USER;
// HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\Software\Classes). Keys and values are
// rows; an open handle holds a key id. Every change is one immediate
// transaction, so several processes may read and write one hive.
#include "win/registry.h"
#include "core/sqlite.h"

#include "core/site.h"
#include "core/trust.h"
#include "core/utf.h"

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_set>

namespace {

// Row id of the hive's root key, inserted explicitly by prepare_schema; it is the row whose parent
// is NULL.
constexpr int64_t kRootId = 1;
constexpr const char* kFormat = "tlvd-registry-1";
constexpr size_t kMaxKeyNameChars = 255;
constexpr size_t kMaxValueNameChars = 16383;
constexpr uint32_t kKeyMagic = 0x52454b59;  // "REKY"

// What a handle that is not predefined points to. It keeps the hive's path rather than its
// connection, so the handle goes on working after hive_db has had to reopen the file.
struct Key {
    uint32_t magic = kKeyMagic;
    std::string hive;
    int64_t id = 0;
};

// Not recursive: a body run by guarded must not call one of the public Reg functions, or the
// thread would block on itself.
std::mutex& lock() {
    static std::mutex* m = new std::mutex;
    return *m;
}
// Every handle given out and not yet closed. Membership is tested before a handle is dereferenced,
// so a closed or made-up value is refused without reading its memory.
std::unordered_set<Key*>& open_keys() {
    static auto* s = new std::unordered_set<Key*>;
    return *s;
}
LONG map_sqlite(int rc) {
    // Extended result codes keep the primary code in the low byte: 517 (busy, snapshot) & 0xff is
    // 5, plain busy, which falls to the default.
    switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return ERROR_SUCCESS;
    case SQLITE_NOTADB: return ERROR_BADDB;
    case SQLITE_CORRUPT:
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH: return ERROR_REGISTRY_CORRUPT;
    case SQLITE_NOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH: return ERROR_ACCESS_DENIED;
    case SQLITE_CANTOPEN: return ERROR_CANTOPEN;
    case SQLITE_IOERR: return ERROR_CANTREAD;
    default: return ERROR_CANTWRITE;  // busy past the timeout, full disk, ...
    }
}

// A failed step carries its Win32 code out of the helpers.
struct Fail {
    LONG code;
};
// Throws for anything but success. guarded catches the Fail and returns its code to the caller.
void check(int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) throw Fail{map_sqlite(rc)};
}

// A hive's connection: its statements are prepared once and reused (one in
// use is taken out, so nested uses prepare their own). Used only with the
// lock held; its failures carry their Win32 code.
class Hive : public core::sqlite::Connection {
public:
    [[noreturn]] void fail(int rc) const override { throw Fail{map_sqlite(rc)}; }
};

class Stmt : public core::sqlite::Stmt {
public:
    Stmt(Hive* db, const char* sql) : core::sqlite::Stmt(*db, sql) {}
    std::vector<BYTE> blob(int c) const {
        const BYTE* p = static_cast<const BYTE*>(sqlite3_column_blob(handle(), c));
        const size_t n = size_t(sqlite3_column_bytes(handle(), c));
        return p ? std::vector<BYTE>(p, p + n) : std::vector<BYTE>();
    }
};

// The open hive of a file, with the file it was opened on.
struct Conn {
    std::unique_ptr<Hive> db;
    dev_t dev = 0;
    ino_t ino = 0;
    // The process that opened the connection. hive_db compares it to notice a connection inherited
    // through fork.
    pid_t pid = 0;
};

std::map<std::string, Conn>& conns() {
    static auto* m = new std::map<std::string, Conn>;
    return *m;
}

// Its statements come prepared from the connection's kept ones.
class Txn {
public:
    // BEGIN IMMEDIATE takes the write lock at once, so what a writer reads first cannot be changed
    // by another process before it writes. A plain BEGIN gives the reads that follow one
    // consistent view.
    Txn(Hive* db, bool write) : db_(db) { Stmt(db, write ? "BEGIN IMMEDIATE" : "BEGIN").step(); }
    // Rolls back unless commit succeeded, so a body can return an error code or throw at any point
    // and leave the hive unchanged. A Fail must not leave the destructor, so a failed statement
    // falls back to a direct exec.
    ~Txn() {
        if (done_) return;
        try {
            Stmt(db_, "ROLLBACK").step();
        } catch (const Fail&) {
            sqlite3_exec(db_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    void commit() {
        Stmt(db_, "COMMIT").step();
        // Set after COMMIT has succeeded; a commit that throws is still rolled back by the
        // destructor.
        done_ = true;
    }

private:
    Hive* db_;
    bool done_ = false;
};

int64_t now_filetime() {
    using namespace std::chrono;
    // 100 ns ticks since 1601-01-01.
    const int64_t unix_us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    // A microsecond is ten ticks, and the constant is the distance from 1601 to 1970. One second
    // after the Unix epoch gives 10000000 + 116444736000000000 = 116444736010000000.
    return unix_us * 10 + 116444736000000000LL;
}

// AUTOINCREMENT keeps the id of a deleted key from being used again, so an old handle cannot start
// to mean a newer key. The unique index on the folded name allows one child of a given name under
// a parent, whatever its spelling.
const char* kSchema =
    "CREATE TABLE meta(name TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER REFERENCES keys(id),"
    " name TEXT NOT NULL, name_folded TEXT NOT NULL, written INTEGER NOT NULL DEFAULT 0);"
    "CREATE UNIQUE INDEX keys_child ON keys(parent, name_folded);"
    "CREATE TABLE key_values(key_id INTEGER NOT NULL REFERENCES keys(id), name TEXT NOT NULL,"
    " name_folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key_id, name_folded));";

// The schema objects of a connection, one line each, in name order: empty
// when it holds none.
std::string schema_of(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name", -1, &st,
                             nullptr));
    std::string out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int c = 0; c < 4; ++c) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            out += t ? t : "\x1e";
            out += '\x1f';
        }
        out += '\n';
    }
    sqlite3_finalize(st);
    check(rc);
    return out;
}

// What schema_of answers for a hive made by kSchema: its tables, their keys
// and constraints, its index, and nothing else (no trigger, no view).
const std::string& expected_schema() {
    static const std::string* s = [] {
        sqlite3* db = nullptr;
        if (sqlite3_open(":memory:", &db) != SQLITE_OK || sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw Fail{ERROR_NOT_ENOUGH_MEMORY};
        auto* rows = new std::string(schema_of(db));
        sqlite3_close(db);
        return rows;
    }();
    return *s;
}

// The format, whether the root key is there, and how many other keys do not
// hang below it. A key is made after its parent and ids only grow, so in a
// sound hive every other key has a parent that is there and has a smaller
// id; following parents then always ends at the root, without loops.
const char* kCheckSql =
    "SELECT (SELECT value FROM meta WHERE name = 'format'),"
    " (SELECT count(*) FROM keys WHERE id = ?1 AND parent IS NULL),"
    " (SELECT count(*) FROM keys k WHERE k.id <> ?1 AND (k.parent IS NULL OR k.parent >= k.id"
    " OR NOT EXISTS (SELECT 1 FROM keys p WHERE p.id = k.parent)))";

// What expected_schema answers with the SQLite this was written against: the
// statements of kSchema as written, and what SQLite adds for them (the
// indexes of the keys and AUTOINCREMENT's sequence table). A hive whose
// schema differs is compared with one made in memory, in case another SQLite
// words its rows otherwise.
const std::string& known_schema() {
    static const std::string* s = [] {
        const char* const rows[][4] = {
            {"index", "keys_child", "keys", "CREATE UNIQUE INDEX keys_child ON keys(parent, name_folded)"},
            {"index", "sqlite_autoindex_key_values_1", "key_values", nullptr},
            {"index", "sqlite_autoindex_meta_1", "meta", nullptr},
            {"table", "key_values", "key_values",
             "CREATE TABLE key_values(key_id INTEGER NOT NULL REFERENCES keys(id), name TEXT NOT NULL,"
             " name_folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key_id, name_folded))"},
            {"table", "keys", "keys",
             "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER REFERENCES keys(id),"
             " name TEXT NOT NULL, name_folded TEXT NOT NULL, written INTEGER NOT NULL DEFAULT 0)"},
            {"table", "meta", "meta", "CREATE TABLE meta(name TEXT PRIMARY KEY, value TEXT NOT NULL)"},
            {"table", "sqlite_sequence", "sqlite_sequence", "CREATE TABLE sqlite_sequence(name,seq)"},
        };
        auto* out = new std::string;
        for (const auto& row : rows) {
            for (const char* field : row) {
                *out += field ? field : "\x1e";
                *out += '\x1f';
            }
            *out += '\n';
        }
        return out;
    }();
    return *s;
}

// Whether the hive is as it must be; false when it holds no schema yet. Its
// schema must be kSchema's to the letter (so ids are unique integers and
// names unique under their parent), its pages must pass SQLite's quick check
// (one read of the file), and every key must hang below the root.
bool check_hive(Hive* db) {
    const std::string schema = schema_of(db->handle());
    if (schema.empty()) return false;
    if (schema != known_schema() && schema != expected_schema()) throw Fail{ERROR_REGISTRY_CORRUPT};
    {
        Stmt q(db, "PRAGMA quick_check(1)");
        if (!q.step() || q.text(0) != "ok") throw Fail{ERROR_REGISTRY_CORRUPT};
    }
    Stmt st(db, kCheckSql);
    st.bind(1, kRootId);
    const bool ok = st.step() && !st.is_null(0) && st.text(0) == kFormat && st.i64(1) == 1 && st.i64(2) == 0;
    if (!ok) throw Fail{ERROR_REGISTRY_CORRUPT};
    return true;
}

// Checks a hive that already holds a schema; creates the schema in an empty one.
void prepare_schema(Hive* db) {
    if (check_hive(db)) return;
    auto count_objects = [db] {
        Stmt st(db, "SELECT count(*) FROM sqlite_master");
        st.step();
        return st.i64(0);
    };
    Txn t(db, true);
    if (count_objects() == 0) {
        db->exec(kSchema);
        Stmt m(db, "INSERT INTO meta(name, value) VALUES('format', ?)");
        m.bind(1, std::string(kFormat)).step();
        Stmt r(db, "INSERT INTO keys(id, parent, name, name_folded, written) VALUES(?, NULL, '', '', ?)");
        r.bind(1, kRootId).bind(2, now_filetime()).step();
        t.commit();
        return;
    }
    t.commit();
    if (!check_hive(db)) throw Fail{ERROR_REGISTRY_CORRUPT};
}

// Refuses a hive that someone other than root and the user may have written
// (the file, or a folder above it, of another owner or writable by others):
// the modules it names would be loaded. Looked at on every use, as a hive
// kept open may be given away.
void refuse_untrusted_hive(const std::string& path, bool exists) {
    const std::string dir = path.substr(0, path.rfind('/'));
    if (!exists) ::mkdir(dir.c_str(), 0700);
    std::string why;
    if (core::trusted_path(exists ? path : dir, &why)) return;
    static auto* told = new std::unordered_set<std::string>;
    if (told->insert(path + why).second)
        std::fprintf(stderr, "tlvd: the registry hive %s is refused: it belongs to someone else or may be written by others (%s)\n",
                     path.c_str(), why.c_str());
    throw Fail{ERROR_ACCESS_DENIED};
}

// The connection of a hive file, opened (and checked) when first needed or
// when the file was replaced. A damaged file is never written to.
Hive* hive_db(const std::string& path) {
    auto& cs = conns();
    struct stat sb {};
    const bool exists = ::stat(path.c_str(), &sb) == 0;
    refuse_untrusted_hive(path, exists);
    if (auto it = cs.find(path); it != cs.end()) {
        if (it->second.pid != ::getpid()) {
            // Inherited through fork: the parent still uses it, and closing it
            // here could remove the parent's journal. Left open, unused.
            (void)it->second.db.release();
            cs.erase(it);
        } else if (exists && it->second.dev == sb.st_dev && it->second.ino == sb.st_ino) {
            return it->second.db.get();
        } else {
            cs.erase(it);
        }
    }
    if (exists && !S_ISREG(sb.st_mode)) throw Fail{ERROR_BADDB};
    const std::string dir = path.substr(0, path.rfind('/'));
    ::mkdir(dir.c_str(), 0700);
    auto db = std::make_unique<Hive>();
    if (db->open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX) != SQLITE_OK)
        throw Fail{ERROR_CANTOPEN};
    prepare_schema(db.get());
    // WAL lets readers work beside a writer; a failure here (another
    // process switching at the same moment) leaves a working journal.
    core::sqlite::configure(db->handle());
    core::sqlite::trim_log(db->handle());
    if (::stat(path.c_str(), &sb) != 0) throw Fail{ERROR_CANTOPEN};
    Hive* kept = db.get();
    cs[path] = Conn{std::move(db), sb.st_dev, sb.st_ino, ::getpid()};
    return kept;
}

std::string machine_path() { return (core::site_dir() / "registry" / "machine.db").string(); }
std::string user_path() {
    return (core::site_dir() / "registry" / ("user-" + std::to_string(::getuid()) + ".db")).string();
}

bool is_predefined(HKEY k) {
    return k == HKEY_CLASSES_ROOT || k == HKEY_CURRENT_USER || k == HKEY_LOCAL_MACHINE;
}

std::string fold(std::u16string_view s) { return core::to_utf8(core::ascii_lower(s)); }

// The parts are views into the caller's string, which must outlive them. Null gives no parts, and
// empty pieces are dropped, so "\A\\B\" gives A and B. An overlong part throws Fail, so this must
// be called inside guarded.
std::vector<std::u16string_view> split_path(const char16_t* p) {
    std::vector<std::u16string_view> parts;
    if (!p) return parts;
    std::u16string_view s(p);
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find(u'\\', start);
        if (end == std::u16string_view::npos) end = s.size();
        if (end > start) {
            if (end - start > kMaxKeyNameChars) throw Fail{ERROR_INVALID_PARAMETER};
            parts.push_back(s.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// id of the child, or 0.
int64_t find_child(Hive* db, int64_t parent, std::u16string_view name) {
    Stmt st(db, "SELECT id FROM keys WHERE parent = ? AND name_folded = ?");
    st.bind(1, parent).bind(2, fold(name));
    return st.step() ? st.i64(0) : 0;
}

bool key_exists(Hive* db, int64_t id) {
    Stmt st(db, "SELECT 1 FROM keys WHERE id = ?");
    st.bind(1, id);
    return st.step();
}

void touch(Hive* db, int64_t id) {
    Stmt st(db, "UPDATE keys SET written = ? WHERE id = ?");
    st.bind(1, now_filetime()).bind(2, id).step();
}

int64_t create_child(Hive* db, int64_t parent, std::u16string_view name) {
    Stmt st(db, "INSERT INTO keys(parent, name, name_folded, written) VALUES(?, ?, ?, ?)");
    st.bind(1, parent).bind(2, core::to_utf8(name)).bind(3, fold(name)).bind(4, now_filetime()).step();
    const int64_t id = db->last_id();
    touch(db, parent);
    return id;
}

// A resolved handle: the hive connection and the key id (0: a key that is
// not there yet, HKEY_CLASSES_ROOT before anything was written under it).
struct Where {
    std::string hive;
    Hive* db;
    int64_t id;
    bool root;  // the hive's own root or a predefined key: never deleted
};

// Opens the hive of a handle. Must be called with the lock held.
Where open_handle(HKEY k) {
    if (k == HKEY_LOCAL_MACHINE) {
        std::string p = machine_path();
        return {p, hive_db(p), kRootId, true};
    }
    if (k == HKEY_CURRENT_USER) {
        std::string p = user_path();
        return {p, hive_db(p), kRootId, true};
    }
    if (k == HKEY_CLASSES_ROOT) {
        std::string p = machine_path();
        // The id stays 0 until resolve has looked up Software\Classes inside the caller's
        // transaction.
        return {p, hive_db(p), 0, true};
    }
    Key* key = reinterpret_cast<Key*>(k);
    // The set is asked first, so key->magic is read only for a pointer known to be live.
    if (!k || !open_keys().count(key) || key->magic != kKeyMagic) throw Fail{ERROR_INVALID_HANDLE};
    return {key->hive, hive_db(key->hive), key->id, false};
}

// Resolves the key id inside a transaction. HKEY_CLASSES_ROOT is made on a
// write; a deleted key under an open handle is ERROR_KEY_DELETED.
void resolve(HKEY k, Where& w, bool write) {
    if (k == HKEY_CLASSES_ROOT) {
        int64_t id = kRootId;
        // Walks Software and then Classes from the machine root. On a read a missing part leaves
        // id at 0, which no row has, so later queries find nothing. On a write the missing part is
        // made.
        for (std::u16string_view part : {std::u16string_view(u"Software"), std::u16string_view(u"Classes")}) {
            int64_t child = id ? find_child(w.db, id, part) : 0;
            if (!child && write) child = create_child(w.db, id, part);
            id = child;
        }
        w.id = id;
        return;
    }
    // The key may have been deleted through another handle or by another process since this one
    // was opened. The hive's root cannot be deleted, so it needs no check.
    if (!w.root && !key_exists(w.db, w.id)) throw Fail{ERROR_KEY_DELETED};
}

// Walks parts from id; 0 when a part is missing.
int64_t walk(Hive* db, int64_t id, const std::vector<std::u16string_view>& parts) {
    // With no parts the answer is id itself, and a starting id of 0 stays 0.
    for (auto part : parts) {
        if (!id) return 0;
        id = find_child(db, id, part);
    }
    return id;
}

// The caller owns the handle until RegCloseKey removes it from the set and deletes it. Two opens
// of one key give two separate handles.
HKEY new_handle(const std::string& hive, int64_t id) {
    Key* key = new Key;
    key->hive = hive;
    key->id = id;
    open_keys().insert(key);
    return reinterpret_cast<HKEY>(key);
}

// The bytes a query answers: strings gain a terminator when stored without.
std::vector<BYTE> answer_bytes(DWORD type, std::vector<BYTE> data) {
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        // An odd byte count is padded to a whole UTF-16 unit, so the terminator test reads aligned
        // pairs.
        if (data.size() % 2) data.push_back(0);
        // True when the unit that stands back places from the end is null; 1 means the last one.
        auto ends_nul = [&](size_t back) {
            return data.size() >= 2 * back && data[data.size() - 2 * back] == 0 && data[data.size() - 2 * back + 1] == 0;
        };
        if (!ends_nul(1)) data.insert(data.end(), {0, 0});
        // A list also needs a closing empty string. Stored as 41 00 it first becomes 41 00 00 00,
        // then 41 00 00 00 00 00. An empty list stays at the single null added above.
        if (type == REG_MULTI_SZ && data.size() > 2 && !ends_nul(2)) data.insert(data.end(), {0, 0});
    }
    return data;
}

// Fills the caller's type/data/size triple.
LONG give_value(DWORD type, const std::vector<BYTE>& bytes, LPDWORD out_type, LPBYTE data, LPDWORD cbData) {
    if (data && !cbData) return ERROR_INVALID_PARAMETER;
    if (out_type) *out_type = type;
    const DWORD need = DWORD(bytes.size());
    if (!data) {
        if (cbData) *cbData = need;
        return ERROR_SUCCESS;
    }
    if (*cbData < need) {
        *cbData = need;
        return ERROR_MORE_DATA;
    }
    if (need) std::memcpy(data, bytes.data(), need);
    *cbData = need;
    return ERROR_SUCCESS;
}

LONG give_name(const std::string& utf8, LPWSTR name, LPDWORD cchName) {
    if (!name || !cchName) return ERROR_INVALID_PARAMETER;
    const std::u16string n = core::to_utf16(utf8);
    if (*cchName < n.size() + 1) {
        *cchName = DWORD(n.size() + 1);
        return ERROR_MORE_DATA;
    }
    std::memcpy(name, n.data(), n.size() * sizeof(char16_t));
    name[n.size()] = 0;
    *cchName = DWORD(n.size());
    return ERROR_SUCCESS;
}

void to_filetime(int64_t ticks, FILETIME* ft) {
    if (!ft) return;
    // Splits the 64-bit count into halves: 0x100000002 gives low 2 and high 1.
    ft->dwLowDateTime = DWORD(uint64_t(ticks) & 0xffffffffu);
    ft->dwHighDateTime = DWORD(uint64_t(ticks) >> 32);
}

std::string value_name(LPCWSTR name) {
    return name ? core::to_utf8(std::u16string_view(name)) : std::string();
}
std::string value_name_folded(LPCWSTR name) { return name ? fold(name) : std::string(); }

// Ids of a key's subtree, the key itself first; a key met twice (a loop)
// is a damaged hive.
std::vector<int64_t> subtree(Hive* db, int64_t id) {
    std::vector<int64_t> ids{id};
    std::unordered_set<int64_t> seen{id};
    Stmt st(db, "SELECT id FROM keys WHERE parent = ?");
    for (size_t i = 0; i < ids.size(); ++i) {
        st.reset();
        st.bind(1, ids[i]);
        while (st.step()) {
            if (!seen.insert(st.i64(0)).second) throw Fail{ERROR_REGISTRY_CORRUPT};
            ids.push_back(st.i64(0));
        }
    }
    return ids;
}

void delete_keys(Hive* db, const std::vector<int64_t>& ids) {
    Stmt v(db, "DELETE FROM key_values WHERE key_id = ?");
    Stmt k(db, "DELETE FROM keys WHERE id = ?");
    // Runs backwards so that children go before their parents and values before their key. The
    // REFERENCES in the schema then hold after each single delete.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        v.reset();
        v.bind(1, *it).step();
        k.reset();
        k.bind(1, *it).step();
    }
}

// Runs body under the lock with the handle's hive open, mapping failures.
template <class F>
LONG guarded(F&& body) {
    std::lock_guard<std::mutex> g(lock());
    try {
        return body();
    } catch (const Fail& f) {
        return f.code;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (const std::system_error&) {  // a site that may not be used
        return ERROR_ACCESS_DENIED;
    }
}

}  // namespace

LONG RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM sam, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return guarded([&]() -> LONG {
        Where w = open_handle(key);
        auto parts = split_path(sub_key);
        if (parts.empty() && is_predefined(key)) {
            *result = key;  // the root itself; closing it does nothing
            return ERROR_SUCCESS;
        }
        Txn t(w.db, false);
        resolve(key, w, false);
        const int64_t id = walk(w.db, w.id, parts);
        t.commit();
        if (!id) return ERROR_FILE_NOT_FOUND;
        *result = new_handle(w.hive, id);
        return ERROR_SUCCESS;
    });
}

LONG RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved, LPWSTR key_class, DWORD options, REGSAM sam,
                     SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return guarded([&]() -> LONG {
        Where w = open_handle(key);
        auto parts = split_path(sub_key);
        Txn t(w.db, true);
        resolve(key, w, true);
        int64_t id = w.id;
        bool created = false;
        for (auto part : parts) {
            int64_t child = find_child(w.db, id, part);
            created = !child;
            id = child ? child : create_child(w.db, id, part);
        }
        t.commit();
        if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        *result = new_handle(w.hive, id);
        return ERROR_SUCCESS;
    });
}

LONG RegCloseKey(HKEY key) {
    if (is_predefined(key)) return ERROR_SUCCESS;
    std::lock_guard<std::mutex> g(lock());
    Key* k = reinterpret_cast<Key*>(key);
    // Erasing by pointer value comes before any dereference, so closing a handle twice gives
    // ERROR_INVALID_HANDLE.
    if (!key || !open_keys().erase(k)) return ERROR_INVALID_HANDLE;
    k->magic = 0;
    delete k;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cbData) {
    if (data && !cbData) return ERROR_INVALID_PARAMETER;
    return guarded([&]() -> LONG {
        Where w = open_handle(key);
        Txn t(w.db, false);
        resolve(key, w, false);
        Stmt st(w.db, "SELECT type, data FROM key_values WHERE key_id = ? AND name_folded = ?");
        st.bind(1, w.id).bind(2, value_name_folded(name));
        if (!st.step()) return ERROR_FILE_NOT_FOUND;
        const DWORD ty = DWORD(st.i64(0));
        // Terminators are added before the size is reported, so the size query and the later read
        // agree.
        auto bytes = answer_bytes(ty, st.blob(1));
        t.commit();
        return give_value(ty, bytes, type, data, cbData);
    });
}

LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData) {
    // All arguments are checked before the lock is taken and the hive opened. The integer types
    // must have their exact size, which reg_get_dword checks again on reading.
    if (type > REG_QWORD) return ERROR_INVALID_PARAMETER;
    if (!data && cbData) return ERROR_INVALID_PARAMETER;
    if (type == REG_DWORD && cbData != 4) return ERROR_INVALID_PARAMETER;
    if (type == REG_QWORD && cbData != 8) return ERROR_INVALID_PARAMETER;
    if (name && std::u16string_view(name).size() > kMaxValueNameChars) return ERROR_INVALID_PARAMETER;
    return guarded([&]() -> LONG {
        Where w = open_handle(key);
        Txn t(w.db, true);
        resolve(key, w, true);
        // An existing value gets a new type and data, but the update leaves its name alone, so the
        // first spelling survives later writes in another case.
        Stmt st(w.db,
                "INSERT INTO key_values(key_id, name, name_folded, type, data) VALUES(?, ?, ?, ?, ?) "
                "ON CONFLICT(key_id, name_folded) DO UPDATE SET type = excluded.type, data = excluded.data");
        st.bind(1, w.id).bind(2, value_name(name)).bind(3, value_name_folded(name)).bind(4, int64_t(type));
        st.bind_blob(5, data, cbData).step();
        touch(w.db, w.id);
        t.commit();
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueW(HKEY key, LPCWSTR name) {
    return guarded([&]() -> LONG {
        Where w = open_handle(key);
        Txn t(w.db, true);
        // Resolved as for a read although the transaction writes: a delete must not create
        // Software\Classes. If that key is missing the id is 0, no row matches, and the answer is
        // file not found.
        resolve(key, w, false);
        Stmt st(w.db, "DELETE FROM key_values WHERE key_id = ? AND name_folded = ?");
        st.bind(1, w.id).bind(2, value_name_folded(name)).step();
        // Must be read before touch runs, because its UPDATE would replace the count. Returning
        // here rolls the transaction back.
        if (w.db->changes() == 0) return ERROR_FILE_NOT_FOUND;
        touch(w.db, w.id);
        t.commit();
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR sub_key) {
    if (!sub_key) return ERROR_INVALID_PARAMETER;
    return guarded([&]() -> LONG {
        Where w = open_handle(key);
        auto parts = split_path(sub_key);
        Txn t(w.db, true);
        resolve(key, w, false);
        if (parts.empty() && w.root) return ERROR_ACCESS_DENIED;
        const int64_t id = walk(w.db, w.id, parts);
        if (!id) return ERROR_FILE_NOT_FOUND;
        if (id == kRootId) return ERROR_ACCESS_DENIED;
        Stmt c(w.db, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
        c.bind(1, id);
        if (c.step()) return ERROR_ACCESS_DENIED;
        Stmt p(w.db, "SELECT parent FROM keys WHERE id = ?");
        p.bind(1, id).step();
        const int64_t parent = p.i64(0);
        delete_keys(w.db, {id});
        touch(w.db, parent);
        t.commit();
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteTreeW(HKEY key, LPCWSTR sub_key) {
    return guarded([&]() -> LONG {
        Where w = open_handle(key);
        auto parts = split_path(sub_key);
        Txn t(w.db, true);
        resolve(key, w, false);
        const int64_t id = walk(w.db, w.id, parts);
        if (!id) return parts.empty() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        auto ids = subtree(w.db, id);
        if (parts.empty()) {
            // The key stays; its values and subkeys go.
            ids.erase(ids.begin());
            Stmt v(w.db, "DELETE FROM key_values WHERE key_id = ?");
            v.bind(1, id).step();
            delete_keys(w.db, ids);
            touch(w.db, id);
        } else {
            Stmt p(w.db, "SELECT parent FROM keys WHERE id = ?");
            p.bind(1, id).step();
            const int64_t parent = p.i64(0);
            delete_keys(w.db, ids);
            touch(w.db, parent);
        }
        t.commit();
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD reserved, LPWSTR key_class,
                   LPDWORD cchClass, FILETIME* last_write) {
    if (!name || !cchName) return ERROR_INVALID_PARAMETER;
    return guarded([&]() -> LONG {
        Where w = open_handle(key);
        Txn t(w.db, false);
        resolve(key, w, false);
        Stmt st(w.db, "SELECT name, written FROM keys WHERE parent = ? ORDER BY name_folded LIMIT 1 OFFSET ?");
        st.bind(1, w.id).bind(2, int64_t(index));
        if (!st.step()) return ERROR_NO_MORE_ITEMS;
        const std::string n = st.text(0);
        const int64_t written = st.i64(1);
        t.commit();
        LONG rc = give_name(n, name, cchName);
        if (rc != ERROR_SUCCESS) return rc;
        if (key_class && cchClass && *cchClass) key_class[0] = 0;
        if (cchClass) *cchClass = 0;
        to_filetime(written, last_write);
        return ERROR_SUCCESS;
    });
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD reserved, LPDWORD type,
                   LPBYTE data, LPDWORD cbData) {
    if (!name || !cchName) return ERROR_INVALID_PARAMETER;
    if (data && !cbData) return ERROR_INVALID_PARAMETER;
    return guarded([&]() -> LONG {
        Where w = open_handle(key);
        Txn t(w.db, false);
        resolve(key, w, false);
        Stmt st(w.db,
                "SELECT name, type, data FROM key_values WHERE key_id = ? ORDER BY name_folded LIMIT 1 OFFSET ?");
        st.bind(1, w.id).bind(2, int64_t(index));
        if (!st.step()) return ERROR_NO_MORE_ITEMS;
        const std::string n = st.text(0);
        const DWORD ty = DWORD(st.i64(1));
        auto bytes = answer_bytes(ty, st.blob(2));
        t.commit();
        LONG rc = give_name(n, name, cchName);
        // Even when the name does not fit, the type and data size are reported, so the caller can
        // enlarge both buffers in one go.
        if (rc != ERROR_SUCCESS) {
            if (type) *type = ty;
            if (cbData) *cbData = DWORD(bytes.size());
            return rc;
        }
        // By now cchName holds the name's length without the terminator. If the data turns out too
        // large, the caller must restore it to the buffer's capacity before trying again.
        return give_value(ty, bytes, type, data, cbData);
    });
}

LONG RegQueryInfoKeyW(HKEY key, LPWSTR key_class, LPDWORD cchClass, LPDWORD reserved, LPDWORD sub_keys,
                      LPDWORD max_sub_key_len, LPDWORD max_class_len, LPDWORD values, LPDWORD max_value_name_len,
                      LPDWORD max_value_len, LPDWORD security_descriptor, FILETIME* last_write) {
    return guarded([&]() -> LONG {
        Where w = open_handle(key);
        Txn t(w.db, false);
        resolve(key, w, false);
        DWORD nkeys = 0, maxk = 0, nvals = 0, maxvn = 0, maxv = 0;
        Stmt k(w.db, "SELECT name FROM keys WHERE parent = ?");
        k.bind(1, w.id);
        while (k.step()) {
            ++nkeys;
            maxk = std::max<DWORD>(maxk, DWORD(core::to_utf16(k.text(0)).size()));
        }
        Stmt v(w.db, "SELECT name, type, data FROM key_values WHERE key_id = ?");
        v.bind(1, w.id);
        while (v.step()) {
            ++nvals;
            maxvn = std::max<DWORD>(maxvn, DWORD(core::to_utf16(v.text(0)).size()));
            maxv = std::max<DWORD>(maxv, DWORD(answer_bytes(DWORD(v.i64(1)), v.blob(2)).size()));
        }
        int64_t written = 0;
        if (w.id) {
            Stmt s(w.db, "SELECT written FROM keys WHERE id = ?");
            s.bind(1, w.id);
            if (s.step()) written = s.i64(0);
        }
        t.commit();
        if (key_class && cchClass && *cchClass) key_class[0] = 0;
        if (cchClass) *cchClass = 0;
        if (sub_keys) *sub_keys = nkeys;
        if (max_sub_key_len) *max_sub_key_len = maxk;
        if (max_class_len) *max_class_len = 0;
        if (values) *values = nvals;
        if (max_value_name_len) *max_value_name_len = maxvn;
        if (max_value_len) *max_value_len = maxv;
        if (security_descriptor) *security_descriptor = 0;
        to_filetime(written, last_write);
        return ERROR_SUCCESS;
    });
}

namespace win {

std::string reg_machine_hive_path() { return machine_path(); }
std::string reg_user_hive_path() { return user_path(); }

namespace {

// Closes the handle on every way out of the helpers below; it does nothing when the open failed
// and h is still null.
struct Opened {
    HKEY h = nullptr;
    ~Opened() {
        if (h) RegCloseKey(h);
    }
};

// The value at path under root, as a query of the opened key answers it:
// one look at the hive, in one read transaction.
std::optional<std::pair<DWORD, std::vector<BYTE>>> get_raw(HKEY root, std::u16string_view path,
                                                           std::u16string_view name) {
    std::optional<std::pair<DWORD, std::vector<BYTE>>> out;
    const std::u16string p(path), n(name);
    guarded([&]() -> LONG {
        Where w = open_handle(root);
        auto parts = split_path(p.c_str());
        Txn t(w.db, false);
        resolve(root, w, false);
        const int64_t id = parts.empty() && is_predefined(root) ? w.id : walk(w.db, w.id, parts);
        if (!id) return ERROR_FILE_NOT_FOUND;
        Stmt st(w.db, "SELECT type, data FROM key_values WHERE key_id = ? AND name_folded = ?");
        st.bind(1, id).bind(2, value_name_folded(n.c_str()));
        if (!st.step()) return ERROR_FILE_NOT_FOUND;
        const DWORD ty = DWORD(st.i64(0));
        out.emplace(ty, answer_bytes(ty, st.blob(1)));
        st.reset();
        t.commit();
        return ERROR_SUCCESS;
    });
    return out;
}

LONG set_raw(HKEY root, std::u16string_view path, std::u16string_view name, DWORD type, const void* data,
             size_t size) {
    Opened k;
    const std::u16string p(path), n(name);
    // Creates the missing keys of the path, so a setter works on a key that does not exist yet.
    LONG rc = RegCreateKeyExW(root, p.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k.h, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    return RegSetValueExW(k.h, n.c_str(), 0, type, static_cast<const BYTE*>(data), DWORD(size));
}

std::u16string utf16_of(const std::vector<BYTE>& b) {
    // A trailing odd byte is dropped by the division.
    std::u16string s(b.size() / 2, u'\0');
    if (!s.empty()) std::memcpy(s.data(), b.data(), s.size() * 2);
    return s;
}

}  // namespace

std::optional<std::u16string> reg_get_string(HKEY root, std::u16string_view path, std::u16string_view name) {
    auto v = get_raw(root, path, name);
    if (!v || (v->first != REG_SZ && v->first != REG_EXPAND_SZ)) return std::nullopt;
    std::u16string s = utf16_of(v->second);
    // Cuts at the first null, which removes the terminator and anything stored after it.
    if (auto nul = s.find(u'\0'); nul != std::u16string::npos) s.resize(nul);
    return s;
}

LONG reg_set_string(HKEY root, std::u16string_view path, std::u16string_view name, std::u16string_view value,
                    DWORD type) {
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_PARAMETER;
    std::u16string s(value);
    // The stored size includes the terminator: "ab" takes 6 bytes.
    return set_raw(root, path, name, type, s.c_str(), (s.size() + 1) * sizeof(char16_t));
}

std::optional<DWORD> reg_get_dword(HKEY root, std::u16string_view path, std::u16string_view name) {
    auto v = get_raw(root, path, name);
    if (!v || v->first != REG_DWORD || v->second.size() != 4) return std::nullopt;
    DWORD d;
    std::memcpy(&d, v->second.data(), 4);
    return d;
}

LONG reg_set_dword(HKEY root, std::u16string_view path, std::u16string_view name, DWORD value) {
    return set_raw(root, path, name, REG_DWORD, &value, sizeof value);
}

std::optional<std::vector<std::u16string>> reg_get_multi_string(HKEY root, std::u16string_view path,
                                                                std::u16string_view name) {
    auto v = get_raw(root, path, name);
    if (!v || v->first != REG_MULTI_SZ) return std::nullopt;
    std::u16string all = utf16_of(v->second);
    std::vector<std::u16string> out;
    size_t start = 0;
    // For A, null, B, C, null, null the loop takes "A" from 0 to 1 and "BC" from 2 to 4. At 5 the
    // end equals the start, which stops it. Text without a final null is taken up to its end.
    while (start < all.size()) {
        size_t end = all.find(u'\0', start);
        if (end == std::u16string::npos) end = all.size();
        if (end == start) break;  // the closing empty string
        out.emplace_back(all.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

LONG reg_set_multi_string(HKEY root, std::u16string_view path, std::u16string_view name,
                          const std::vector<std::u16string>& values) {
    std::u16string all;
    for (const auto& s : values) {
        // An empty string would read back as the end of the list, and an embedded null would split
        // one entry in two, so both are refused before anything is written.
        if (s.empty() || s.find(u'\0') != std::u16string::npos) return ERROR_INVALID_PARAMETER;
        all += s;
        all += u'\0';
    }
    // The closing empty string. An empty list is stored as this one null and reads back as an
    // empty list.
    all += u'\0';
    return set_raw(root, path, name, REG_MULTI_SZ, all.data(), all.size() * sizeof(char16_t));
}

bool reg_key_exists(HKEY root, std::u16string_view path) {
    Opened k;
    const std::u16string p(path);
    // Any failure to open, not just a missing key, gives false.
    return RegOpenKeyExW(root, p.c_str(), 0, KEY_READ, &k.h) == ERROR_SUCCESS;
}

LONG reg_delete_tree(HKEY root, std::u16string_view path) {
    // A path that is empty or all backslashes has no parts, and RegDeleteTreeW would then clear
    // everything under root. It is refused here.
    if (path.find_first_not_of(u'\\') == std::u16string_view::npos) return ERROR_INVALID_PARAMETER;
    const std::u16string p(path);
    LONG rc = RegDeleteTreeW(root, p.c_str());
    // A tree that is already gone counts as deleted, so the call can be repeated.
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

}  // namespace win
