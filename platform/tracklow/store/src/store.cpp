// Databases, catalogue, users and logons, locks and the package import.
#include "internal.h"

#include "core/site.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tlstore {

namespace {

// Keeps a tracking database as one SQLite file in the site's folder and hands out sessions and
// entities that work on it. Opening checks the file and adds an index or views it lacks; a logon
// then yields a session, which finds or creates records. Schema look-ups go through a cached
// catalogue that is reloaded when another connection has committed. A record under edit is held by
// a row in the locks table naming the holding process, so a lock left by a dead process can be
// recognised and dropped. Records with state 0 are reserved but not yet committed, and name
// look-ups and the per-type SQL views see state 1 alone.
const char* const kSchema =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE record_types(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, display_field TEXT NOT NULL,"
    " refusal TEXT NOT NULL DEFAULT '', seq INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE fields(id INTEGER PRIMARY KEY, type_id INTEGER NOT NULL REFERENCES record_types(id),"
    " name TEXT NOT NULL, kind TEXT NOT NULL, ref_type_id INTEGER REFERENCES record_types(id),"
    " required INTEGER NOT NULL DEFAULT 0, UNIQUE(type_id, name));"
    "CREATE TABLE actions(type_id INTEGER NOT NULL REFERENCES record_types(id), name TEXT NOT NULL,"
    " PRIMARY KEY(type_id, name));"
    "CREATE TABLE forms(type_id INTEGER NOT NULL REFERENCES record_types(id), name TEXT NOT NULL,"
    " PRIMARY KEY(type_id, name));"
    "CREATE TABLE records(id INTEGER PRIMARY KEY AUTOINCREMENT, type_id INTEGER NOT NULL REFERENCES record_types(id),"
    " display_name TEXT, state INTEGER NOT NULL DEFAULT 1, version INTEGER NOT NULL DEFAULT 0);"
    "CREATE UNIQUE INDEX records_name ON records(type_id, display_name);"
    "CREATE TABLE field_values(record_id INTEGER NOT NULL, field_id INTEGER NOT NULL, value,"
    " PRIMARY KEY(record_id, field_id)) WITHOUT ROWID;"
    "CREATE INDEX field_values_value ON field_values(field_id, value);"
    "CREATE TABLE list_entries(id INTEGER PRIMARY KEY AUTOINCREMENT, record_id INTEGER NOT NULL,"
    " field_id INTEGER NOT NULL, target_id INTEGER NOT NULL);"
    // Covers a list's targets in order: a list is read from the index alone.
    "CREATE INDEX list_entries_owner ON list_entries(record_id, field_id, id, target_id);"
    "CREATE INDEX list_entries_target ON list_entries(record_id, field_id, target_id);"
    "CREATE TABLE logins(record_id INTEGER PRIMARY KEY REFERENCES records(id), pw_hash TEXT, os_user TEXT UNIQUE,"
    " admin INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE locks(record_id INTEGER PRIMARY KEY, token TEXT NOT NULL, pid INTEGER NOT NULL,"
    " start_id TEXT NOT NULL, user TEXT NOT NULL, since INTEGER NOT NULL);"
    "CREATE TABLE queries(path TEXT PRIMARY KEY, definition TEXT NOT NULL);"
    // Database ids start high, as the tracker's do.
    "INSERT INTO sqlite_sequence(name, seq) VALUES('records', 33554432);";

// Has to run before the first use of the library in a call path. If the initialisation throws,
// call_once leaves the flag unset and the next caller tries again; a positive result only means
// that it was already initialised.
void init_sodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) throw Error(kFailed, "The password library cannot be initialised.");
    });
}

// Does not check the name, so callers run valid_name or check_name first; those refuse a slash and
// a leading dot, which keeps the path inside the databases folder.
std::filesystem::path database_file(const std::string& name) { return databases_dir() / (name + ".tldb"); }

void check_name(const std::string& what, const std::string& name) {
    if (!valid_name(name)) throw Error(kInvalid, "'" + name + "' is not a valid " + what + " name.");
}

// Uses the effective user, not the real one. An account without a passwd entry is known by its
// number, so user 1234 becomes the string "1234", and that is what logins.os_user has to contain
// for it.
std::string os_user_name() {
    if (const passwd* pw = getpwuid(geteuid())) return pw->pw_name;
    return std::to_string(geteuid());
}

// SQL sees every record type as a table of its committed records, named as
// the type, with the columns dbid and id (the display name). The name was
// checked by valid_name, so it needs no more than the quotes.
void make_type_view(db::Db& d, int64_t type_id, const std::string& type) {
    // The name and number are joined into the text because SQLite takes no bound parameters for
    // identifiers or inside a view definition. The view therefore stays tied to this type id.
    const std::string sql = "CREATE VIEW IF NOT EXISTS \"" + type +
                            "\" AS SELECT id AS dbid, display_name AS id FROM records WHERE type_id = " +
                            std::to_string(type_id) + " AND state = 1";
    d.exec(sql.c_str());
}

// Adds the type with its view, actions and forms but not its fields, which insert_fields adds
// later. Callers hold a transaction around both steps, as a type without its fields is incomplete.
void insert_record_type(db::Db& d, const RecordTypeDef& t) {
    check_name("record type", t.name);
    {
        db::Stmt s(d, "SELECT 1 FROM record_types WHERE name = ?1");
        s.bind(1, t.name);
        if (s.step()) throw Error(kExists, "The record type '" + t.name + "' already exists.");
    }
    {
        // SQL names ignore case: the type's table must not be one of the
        // database's own tables or another type's.
        db::Stmt s(d, "SELECT 1 FROM sqlite_master WHERE name = ?1 COLLATE NOCASE");
        s.bind(1, t.name);
        if (s.step())
            throw Error(kExists, "The name '" + t.name + "' is taken by a table of the tracking database.");
    }
    // An empty display field is allowed: records of such a type are named by their dbid. A display
    // field that is given must be one of the type's own, checked here against the definition
    // because no field row exists yet.
    if (!t.display_field.empty() &&
        std::none_of(t.fields.begin(), t.fields.end(), [&](const FieldDef& f) { return f.name == t.display_field; }))
        throw Error(kInvalid, "The display field '" + t.display_field + "' of record type '" + t.name + "' is not one of its fields.");
    db::Stmt s(d, "INSERT INTO record_types(name, display_field) VALUES(?1, ?2)");
    s.bind(1, t.name).bind(2, t.display_field).run();
    // Read at once, since an insert into another rowid table on this connection would replace the
    // last id.
    const int64_t id = d.last_id();
    make_type_view(d, id, t.name);
    for (const auto& a : t.actions) {
        check_name("action", a);
        // A name listed twice in the definition is stored once instead of failing on the primary
        // key.
        db::Stmt ins(d, "INSERT OR IGNORE INTO actions(type_id, name) VALUES(?1, ?2)");
        ins.bind(1, id).bind(2, a).run();
    }
    std::vector<std::string> forms = t.forms;
    // The type gets a form of its own name even when the definition lists none, so a type "defect"
    // has the form "defect" that import_package can be given. If the definition lists that name
    // too, the insert below ignores the repeat.
    forms.push_back(t.name);
    for (const auto& f : forms) {
        check_name("form", f);
        db::Stmt ins(d, "INSERT OR IGNORE INTO forms(type_id, name) VALUES(?1, ?2)");
        ins.bind(1, id).bind(2, f).run();
    }
}

// Fields after all record types exist, so references may point forward.
void insert_fields(db::Db& d, const std::string& type, const std::vector<FieldDef>& fields) {
    int64_t type_id = 0;
    {
        db::Stmt s(d, "SELECT id FROM record_types WHERE name = ?1");
        s.bind(1, type);
        if (!s.step()) throw Error(kNotFound, "No record type '" + type + "'.");
        type_id = s.i64(0);
    }
    for (const auto& f : fields) {
        check_name("field", f.name);
        {
            db::Stmt s(d, "SELECT 1 FROM fields WHERE type_id = ?1 AND name = ?2");
            s.bind(1, type_id).bind(2, f.name);
            if (s.step()) throw Error(kExists, "The record type '" + type + "' already has a field '" + f.name + "'.");
        }
        // The reference column, parameter 4, is bound last because its value depends on the kind:
        // the id of the target type for references, NULL for the rest.
        db::Stmt ins(d, "INSERT INTO fields(type_id, name, kind, ref_type_id, required) VALUES(?1, ?2, ?3, ?4, ?5)");
        ins.bind(1, type_id).bind(2, f.name).bind(3, kind_name(f.kind)).bind(5, f.required ? 1 : 0);
        if (f.kind == FieldKind::Reference || f.kind == FieldKind::ReferenceList) {
            // The target is found by name among the types already stored, so a type may refer to
            // itself or to one that was inserted after it, as long as all the types came before
            // the fields.
            db::Stmt s(d, "SELECT id FROM record_types WHERE name = ?1");
            s.bind(1, f.ref_type);
            if (!s.step())
                throw Error(kNotFound, "The field '" + f.name + "' references the unknown record type '" + f.ref_type + "'.");
            ins.bind(4, s.i64(0));
        } else {
            ins.bind_null(4);
        }
        ins.run();
    }
}

// The code relies on this shape: add_user writes login_name and fullname by these names, and
// logons match the display name, which is the login.
RecordTypeDef users_type_def() {
    RecordTypeDef t;
    t.name = "users";
    t.display_field = "login_name";
    t.fields = {{"login_name", FieldKind::ShortText, "", true}, {"fullname", FieldKind::ShortText, "", false},
                {"email", FieldKind::ShortText, "", false}};
    t.actions = {"modify"};
    return t;
}

// The display field is a short text named id, so create_entity gives a new defect a generated name
// such as "demo00000001". The two references need the users type to exist by the time the fields
// are inserted.
RecordTypeDef defect_type_def() {
    RecordTypeDef t;
    t.name = "defect";
    t.display_field = "id";
    t.fields = {{"id", FieldKind::ShortText, "", true},
                {"headline", FieldKind::ShortText, "", true},
                {"description", FieldKind::MultiLineText, "", false},
                {"owner", FieldKind::Reference, "users", false},
                {"assign_to", FieldKind::Reference, "users", false},
                {"priority", FieldKind::Integer, "", false},
                {"submit_date", FieldKind::Date, "", false}};
    t.actions = {"modify", "assign", "close"};
    return t;
}

// 16 random bytes become 32 hexadecimal digits; the buffer's 33rd place holds the terminating zero
// that sodium_bin2hex writes.
std::string random_token() {
    init_sodium();
    unsigned char b[16];
    randombytes_buf(b, sizeof b);
    char hex[33];
    sodium_bin2hex(hex, sizeof hex, b, sizeof b);
    return hex;
}

}  // namespace

// A lock's process runs while its identity is unchanged; without an identity
// (no /proc when it was taken) only the pid can be checked.
bool lock_holder_alive(long pid, const std::string& start) {
    // Comparing the identity and not just the pid tells the holder from a later process that was
    // given the same number.
    if (!start.empty()) return process_identity(pid) == start;
    // Signal 0 delivers nothing and only tests for existence. EPERM means that the process exists
    // but belongs to another user, so it counts as alive. The test for a positive pid comes first
    // because kill treats 0 and negative numbers as process groups.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// ---- names and kinds

const char* kind_name(FieldKind k) {
    // These strings are stored in fields.kind and the SQL compares against 'dbid', so changing one
    // breaks existing databases. The switch has no default, which lets a compiler warn when a new
    // kind is left out.
    switch (k) {
    case FieldKind::ShortText: return "short_text";
    case FieldKind::MultiLineText: return "multiline_text";
    case FieldKind::Integer: return "integer";
    case FieldKind::Date: return "date";
    case FieldKind::DbId: return "dbid";
    case FieldKind::Reference: return "reference";
    case FieldKind::ReferenceList: return "reference_list";
    }
    return "short_text";
}

std::optional<FieldKind> kind_from_name(std::string_view s) {
    // Searches through kind_name, so the two directions cannot disagree on spelling; a new kind
    // must be added to this list as well or it cannot be read back.
    for (auto k : {FieldKind::ShortText, FieldKind::MultiLineText, FieldKind::Integer, FieldKind::Date, FieldKind::DbId,
                   FieldKind::Reference, FieldKind::ReferenceList})
        if (s == kind_name(k)) return k;
    return std::nullopt;
}

// Accepts 1 to 64 ASCII letters, digits, underscores, hyphens and dots, not starting with a dot or
// hyphen: "a.b-1" passes, "..", "-x" and "a/b" do not. File names and quoted SQL view names are
// built from accepted names, so a slash or double quote must stay excluded. Plain comparisons keep
// the result independent of the locale.
bool valid_name(std::string_view s) {
    if (s.empty() || s.size() > 64 || s[0] == '.' || s[0] == '-') return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

// ---- the site

std::filesystem::path tracklow_dir() {
    const auto dir = core::site_dir() / "tracklow";
    core::make_folder(dir, 0700);
    return dir;
}

std::filesystem::path databases_dir() {
    const auto dir = tracklow_dir() / "databases";
    core::make_folder(dir, 0700);
    return dir;
}

std::vector<std::string> list_databases() {
    std::vector<std::string> out;
    std::error_code ec;
    // With an error code given, a folder that cannot be read gives an end iterator and so an empty
    // list, not an exception.
    for (const auto& e : std::filesystem::directory_iterator(databases_dir(), ec)) {
        if (e.path().extension() != ".tldb") continue;
        // Only the last extension is removed: "a.b.tldb" gives the name "a.b". Files whose stem is
        // not a valid name are passed over, since open would refuse them.
        const auto n = e.path().stem().string();
        if (valid_name(n)) out.push_back(n);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Builds the whole database in one transaction: tables, the two built-in types, their fields, then
// the format row that open looks for. Both types precede both field lists because defect refers to
// users.
void create_database(const std::string& name) {
    check_name("database", name);
    const auto file = database_file(name);
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) throw Error(kExists, "The tracking database '" + name + "' already exists.");
    db::Db d;
    d.open(file, true, "The tracking database '" + name + "'");
    try {
        db::Tx tx(d);
        // The row for sqlite_sequence comes last in the schema because SQLite creates that table
        // with the first AUTOINCREMENT table. With 33554432 stored there, the first record gets
        // the dbid 33554433.
        d.exec(kSchema);
        insert_record_type(d, users_type_def());
        insert_record_type(d, defect_type_def());
        insert_fields(d, "users", users_type_def().fields);
        insert_fields(d, "defect", defect_type_def().fields);
        db::Stmt m(d, "INSERT INTO meta(key, value) VALUES('format', '1')");
        m.run();
        tx.commit();
    } catch (...) {
        // Without this a half-made file would stay behind and the next attempt would report that
        // the database exists. The two suffixes are the side files SQLite keeps in write-ahead
        // mode; unlinking one that is absent does no harm.
        for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((file.string() + suffix).c_str());
        throw;
    }
}

// The name in the default file wins if it is valid and its database still exists. Otherwise a site
// with exactly one database uses that one; with none or with several there is no choice to make
// and the call throws.
std::string default_database() {
    std::ifstream f(tracklow_dir() / "default");
    std::string n;
    if (f && std::getline(f, n) && valid_name(n) && std::filesystem::exists(database_file(n))) return n;
    const auto all = list_databases();
    if (all.size() == 1) return all[0];
    throw Error(kNotFound, all.empty() ? "The site has no tracking database."
                                       : "The site has several tracking databases and none is the default.");
}

void set_default_database(const std::string& name) {
    check_name("database", name);
    if (!std::filesystem::exists(database_file(name)))
        throw Error(kNotFound, "The tracking database '" + name + "' does not exist.");
    // Written beside the final file so that the rename stays within one file system and replaces
    // the old default in one step; a reader finds the old name or the new one, not a partly
    // written file.
    const auto tmp = tracklow_dir() / "default.new";
    {
        std::ofstream f(tmp, std::ios::trunc);
        f << name << "\n";
        if (!f) throw Error(kFailed, "The default database cannot be written.");
    }
    // The block above has closed the stream by now, which flushes the name before the file takes
    // its final place.
    std::filesystem::rename(tmp, tracklow_dir() / "default");
}

// ---- catalogue

std::optional<TypeInfo> Database::Impl::find_type(const std::string& n) {
    // Returns a copy because a later look-up may reload the catalogue and destroy the element this
    // loop stands on.
    for (const TypeInfo& t : current_catalogue().types)
        if (t.name == n) return t;
    return std::nullopt;
}

TypeInfo Database::Impl::type(const std::string& n) {
    auto t = find_type(n);
    if (!t) throw Error(kNotFound, "No record type '" + n + "' in the tracking database '" + name + "'.");
    return *t;
}

// Whether the records the field refers to (t) are named by their dbid: their
// type has no display field, or its display field is the dbid.
#define REF_NAMED_BY_DBID                                                                     \
    "(t.id IS NOT NULL AND (t.display_field = '' OR NOT EXISTS(SELECT 1 FROM fields d"        \
    " WHERE d.type_id = t.id AND d.name = t.display_field AND d.kind <> 'dbid')))"

namespace {
FieldInfo field_from_row(db::Stmt& s) {
    FieldInfo f;
    f.id = s.i64(0);
    f.name = s.text(1);
    // An unknown kind in the database is treated as short text instead of making the whole
    // catalogue unreadable.
    f.kind = kind_from_name(s.text(2)).value_or(FieldKind::ShortText);
    // Zero stands for no target type, as for a plain text field; the left join leaves the type
    // name NULL for such a row.
    f.ref_type_id = s.is_null(3) ? 0 : s.i64(3);
    f.ref_type = s.text(4);
    f.required = s.i64(5) != 0;
    // Column 6 is the macro's result. For a reference to users it is 0, since login_name is a
    // short text; it is 1 when the target's display field is empty, is of kind dbid or names no
    // field.
    f.ref_named_by_dbid = s.i64(6) != 0;
    return f;
}
}  // namespace

// Gives a group of reads one view of the database. Only the outermost scope opens a savepoint, and
// only when no transaction is running; inside a running transaction, that transaction already
// provides the view and the scope merely counts.
ReadScope::ReadScope(Database::Impl& d) : d_(d) {
    if (d_.read_scopes++ > 0 || !sqlite3_get_autocommit(d_.db.handle())) return;
    try {
        // Outside a transaction a savepoint acts like a deferred BEGIN: the snapshot is taken at
        // the first read, not here.
        db::Stmt(d_.db, "SAVEPOINT read_scope").run();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the count has to
        // be put back by hand. Left too high, it would stop later scopes from opening a savepoint.
        --d_.read_scopes;
        throw;
    }
    d_.scope_transaction = true;
    d_.scope_checked = false;
}

ReadScope::~ReadScope() {
    // An inner scope only lowers the count. The outermost one goes on to the release, and only if
    // it opened the savepoint itself; a transaction begun by someone else is left alone.
    if (--d_.read_scopes > 0 || !d_.scope_transaction) return;
    // Cleared before the release, so even if that fails, the next catalogue look-up compares
    // versions again.
    d_.scope_transaction = false;
    d_.scope_checked = false;
    // A destructor must not let an exception out, least of all while another one is being handled.
    try {
        db::Stmt(d_.db, "RELEASE read_scope").run();
    } catch (...) {
    }
}

// Returns a reference to the cached catalogue. It stays usable only until the next reload, so
// callers copy what they keep.
const Catalogue& Database::Impl::current_catalogue() {
    // Within a scope's read transaction no other commit is seen: one check.
    if (catalogue.valid && scope_transaction && scope_checked) return catalogue;
    // The version is read before the tables: a commit between the two makes
    // the next look-up read them again, never keeps an older read.
    int64_t version = 0;
    {
        // This number changes when another connection commits, not when this one does. Catalogue
        // changes made through db itself are therefore not noticed by the comparison and need the
        // valid flag cleared.
        db::Stmt v(db, "PRAGMA data_version");
        v.step();
        version = v.i64(0);
    }
    // Set only within a scope's own transaction. Outside one, another commit can arrive between
    // two look-ups, so each look-up asks for the version.
    scope_checked = scope_transaction;
    if (catalogue.valid && catalogue.version == version) return catalogue;
    Catalogue c;
    c.version = version;
    {
        // Types and fields come from two statements; the snapshot keeps a commit between them from
        // giving fields whose type is not in the list.
        ReadSnapshot snapshot(db);
        {
            db::Stmt s(db, "SELECT id, name, display_field, refusal FROM record_types ORDER BY id");
            while (s.step()) c.types.push_back(TypeInfo{s.i64(0), s.text(1), s.text(2), s.text(3)});
        }
        db::Stmt s(db,
                   "SELECT f.id, f.name, f.kind, f.ref_type_id, t.name, f.required, " REF_NAMED_BY_DBID
                   ", f.type_id FROM fields f LEFT JOIN record_types t ON t.id = f.ref_type_id ORDER BY f.id");
        while (s.step()) c.fields[s.i64(7)].push_back(field_from_row(s));
    }
    c.valid = true;
    // The cache is replaced only after both reads succeeded; if one throws, the previous contents
    // remain as they were.
    catalogue = std::move(c);
    return catalogue;
}

std::optional<FieldInfo> Database::Impl::find_field(int64_t type_id, const std::string& n) {
    const auto& all = current_catalogue().fields;
    const auto it = all.find(type_id);
    if (it == all.end()) return std::nullopt;
    for (const FieldInfo& f : it->second)
        if (f.name == n) return f;
    return std::nullopt;
}

std::vector<FieldInfo> Database::Impl::fields(int64_t type_id) {
    const auto& all = current_catalogue().fields;
    const auto it = all.find(type_id);
    return it == all.end() ? std::vector<FieldInfo>() : it->second;
}

int64_t Database::Impl::users_type() { return type("users").id; }

// Returns 0 when no committed record has the name. That cannot be mistaken for a record, as dbids
// start above 33554432. Names are unique within a type, so one row at most can match.
int64_t Database::Impl::find_record(int64_t type_id, const std::string& display_name) {
    db::Stmt s(db, "SELECT id FROM records WHERE type_id = ?1 AND display_name = ?2 AND state = 1");
    s.bind(1, type_id).bind(2, display_name);
    return s.step() ? s.i64(0) : 0;
}

// Unlike find_record this ignores the state, so it also names a record that is still reserved. A
// missing record gives an empty string, not an error.
std::string Database::Impl::display_name_of(int64_t dbid) {
    db::Stmt s(db, "SELECT display_name FROM records WHERE id = ?1");
    s.bind(1, dbid);
    return s.step() ? s.text(0) : std::string();
}

// ---- Database

namespace {
// A database made before filters looked values up by index gets the index;
// where it cannot be written now, queries still answer, by a scan.
void add_value_index(db::Db& d) {
    {
        db::Stmt s(d, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'field_values_value'");
        if (s.step()) return;
    }
    try {
        d.exec("CREATE INDEX IF NOT EXISTS field_values_value ON field_values(field_id, value)");
    } catch (const Error&) {
    }
}

// A database made before record types were tables to SQL gets their views;
// where they cannot be written now, the store still answers without them.
void add_type_views(db::Db& d) {
    // Collected before any view is made, so the query over sqlite_master has finished when the
    // schema changes.
    std::vector<std::pair<int64_t, std::string>> missing;
    {
        // The comparison ignores case as SQL names do, so a type whose name matches an existing
        // table or index counts as present and goes without a view.
        db::Stmt s(d,
                   "SELECT t.id, t.name FROM record_types t WHERE NOT EXISTS(SELECT 1 FROM sqlite_master m"
                   " WHERE m.name = t.name COLLATE NOCASE)");
        while (s.step()) missing.emplace_back(s.i64(0), s.text(1));
    }
    if (missing.empty()) return;
    try {
        db::Tx tx(d);
        for (const auto& [id, name] : missing)
            if (valid_name(name)) make_type_view(d, id, name);
        tx.commit();
    } catch (const Error&) {
    }
}
}  // namespace

Database::Database() : impl_(std::make_unique<Impl>()) {}
Database::~Database() = default;

std::shared_ptr<Database> Database::open(const std::string& name) {
    fault_point("tracklow.store.open");
    if (!valid_name(name)) throw Error(kNotFound, "No tracking database named '" + name + "'.");
    auto d = std::shared_ptr<Database>(new Database());
    d->impl_->name = name;
    d->impl_->file = database_file(name);
    // Tested before opening so that a missing file is reported as not found, apart from a file
    // that exists but cannot be used.
    struct stat st{};
    if (::stat(d->impl_->file.c_str(), &st) != 0)
        throw Error(kNotFound, "The tracking database '" + name + "' does not exist.");
    d->impl_->db.open(d->impl_->file, false, d->impl_->what());
    // create_database commits this row together with the tables. The check comes before the two
    // additions below, so a file without the row is refused before anything is written to it.
    db::Stmt s(d->impl_->db, "SELECT value FROM meta WHERE key = 'format'");
    if (!s.step()) throw Error(kFailed, d->impl_->what() + " is damaged or is not a tracking database.");
    add_value_index(d->impl_->db);
    add_type_views(d->impl_->db);
    return d;
}

const std::string& Database::name() const { return impl_->name; }

std::vector<std::string> Database::record_type_names() {
    db::Stmt s(impl_->db, "SELECT name FROM record_types ORDER BY id");
    std::vector<std::string> out;
    while (s.step()) out.push_back(s.text(0));
    return out;
}

// Assembles the definition from two sources: type and fields from the cached catalogue, actions
// and forms by direct queries. Fields come in order of creation, actions and forms by name. An
// unknown type gives nullopt, not an error.
std::optional<RecordTypeDef> Database::record_type(const std::string& n) {
    auto t = impl_->find_type(n);
    if (!t) return std::nullopt;
    RecordTypeDef def;
    def.name = t->name;
    def.display_field = t->display_field;
    def.refusal = t->refusal;
    for (const auto& f : impl_->fields(t->id)) def.fields.push_back({f.name, f.kind, f.ref_type, f.required});
    {
        db::Stmt s(impl_->db, "SELECT name FROM actions WHERE type_id = ?1 ORDER BY name");
        s.bind(1, t->id);
        while (s.step()) def.actions.push_back(s.text(0));
    }
    {
        db::Stmt s(impl_->db, "SELECT name FROM forms WHERE type_id = ?1 ORDER BY name");
        s.bind(1, t->id);
        while (s.step()) def.forms.push_back(s.text(0));
    }
    return def;
}

bool Database::has_package(const std::string& package) {
    db::Stmt s(impl_->db, "SELECT 1 FROM meta WHERE key = ?1");
    // The prefix keeps package rows apart from other keys in meta, such as format; import_package
    // writes the same key.
    s.bind(1, "package:" + package);
    return s.step();
}

// Creates a committed users record, its field values and its logins row in one transaction, so a
// user cannot exist without the row that the logons join to. The password is optional, but one
// that is given must not be empty.
void Database::add_user(const UserSetup& u) {
    check_name("user", u.login);
    std::string hash;
    if (u.password) {
        if (u.password->empty()) throw Error(kInvalid, "A password must not be empty.");
        init_sodium();
        char out[crypto_pwhash_STRBYTES];
        // Hashing is slow and memory-hungry by design, so it is done before the transaction
        // starts. The result string carries its own salt and parameters; no other column is needed
        // to verify it.
        if (crypto_pwhash_str(out, u.password->data(), u.password->size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
            throw Error(kFailed, "The password cannot be hashed (out of memory).");
        hash = out;
    }
    auto& d = impl_->db;
    db::Tx tx(d);
    const int64_t users = impl_->users_type();
    // Checked inside the transaction that inserts. The unique indexes would also refuse a
    // duplicate, but with a less helpful message.
    if (impl_->find_record(users, u.login)) throw Error(kExists, "The user '" + u.login + "' already exists.");
    if (!u.os_user.empty()) {
        db::Stmt s(d, "SELECT 1 FROM logins WHERE os_user = ?1");
        s.bind(1, u.os_user);
        if (s.step()) throw Error(kExists, "The operating-system user '" + u.os_user + "' is already mapped to a user.");
    }
    {
        // A user does not go through an edit: the record starts in state 1 with version 1 and
        // takes no lock.
        db::Stmt s(d, "INSERT INTO records(type_id, display_name, state, version) VALUES(?1, ?2, 1, 1)");
        s.bind(1, users).bind(2, u.login).run();
    }
    const int64_t id = d.last_id();
    for (const auto& [field, value] : {std::pair<const char*, std::string>{"login_name", u.login}, {"fullname", u.fullname}}) {
        // An empty full name is stored as no row at all.
        if (value.empty()) continue;
        const auto f = impl_->find_field(users, field);
        db::Stmt s(d, "INSERT INTO field_values(record_id, field_id, value) VALUES(?1, ?2, ?3)");
        s.bind(1, id).bind(2, f->id).bind(3, value).run();
    }
    db::Stmt s(d, "INSERT INTO logins(record_id, pw_hash, os_user, admin) VALUES(?1, ?2, ?3, ?4)");
    s.bind(1, id);
    // NULL means that there is no password, and the password logon turns such a user away.
    if (hash.empty()) s.bind_null(2); else s.bind(2, hash);
    // NULL and not an empty string: the column is unique and SQLite lets many rows hold NULL,
    // while a second empty string would be refused.
    if (u.os_user.empty()) s.bind_null(3); else s.bind(3, u.os_user);
    s.bind(4, u.admin ? 1 : 0).run();
    tx.commit();
    sodium_memzero(hash.data(), hash.size());
}

// Replaces the stored hash without asking for the old password. Sessions that are already logged
// on are not touched.
void Database::set_password(const std::string& login, const std::string& password) {
    if (password.empty()) throw Error(kInvalid, "A password must not be empty.");
    init_sodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Error(kFailed, "The password cannot be hashed (out of memory).");
    db::Tx tx(impl_->db);
    const int64_t id = impl_->find_record(impl_->users_type(), login);
    if (!id) throw Error(kNotFound, "No user '" + login + "'.");
    db::Stmt s(impl_->db, "UPDATE logins SET pw_hash = ?2 WHERE record_id = ?1");
    s.bind(1, id).bind(2, std::string(out)).run();
    tx.commit();
}

void Database::set_refusal(const std::string& record_type, const std::string& text) {
    // Declared before the transaction, so it is destroyed after the transaction object on success
    // and on an exception alike; import_package uses the same order.
    Impl::CatalogueChange change(*impl_);
    db::Tx tx(impl_->db);
    const auto t = impl_->type(record_type);
    db::Stmt s(impl_->db, "UPDATE record_types SET refusal = ?2 WHERE id = ?1");
    s.bind(1, t.id).bind(2, text).run();
    tx.commit();
}

// Adds a package's record types and extends an existing request type with the package's fields,
// all in one transaction. The commit comes last, so an existing type, a duplicate field or an
// unknown reference throws before anything is committed.
void Database::import_package(const Package& p, const std::string& request_type, const std::string& form) {
    auto& d = impl_->db;
    Impl::CatalogueChange change(*impl_);
    db::Tx tx(d);
    if (has_package(p.name))
        throw Error(kExists, "The package '" + p.name + "' is already in the tracking database '" + impl_->name +
                                 "'; remove the fields and record types it added before loading it again.");
    const auto req = impl_->type(request_type);
    {
        db::Stmt s(d, "SELECT 1 FROM forms WHERE type_id = ?1 AND name = ?2");
        s.bind(1, req.id).bind(2, form);
        if (!s.step()) throw Error(kNotFound, "The record type '" + request_type + "' has no form '" + form + "'.");
    }
    // All types go in before any fields, so two types of the package may refer to each other. The
    // request type's fields follow last and may refer to any of them.
    for (const auto& t : p.record_types) insert_record_type(d, t);
    for (const auto& t : p.record_types) insert_fields(d, t.name, t.fields);
    insert_fields(d, request_type, p.request_fields);
    db::Stmt m(d, "INSERT INTO meta(key, value) VALUES(?1, ?2)");
    // The value records where the package went: version 1.0 loaded for type defect and form main
    // is stored as "1.0 defect main". The key is what makes has_package refuse a second load.
    m.bind(1, "package:" + p.name).bind(2, p.version + " " + request_type + " " + form).run();
    tx.commit();
}

// Lists the locks with the record each one holds, including records still in state 0. Whether a
// lock is stale is not stored but tested here against the running processes, so it describes this
// moment only.
std::vector<LockInfo> Database::locks() {
    db::Stmt s(impl_->db,
               "SELECT l.record_id, t.name, COALESCE(r.display_name, ''), l.user, l.pid, l.start_id FROM locks l"
               " JOIN records r ON r.id = l.record_id JOIN record_types t ON t.id = r.type_id ORDER BY l.record_id");
    std::vector<LockInfo> out;
    while (s.step()) {
        LockInfo l;
        l.dbid = s.i64(0);
        l.record_type = s.text(1);
        l.display_name = s.text(2);
        l.user = s.text(3);
        l.pid = long(s.i64(4));
        l.stale = !lock_holder_alive(l.pid, s.text(5));
        out.push_back(std::move(l));
    }
    return out;
}

// A negative wait is raised to zero.
void Database::set_lock_wait(std::chrono::milliseconds wait) { impl_->lock_wait = std::max(wait, std::chrono::milliseconds(0)); }

// Returns the number of locks removed. With three locks, two of them stale and one of those on a
// never committed record, it deletes two locks and one record and returns 2.
int Database::clear_stale_locks() {
    auto& d = impl_->db;
    db::Tx tx(d);
    int n = 0;
    // The whole list is read before the first delete, so no query is stepping through the table
    // while it changes.
    for (const auto& l : locks()) {
        if (!l.stale) continue;
        db::Stmt del(d, "DELETE FROM locks WHERE record_id = ?1");
        del.bind(1, l.dbid).run();
        // A stale lock on a state 0 record means that its creator ended before committing it; the
        // reserved row goes too, which frees its display name. A committed record loses only the
        // lock.
        db::Stmt rec(d, "DELETE FROM records WHERE id = ?1 AND state = 0");
        rec.bind(1, l.dbid).run();
        ++n;
    }
    tx.commit();
    return n;
}

// Logs on without a password by matching the process's effective user with logins.os_user. That
// column is unique, so at most one user can match.
std::shared_ptr<Session> Database::logon() {
    fault_point("tracklow.store.logon");
    const std::string os_user = os_user_name();
    db::Stmt s(impl_->db,
               "SELECT l.record_id, r.display_name FROM logins l JOIN records r ON r.id = l.record_id"
               " WHERE l.os_user = ?1 AND r.state = 1");
    s.bind(1, os_user);
    if (!s.step())
        throw Error(kLogon, "The operating-system user '" + os_user + "' is not mapped to a user of the tracking database '" +
                                impl_->name + "'.");
    auto si = std::make_unique<Session::Impl>();
    // The session shares ownership of the database, which therefore stays open while any session
    // exists, even if the caller drops its own pointer. shared_from_this works because open is
    // where databases are made, as shared pointers.
    si->db = shared_from_this();
    si->user_dbid = s.i64(0);
    si->user = s.text(1);
    return std::make_shared<Session>(std::move(si));
}

std::shared_ptr<Session> Database::logon(const std::string& login, const std::string& password) {
    fault_point("tracklow.store.logon");
    init_sodium();
    // One text serves for an unknown name, a user without a password and a wrong password, so the
    // message does not tell which it was.
    const std::string refused = "Logon to the tracking database '" + impl_->name + "' failed: unknown user or wrong password.";
    int64_t id = 0;
    std::string hash;
    {
        db::Stmt s(impl_->db,
                   "SELECT l.record_id, l.pw_hash FROM logins l JOIN records r ON r.id = l.record_id"
                   " WHERE r.type_id = ?1 AND r.display_name = ?2 AND r.state = 1");
        s.bind(1, impl_->users_type()).bind(2, login);
        // A user whose hash is NULL leaves id at 0 and is handled like an unknown name.
        if (s.step() && !s.is_null(1)) {
            id = s.i64(0);
            hash = s.text(1);
        }
    }
    if (!id) {
        // An unknown name costs as much as a wrong password.
        static const std::string dummy = [] {
            char out[crypto_pwhash_STRBYTES] = {};
            unsigned char pw[16];
            randombytes_buf(pw, sizeof pw);
            crypto_pwhash_str(out, reinterpret_cast<const char*>(pw), sizeof pw, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE);
            return std::string(out);
        }();
        // The result is ignored on purpose: the call is made for its running time and the logon is
        // refused whatever it returns.
        crypto_pwhash_str_verify(dummy.c_str(), password.data(), password.size());
        throw Error(kLogon, refused);
    }
    if (crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) != 0) throw Error(kLogon, refused);
    auto si = std::make_unique<Session::Impl>();
    si->db = shared_from_this();
    si->user_dbid = id;
    si->user = login;
    return std::make_shared<Session>(std::move(si));
}

// An unknown login gives false, not an error.
bool Database::is_admin(const std::string& login) {
    db::Stmt s(impl_->db,
               "SELECT l.admin FROM logins l JOIN records r ON r.id = l.record_id WHERE r.type_id = ?1 AND r.display_name = ?2");
    s.bind(1, impl_->users_type()).bind(2, login);
    return s.step() && s.i64(0) != 0;
}

std::shared_ptr<Session> Database::admin_session() {
    auto si = std::make_unique<Session::Impl>();
    si->db = shared_from_this();
    // The session has no user record, so user_dbid keeps its initial value. The colon is not
    // allowed in a login that add_user accepts, so this name cannot be confused with one of those
    // in a lock or message.
    si->user = "tl:" + os_user_name();
    return std::make_shared<Session>(std::move(si));
}

// ---- Session

Session::Session(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Session::~Session() = default;

void Session::Impl::check_open() const {
    if (!open) throw Error(kState, "The session has been logged off.");
}

std::shared_ptr<Database> Session::database() const { return impl_->db; }
const std::string& Session::user() const { return impl_->user; }
bool Session::logged_on() const { return impl_->open; }
// Only clears the flag. Entities that share the session stay in memory, but the session's calls
// that go through check_open throw from now on.
void Session::logoff() { impl_->open = false; }

// Returns an entity that holds the session, the dbid and a copy of the type; no field values are
// read here and no lock is taken.
std::shared_ptr<Entity> Session::get_entity(const std::string& record_type, const std::string& display_name) {
    fault_point("tracklow.store.get_entity");
    impl_->check_open();
    auto& d = impl_->db->impl();
    // Finding the type and finding the record are separate reads; the scope makes both see the
    // same state of the database.
    ReadScope scope(d);
    const auto t = d.type(record_type);
    const int64_t id = d.find_record(t.id, display_name);
    if (!id) throw Error(kNotFound, "No " + record_type + " record named '" + display_name + "' in the tracking database '" + d.name + "'.");
    auto ei = std::make_unique<Entity::Impl>();
    ei->session = shared_from_this();
    ei->dbid = id;
    ei->type = t;
    return std::make_shared<Entity>(std::move(ei));
}

std::shared_ptr<Entity> Session::get_entity_by_dbid(const std::string& record_type, int64_t dbid) {
    fault_point("tracklow.store.get_entity");
    impl_->check_open();
    auto& d = impl_->db->impl();
    const auto t = d.type(record_type);
    // The type is part of the condition, so the dbid of an existing record of another type is
    // reported as not found.
    db::Stmt s(d.db, "SELECT 1 FROM records WHERE id = ?1 AND type_id = ?2 AND state = 1");
    s.bind(1, dbid).bind(2, t.id);
    if (!s.step()) throw Error(kNotFound, "No " + record_type + " record with the dbid " + std::to_string(dbid) + ".");
    auto ei = std::make_unique<Entity::Impl>();
    ei->session = shared_from_this();
    ei->dbid = dbid;
    ei->type = t;
    return std::make_shared<Entity>(std::move(ei));
}

void Session::edit_entity(Entity& e, const std::string& action) {
    impl_->check_open();
    e.begin_edit(action);
}

namespace {

// Takes the edit lock of a record inside a transaction; a lock whose
// process is gone is dropped first.
void take_lock(Database::Impl& d, int64_t dbid, const std::string& what, const std::string& token, const std::string& user) {
    {
        db::Stmt s(d.db, "SELECT pid, start_id, user FROM locks WHERE record_id = ?1");
        s.bind(1, dbid);
        if (s.step()) {
            const long pid = long(s.i64(0));
            const std::string start = s.text(1);
            const std::string holder = s.text(2);
            // The token is not compared, so a second edit of the record is refused even when it
            // comes from the same process, which is of course alive.
            if (lock_holder_alive(pid, start))
                throw Error(kLocked, "The record " + what + " is being modified by another user (" + holder +
                                         "); try again when that edit has ended.");
            // Ends the query on the row before that row is deleted; holder and start were copied
            // into strings above.
            s.reset();
            db::Stmt del(d.db, "DELETE FROM locks WHERE record_id = ?1");
            del.bind(1, dbid).run();
        }
    }
    const long pid = long(::getpid());
    // record_id is the primary key, so a record has one lock at most and an insert over an
    // existing one would fail.
    db::Stmt ins(d.db, "INSERT INTO locks(record_id, token, pid, start_id, user, since) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    ins.bind(1, dbid).bind(2, token).bind(3, int64_t(pid)).bind(4, process_identity(pid)).bind(5, user)
        .bind(6, int64_t(std::time(nullptr))).run();
}

// Joins up to eight letters and digits of the database name with the number, padded to at least
// eight digits: "my-site.test1" and 42 give "mysitete00000042". Larger numbers simply grow longer.
// Names that share their first eight letters and digits give the same prefix.
std::string generated_id(const std::string& db_name, int64_t seq) {
    std::string prefix;
    for (char c : db_name)
        if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) && prefix.size() < 8) prefix += c;
    char num[32];
    std::snprintf(num, sizeof num, "%08lld", static_cast<long long>(seq));
    return prefix + num;
}

}  // namespace

// Puts a fresh token in the entity and stores the same one in the lock row. The text in what
// serves only for the message when someone else holds the record.
void lock_record(Entity::Impl& e, const std::string& what) {
    auto& d = e.db();
    e.token = random_token();
    take_lock(d, e.dbid, what, e.token, e.session->user());
}

// Reserves a record for a new entity: a state 0 row with its dbid and display name, locked by this
// process. It is committed before the entity is returned, so other processes cannot take the name,
// yet look-ups do not find the record until its state becomes 1.
std::shared_ptr<Entity> Session::create_entity(const std::string& record_type) {
    fault_point("tracklow.store.create_entity");
    impl_->check_open();
    auto& d = impl_->db->impl();
    db::Tx tx(d.db);
    const auto t = d.type(record_type);
    const auto display = d.find_field(t.id, t.display_field);
    {
        // The name may depend on the dbid, which is known only after the insert. NULL can stand in
        // meanwhile because the unique index on type and name does not treat NULLs as equal.
        db::Stmt s(d.db, "INSERT INTO records(type_id, display_name, state) VALUES(?1, NULL, 0)");
        s.bind(1, t.id).run();
    }
    auto ei = std::make_unique<Entity::Impl>();
    ei->session = shared_from_this();
    ei->dbid = d.db.last_id();
    ei->type = t;
    ei->editing = true;
    ei->is_new = true;
    // Used as it is when the type has no text display field: record 33554440 is then named
    // "33554440".
    std::string name = std::to_string(ei->dbid);
    if (display && (display->kind == FieldKind::ShortText || display->kind == FieldKind::MultiLineText)) {
        // A generated name may already be in use, for instance because a user typed it. If the
        // counter moves to 5 and that name is taken, the next round tries 6.
        for (;;) {
            int64_t seq = 0;
            {
                db::Stmt s(d.db, "UPDATE record_types SET seq = seq + 1 WHERE id = ?1 RETURNING seq");
                s.bind(1, t.id);
                s.step();
                seq = s.i64(0);
                // The first step yields the returned row, the second runs the statement to its end
                // so that it is finished before the next one.
                s.step();
            }
            name = generated_id(d.name, seq);
            // The state is not tested, since the unique index counts reserved records as well as
            // committed ones.
            db::Stmt s(d.db, "SELECT 1 FROM records WHERE type_id = ?1 AND display_name = ?2");
            s.bind(1, t.id).bind(2, name);
            if (!s.step()) break;
        }
        Stored v;
        v.null = false;
        v.s = name;
        // The entity starts with the generated name as the value of its display field, matching
        // the records row. No field_values row is written here.
        ei->scalars[display->id] = v;
    }
    {
        db::Stmt s(d.db, "UPDATE records SET display_name = ?2 WHERE id = ?1");
        s.bind(1, ei->dbid).bind(2, name).run();
    }
    ei->token = random_token();
    take_lock(d, ei->dbid, record_type + " '" + name + "'", ei->token, impl_->user);
    tx.commit();
    return std::make_shared<Entity>(std::move(ei));
}

std::vector<std::string> Session::query_list() {
    impl_->check_open();
    db::Stmt s(impl_->db->impl().db, "SELECT path FROM queries ORDER BY path");
    std::vector<std::string> out;
    while (s.step()) out.push_back(s.text(0));
    return out;
}

// The stored text is copied out and the statement closed before parsing. The parser is given the
// database as well as the text.
std::shared_ptr<QueryDef> Session::query_def(const std::string& path) {
    fault_point("tracklow.store.query_def");
    impl_->check_open();
    std::string text;
    {
        db::Stmt s(impl_->db->impl().db, "SELECT definition FROM queries WHERE path = ?1");
        s.bind(1, path);
        if (!s.step()) throw Error(kNotFound, "No stored query '" + path + "' in the tracking database '" + impl_->db->name() + "'.");
        text = s.text(0);
    }
    return QueryDef::parse(impl_->db, text);
}

// Stores the query under its path and replaces one already there without asking.
void Session::store_query(const std::string& path, const QueryDef& q) {
    impl_->check_open();
    // A path has 1 to 256 bytes and no empty part between slashes: "team/open" passes, while
    // "/open", "team/" and "team//open" do not.
    bool ok = !path.empty() && path.size() <= 256 && path.front() != '/' && path.back() != '/' &&
              path.find("//") == std::string::npos;
    // Refuses control characters. The bytes are taken as unsigned because, where char is signed,
    // those of UTF-8 letters would be negative and count as below 0x20.
    for (unsigned char c : path)
        if (c < 0x20) ok = false;
    if (!ok) throw Error(kInvalid, "'" + path + "' is not a valid query path.");
    db::Stmt s(impl_->db->impl().db, "INSERT OR REPLACE INTO queries(path, definition) VALUES(?1, ?2)");
    s.bind(1, path).bind(2, q.serialize()).run();
}

std::shared_ptr<QueryDef> Session::build_query(const std::string& record_type) {
    impl_->check_open();
    ReadScope scope(impl_->db->impl());
    // Called for its exception alone: an unknown record type is reported here, before a query is
    // built on it.
    impl_->db->impl().type(record_type);
    return std::make_shared<QueryDef>(impl_->db, record_type);
}

std::shared_ptr<ResultSet> Session::result_set(const std::shared_ptr<QueryDef>& q) {
    impl_->check_open();
    if (!q) throw Error(kInvalid, "No query was given.");
    return std::make_shared<ResultSet>(shared_from_this(), q);
}

}  // namespace tlstore
