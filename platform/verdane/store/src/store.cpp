// VOBs, the tag registry and views.
#include "vdstore/store.h"

#include "db.h"
#include "internal.h"

#include "date.h"
#include "sysutl.h"
#include "tbs.h"
#include "win/guid.h"
#include "win/site.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vdstore {

// ---- ids and names ------------------------------------------------------

Oid Oid::make() {
    GUID g = NewGuid();
    Oid o;
    // The raw copy below needs a GUID of exactly 16 bytes without extra padding; a platform where
    // that differs stops at compile time.
    static_assert(sizeof g == 16);
    std::memcpy(o.bytes.data(), &g, 16);
    return o;
}

// Gives 36 lower-case characters, 32 digits and 4 dashes. The bytes are printed as they lie in
// memory, without swapping the integer fields of a GUID.
std::string Oid::text() const {
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += hex[bytes[i] >> 4];
        s += hex[bytes[i] & 15];
    }
    return s;
}

// Accepts digits in either case and one pair of surrounding braces, so a 38-character "{...}" is
// cut to 36 first. Malformed text gives nullopt and does not throw.
std::optional<Oid> Oid::parse(const std::string& text) {
    std::string t = text;
    if (t.size() >= 2 && t.front() == '{' && t.back() == '}') t = t.substr(1, t.size() - 2);
    // With the length fixed at 36 and dashes required at four places, exactly 32 digits remain, so
    // n / 2 stays within 0 to 15 below.
    if (t.size() != 36) return std::nullopt;
    Oid o;
    size_t n = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return std::nullopt;
            continue;
        }
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else return std::nullopt;
        // An even n overwrites the whole byte with the high digit and an odd n adds the low one:
        // "3f" stores 0x30, then 0x3f.
        if (n % 2 == 0) o.bytes[n / 2] = uint8_t(v << 4);
        else o.bytes[n / 2] |= uint8_t(v);
        ++n;
    }
    return o;
}

bool Oid::null() const {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// Gives "/main/3" for a numbered version. A checked-out one has no number yet, version_row sets it
// to -1, so the word CHECKEDOUT takes its place; Vob::version_by_path reads both forms.
std::string VersionRec::version_path() const {
    return branch_path + "/" + (checked_out ? std::string("CHECKEDOUT") : std::to_string(number));
}

fs::path verdane_dir() {
    fs::path d = win::site_dir() / "verdane";
    // The folder is requested on each call, so callers may append file names without creating the
    // parent themselves.
    if (!win::make_folder(d, -1)) throw Error(TBS_ST_IO, "The site directory cannot be used: " + d.string());
    return d;
}

// A tag becomes a directory name, below "vobs" or "views" and in the root of each view, so it may
// hold no separator and may not start with a dot, which also rules out "." and "..".
std::string normalize_tag(const std::string& tag) {
    std::string t = tag;
    if (!t.empty() && (t[0] == '/' || t[0] == '\\')) t.erase(0, 1);
    // The limit of 128 applies after the leading separator is gone. An empty tag fails here,
    // before its first character is looked at.
    bool ok = !t.empty() && t[0] != '.' && t.size() <= 128;
    for (char c : t)
        ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.');
    if (!ok) throw Error(TBS_ST_INVALID, "Invalid tag \"" + tag + "\"");
    return t;
}

// Goes into the events, whose user column may not be NULL; hence a fixed word replaces a missing
// login name.
std::string current_user() {
    const char* u = sysutl_myloginname();
    return u ? u : "unknown";
}

std::string current_host() {
    const char* h = sysutl_myhostname();
    return h ? h : "localhost";
}

// ---- tag registry -------------------------------------------------------

namespace {

// The constraints carry the rules of the registry: a tag names one VOB or one view, a family and a
// storage directory have one tag each, and two views cannot share a root. Vob::create and
// View::create rely on them when two processes register at once.
const char* kRegistrySchema =
    "CREATE TABLE IF NOT EXISTS regions(name TEXT PRIMARY KEY);"
    "CREATE TABLE IF NOT EXISTS vob_tags(tag TEXT PRIMARY KEY, region TEXT NOT NULL, family BLOB NOT NULL UNIQUE,"
    " replica BLOB NOT NULL, storage TEXT NOT NULL UNIQUE, comment TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS view_tags(tag TEXT PRIMARY KEY, region TEXT NOT NULL, uuid BLOB NOT NULL,"
    " root TEXT NOT NULL UNIQUE, comment TEXT NOT NULL DEFAULT '');";

// Used both for the kept reading connection and for the short-lived writing ones in Vob::create
// and View::create, so whichever comes first creates the file and its tables.
void open_registry(db::Db& d) {
    d.open(verdane_dir() / "registry.db", true, "The tag registry");
    {
        db::Stmt have(d, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"
                         " AND name IN ('regions', 'vob_tags', 'view_tags')");
        // The count avoids running the schema on each open. When a table is missing, the whole
        // schema can run, because IF NOT EXISTS passes over those that are there.
        if (!have.step() || have.i64(0) != 3) d.exec(kRegistrySchema);
    }
    win::sqlite::trim_log(d.handle());
}

// The thread's reading connection to the tag registry, kept while the file
// stays the same one (another site, a replaced file or a forked child opens
// anew; a connection inherited through fork is left alone).
db::Db& registry() {
    // Device and inode tell a replaced file from the one that was opened, even under an unchanged
    // path; pid tells a forked child from its parent.
    struct Kept {
        std::unique_ptr<db::Db> db;
        fs::path file;
        dev_t dev = 0;
        ino_t ino = 0;
        pid_t pid = 0;
    };
    // One connection per thread, so the reading methods need no lock among themselves. The
    // returned reference is valid until a later registry() call of the same thread finds a changed
    // file and replaces the connection.
    thread_local Kept kept;
    const fs::path file = verdane_dir() / "registry.db";
    struct stat st {};
    // The order matters: file and identity are compared only when a connection exists, and st is
    // read only after stat succeeded. A deleted registry fails the stat and leads to a new open,
    // which creates it again.
    const bool same = kept.db && kept.pid == ::getpid() && kept.file == file && ::stat(file.c_str(), &st) == 0 &&
                      st.st_dev == kept.dev && st.st_ino == kept.ino;
    if (same) return *kept.db;
    // In a forked child the connection object is abandoned, not destroyed: SQLite connections must
    // not be carried across fork, and closing it here would touch state shared with the parent.
    if (kept.db && kept.pid != ::getpid()) (void)kept.db.release();
    kept.db.reset();
    auto d = std::make_unique<db::Db>();
    open_registry(*d);
    // Looks at the file after open_registry has created it if needed, so that the next call has an
    // identity to compare with.
    if (::stat(file.c_str(), &st) != 0) throw Error(TBS_ST_NOT_FOUND, "The tag registry cannot be opened: " + file.string());
    kept = Kept{std::move(d), file, st.st_dev, st.st_ino, ::getpid()};
    return *kept.db;
}

// The positions follow kVobTagCols; the two have to be changed together.
VobTag read_vob_tag(db::Stmt& s) {
    VobTag t;
    t.tag = s.text(0);
    t.region = s.text(1);
    t.family = s.oid(2);
    t.replica = s.oid(3);
    t.storage = s.text(4);
    t.comment = s.text(5);
    return t;
}

// The positions follow kViewTagCols, with root as the fourth column.
ViewTag read_view_tag(db::Stmt& s) {
    ViewTag t;
    t.tag = s.text(0);
    t.region = s.text(1);
    t.uuid = s.oid(2);
    t.root = s.text(3);
    t.comment = s.text(4);
    return t;
}

const char* kVobTagCols = "SELECT tag, region, family, replica, storage, comment FROM vob_tags ";
const char* kViewTagCols = "SELECT tag, region, uuid, root, comment FROM view_tags ";

// An empty region stands for "default". The creating methods pass their region through here, so a
// tag row does not carry an empty region, which the listing queries take to mean all regions.
std::string default_region(const std::string& r) { return r.empty() ? std::string("default") : r; }

}  // namespace

std::vector<std::string> Registry::regions() {
    db::Db& d = registry();
    db::Stmt s(d, "SELECT name FROM regions ORDER BY name");
    std::vector<std::string> out;
    while (s.step()) out.push_back(s.text(0));
    return out;
}

// An empty region selects all tags. The order by tag gives callers a stable listing.
std::vector<VobTag> Registry::vob_tags(const std::string& region) {
    db::Db& d = registry();
    db::Stmt s(d, (std::string(kVobTagCols) + "WHERE ?1 = '' OR region = ?1 ORDER BY tag").c_str());
    s.bind(1, region);
    std::vector<VobTag> out;
    while (s.step()) out.push_back(read_vob_tag(s));
    return out;
}

std::vector<ViewTag> Registry::view_tags(const std::string& region) {
    db::Db& d = registry();
    db::Stmt s(d, (std::string(kViewTagCols) + "WHERE ?1 = '' OR region = ?1 ORDER BY tag").c_str());
    s.bind(1, region);
    std::vector<ViewTag> out;
    while (s.step()) out.push_back(read_view_tag(s));
    return out;
}

// The tag is normalized before the query, so a leading slash does no harm. Callers that pass
// arbitrary path parts have to expect TBS_ST_INVALID from this step, as View::resolve does.
std::optional<VobTag> Registry::vob_tag(const std::string& tag) {
    std::string t = normalize_tag(tag);
    db::Db& d = registry();
    db::Stmt s(d, (std::string(kVobTagCols) + "WHERE tag = ?1").c_str());
    s.bind(1, t);
    if (!s.step()) return std::nullopt;
    return read_vob_tag(s);
}

// The family column is unique, so at most one row can match.
std::optional<VobTag> Registry::vob_by_family(const Uuid& family) {
    db::Db& d = registry();
    db::Stmt s(d, (std::string(kVobTagCols) + "WHERE family = ?1").c_str());
    s.bind_oid(1, family);
    if (!s.step()) return std::nullopt;
    return read_vob_tag(s);
}

std::optional<ViewTag> Registry::view_tag(const std::string& tag) {
    std::string t = normalize_tag(tag);
    db::Db& d = registry();
    db::Stmt s(d, (std::string(kViewTagCols) + "WHERE tag = ?1").c_str());
    s.bind(1, t);
    if (!s.step()) return std::nullopt;
    return read_view_tag(s);
}

// ---- VOB ----------------------------------------------------------------

namespace {

// An object has a row in objects, and its dbid is the key of its row in types, elements, branches,
// versions, labels or hyperlinks. A checked-out version has a NULL number; SQLite counts NULLs as
// distinct, so UNIQUE(branch, number) does not limit them, and the partial index versions_checkout
// allows one checkout per branch. The trtype tables are emptied through ON DELETE CASCADE, which
// SQLite carries out when foreign keys are enabled on the connection.
const char* kVobSchema =
    "CREATE TABLE vob_info(key TEXT PRIMARY KEY, value BLOB NOT NULL);"
    "CREATE TABLE objects(dbid INTEGER PRIMARY KEY, oid BLOB NOT NULL UNIQUE, mtype INTEGER NOT NULL);"
    "CREATE TABLE types(dbid INTEGER PRIMARY KEY, mtype INTEGER NOT NULL, name TEXT NOT NULL,"
    " comment TEXT NOT NULL DEFAULT '', shared INTEGER NOT NULL DEFAULT 0, UNIQUE(mtype, name));"
    "CREATE TABLE trtypes(dbid INTEGER PRIMARY KEY REFERENCES types(dbid) ON DELETE CASCADE,"
    " pre INTEGER NOT NULL, element_all INTEGER NOT NULL);"
    "CREATE TABLE trtype_ops(trtype INTEGER NOT NULL REFERENCES trtypes(dbid) ON DELETE CASCADE, op TEXT NOT NULL);"
    "CREATE TABLE trtype_actions(trtype INTEGER NOT NULL REFERENCES trtypes(dbid) ON DELETE CASCADE,"
    " seq INTEGER NOT NULL, kind INTEGER NOT NULL, text TEXT NOT NULL);"
    "CREATE TABLE trtype_restrictions(trtype INTEGER NOT NULL REFERENCES trtypes(dbid) ON DELETE CASCADE,"
    " seq INTEGER NOT NULL, kind INTEGER NOT NULL, type INTEGER NOT NULL);"
    "CREATE TABLE elements(dbid INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, eltype INTEGER NOT NULL);"
    "CREATE TABLE branches(dbid INTEGER PRIMARY KEY, element INTEGER NOT NULL, brtype INTEGER NOT NULL,"
    " UNIQUE(element, brtype));"
    "CREATE TABLE versions(dbid INTEGER PRIMARY KEY, branch INTEGER NOT NULL, number INTEGER,"
    " predecessor INTEGER NOT NULL DEFAULT 0, checked_out INTEGER NOT NULL DEFAULT 0,"
    " view_tag TEXT NOT NULL DEFAULT '', content BLOB, UNIQUE(branch, number));"
    "CREATE UNIQUE INDEX versions_checkout ON versions(branch) WHERE checked_out = 1;"
    "CREATE TABLE labels(dbid INTEGER PRIMARY KEY, version INTEGER NOT NULL, lbtype INTEGER NOT NULL,"
    " UNIQUE(version, lbtype));"
    "CREATE TABLE hyperlinks(dbid INTEGER PRIMARY KEY, hltype INTEGER NOT NULL, from_obj INTEGER NOT NULL,"
    " from_text TEXT NOT NULL DEFAULT '', to_obj INTEGER, to_text TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX hyperlinks_from ON hyperlinks(from_obj, hltype);"
    "CREATE INDEX hyperlinks_to ON hyperlinks(to_obj);"
    "CREATE INDEX hyperlinks_type ON hyperlinks(hltype);"
    "CREATE TABLE events(id INTEGER PRIMARY KEY, object INTEGER NOT NULL, time INTEGER NOT NULL,"
    " kind TEXT NOT NULL, user TEXT NOT NULL, host TEXT NOT NULL, comment TEXT NOT NULL);"
    "CREATE INDEX events_object ON events(object);";

// Written into vob_info by create and compared by open, which refuses any other value. Raising it
// therefore shuts out the VOBs that exist already unless open learns to convert them.
const int kSchemaVersion = 1;

// Gives the spelling stored in elements.path: "/src//./a.c" becomes "src/a.c". The empty result is
// valid and names the root directory element.
std::string norm_path(const std::string& p) {
    std::string out;
    std::stringstream ss(p);
    std::string part;
    while (std::getline(ss, part, '/')) {
        if (part.empty() || part == ".") continue;
        // A parent step is refused, not resolved, so that a path cannot leave the VOB.
        if (part == "..") throw Error(TBS_ST_INVALID, "Invalid element path \"" + p + "\"");
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

// "src/lib/a.c" gives "src/lib", and "src" gives the empty path of the root directory. Expects a
// path from norm_path, without leading or trailing slashes.
std::string parent_of(const std::string& p) {
    size_t s = p.rfind('/');
    return s == std::string::npos ? std::string() : p.substr(0, s);
}

// The words appear in error texts and in the stored event kinds, such as "create label type". A
// new wording changes new events but not those already written.
const char* kind_name(int mtype) {
    switch (mtype) {
    case VDSTORE_MT_ELEMENT_TYPE: return "element type";
    case VDSTORE_MT_BRANCH_TYPE: return "branch type";
    case VDSTORE_MT_ATTRIBUTE_TYPE: return "attribute type";
    case VDSTORE_MT_HYPERLINK_TYPE: return "hyperlink type";
    case VDSTORE_MT_TRIGGER_TYPE: return "trigger type";
    case VDSTORE_MT_LABEL_TYPE: return "label type";
    default: return "type";
    }
}

}  // namespace

// Holds the open database and the row helpers of one VOB. The helpers that write begin no
// transaction themselves; the public methods of Vob open one around them, so that an object and
// its rows appear together.
struct Vob::Impl {
    db::Db db;
    VobTag tag;
    Oid self;

    // Comes before the insert into the table of the object's kind, which needs the dbid made here.
    // The default id is made anew for each call.
    int64_t new_object(int mtype, const Oid& oid = Oid::make()) {
        db::Stmt s(db, "INSERT INTO objects(oid, mtype) VALUES(?1, ?2)");
        s.bind_oid(1, oid).bind(2, mtype).run();
        // Has to be read before any other insert on this connection, since SQLite keeps just the
        // last row id.
        return db.last_id();
    }

    // Lets checkin turn a checked-out version into a numbered one under the same dbid and oid.
    void set_mtype(int64_t dbid, int mtype) {
        db::Stmt s(db, "UPDATE objects SET mtype = ?2 WHERE dbid = ?1");
        s.bind(1, dbid).bind(2, mtype).run();
    }

    // The user and host are those of the calling process at this moment. Written in the caller's
    // transaction, so the event vanishes if the operation is not committed.
    void event(int64_t object, const std::string& kind, const std::string& comment) {
        db::Stmt s(db, "INSERT INTO events(object, time, kind, user, host, comment) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        s.bind(1, object).bind(2, unix_nt_time(nullptr)).bind(3, kind).bind(4, current_user());
        s.bind(5, current_host()).bind(6, comment).run();
    }

    // Removes the parts objects have in common, the events and the objects row. The row in the
    // table of the object's kind is the caller's to delete.
    void delete_object(int64_t dbid) {
        for (const char* sql : {"DELETE FROM events WHERE object = ?1", "DELETE FROM objects WHERE dbid = ?1"}) {
            db::Stmt s(db, sql);
            s.bind(1, dbid).run();
        }
    }

    void delete_hyperlinks_of(int64_t object) {
        // The ids are gathered first and the query ends with its block, so that no rows are
        // removed from a table that is still being read.
        std::vector<int64_t> ids;
        {
            // Both ends count: a link pointing at the object would otherwise keep a to_obj that
            // leads nowhere.
            db::Stmt s(db, "SELECT dbid FROM hyperlinks WHERE from_obj = ?1 OR to_obj = ?1");
            s.bind(1, object);
            while (s.step()) ids.push_back(s.i64(0));
        }
        for (int64_t id : ids) {
            db::Stmt s(db, "DELETE FROM hyperlinks WHERE dbid = ?1");
            s.bind(1, id).run();
            delete_object(id);
        }
    }

    // Shared by find_type, type_by_id, types and trigger_types, which list the same six columns in
    // this order.
    TypeRec type_row(db::Stmt& s) {
        TypeRec t;
        t.dbid = s.i64(0);
        t.oid = s.oid(1);
        t.mtype = int(s.i64(2));
        t.name = s.text(3);
        t.comment = s.text(4);
        t.shared = s.i64(5) != 0;
        return t;
    }

    // Names are unique within a kind, not across kinds: a label type and a branch type may both be
    // called "rel1", hence mtype is part of the key.
    std::optional<TypeRec> find_type(int mtype, const std::string& name) {
        db::Stmt s(db,
                   "SELECT t.dbid, o.oid, t.mtype, t.name, t.comment, t.shared FROM types t JOIN objects o"
                   " ON o.dbid = t.dbid WHERE t.mtype = ?1 AND t.name = ?2");
        s.bind(1, mtype).bind(2, name);
        if (!s.step()) return std::nullopt;
        return type_row(s);
    }

    std::optional<TypeRec> type_by_id(int64_t dbid) {
        db::Stmt s(db,
                   "SELECT t.dbid, o.oid, t.mtype, t.name, t.comment, t.shared FROM types t JOIN objects o"
                   " ON o.dbid = t.dbid WHERE t.dbid = ?1");
        s.bind(1, dbid);
        if (!s.step()) return std::nullopt;
        return type_row(s);
    }

    // For callers that cannot go on without the type; the error names the kind, the name and the
    // VOB.
    TypeRec need_type(int mtype, const std::string& name) {
        auto t = find_type(mtype, name);
        if (!t) throw Error(TBS_ST_NOT_FOUND, std::string("Unable to find ") + kind_name(mtype) + " \"" + name + "\" in VOB \"" + tag.tag + "\"");
        return *t;
    }

    // Expects that the name is free: the public methods look first, and the unique key on mtype
    // and name refuses a duplicate. The object row is made first because its dbid becomes the key
    // of the types row, and the event is attached to that dbid.
    TypeRec insert_type(int mtype, const std::string& name, const std::string& comment, bool shared) {
        TypeRec t;
        t.oid = Oid::make();
        t.dbid = new_object(mtype, t.oid);
        t.mtype = mtype;
        t.name = name;
        t.comment = comment;
        t.shared = shared;
        db::Stmt s(db, "INSERT INTO types(dbid, mtype, name, comment, shared) VALUES(?1, ?2, ?3, ?4, ?5)");
        s.bind(1, t.dbid).bind(2, mtype).bind(3, name).bind(4, comment).bind(5, shared ? 1 : 0).run();
        event(t.dbid, std::string("create ") + kind_name(mtype), comment);
        return t;
    }

    // Ends in a space so that a WHERE or ORDER BY can follow. The inner joins drop an element
    // whose type row is gone, one reason why remove_type keeps element types that are in use.
    static constexpr const char* kElementCols =
        "SELECT e.dbid, o.oid, o.mtype, e.path, e.eltype, t.name FROM elements e JOIN objects o ON o.dbid = e.dbid"
        " JOIN types t ON t.dbid = e.eltype ";

    // Reads the columns in the order of kElementCols.
    ElementRec element_row(db::Stmt& s) {
        ElementRec e;
        e.dbid = s.i64(0);
        e.oid = s.oid(1);
        e.mtype = int(s.i64(2));
        e.path = s.text(3);
        e.eltype = s.i64(4);
        e.eltype_name = s.text(5);
        return e;
    }

    // Reaches the element and the branch name through the branches table, as a versions row knows
    // only its branch.
    static constexpr const char* kVersionCols =
        "SELECT v.dbid, o.oid, o.mtype, b.element, v.branch, v.predecessor, v.number, v.checked_out, v.view_tag,"
        " t.name FROM versions v JOIN objects o ON o.dbid = v.dbid JOIN branches b ON b.dbid = v.branch"
        " JOIN types t ON t.dbid = b.brtype ";

    VersionRec version_row(db::Stmt& s) {
        VersionRec v;
        v.dbid = s.i64(0);
        v.oid = s.oid(1);
        v.mtype = int(s.i64(2));
        v.element = s.i64(3);
        v.branch = s.i64(4);
        v.predecessor = s.i64(5);
        // A checked-out version has no number yet; -1 cannot be mistaken for version 0, the first
        // of a branch.
        v.number = s.is_null(6) ? -1 : s.i64(6);
        v.checked_out = s.i64(7) != 0;
        v.view_tag = s.text(8);
        // The path holds the name of the branch type after one slash, such as "/main".
        v.branch_path = "/" + s.text(9);
        return v;
    }

    // Takes the condition as SQL text with ?1 for a and, if b is given, ?2 for its text. Since
    // where becomes part of the statement, callers pass fixed text or digits and bind everything
    // else. Gives the first row, so a condition that can match several needs an ORDER BY.
    std::optional<VersionRec> one_version(const std::string& where, int64_t a, const std::string* b = nullptr) {
        db::Stmt s(db, (std::string(kVersionCols) + where).c_str());
        s.bind(1, a);
        if (b) s.bind(2, *b);
        if (!s.step()) return std::nullopt;
        return version_row(s);
    }

    static constexpr const char* kHyperlinkCols =
        "SELECT h.dbid, o.oid, h.hltype, t.name, h.from_obj, h.to_obj, h.from_text, h.to_text FROM hyperlinks h"
        " JOIN objects o ON o.dbid = h.dbid JOIN types t ON t.dbid = h.hltype ";

    Hyperlink hyperlink_row(db::Stmt& s) {
        Hyperlink h;
        h.dbid = s.i64(0);
        h.oid = s.oid(1);
        h.hltype = s.i64(2);
        h.type_name = s.text(3);
        h.from = s.i64(4);
        // No object has the dbid 0, so 0 stands for a link without a to-object; apply_hyperlink
        // makes the same translation when it stores one.
        h.to = s.is_null(5) ? 0 : s.i64(5);
        h.from_text = s.text(6);
        h.to_text = s.text(7);
        // The name is not stored but built from type, dbid and VOB tag: type Merge with dbid 42 in
        // VOB proj gives "Merge@42@proj". hyperlink_by_name takes this form apart again.
        h.name = h.type_name + "@" + std::to_string(h.dbid) + "@" + tag.tag;
        return h;
    }

    // Adds the type filter to the caller's condition, which has to start with WHERE and use ?1 for
    // the object. An empty type matches all links, and the order by dbid keeps the listing stable.
    std::vector<Hyperlink> hyperlinks(const char* where, int64_t object, const std::string& type) {
        db::Stmt s(db, (std::string(kHyperlinkCols) + where + " AND (?2 = '' OR t.name = ?2) ORDER BY h.dbid").c_str());
        s.bind(1, object).bind(2, type);
        std::vector<Hyperlink> out;
        while (s.step()) out.push_back(hyperlink_row(s));
        return out;
    }

    // Collects a trigger type from its four tables. A missing trtypes row leaves pre and
    // element_all at their defaults, and each list may be empty.
    TriggerType read_trigger(const TypeRec& t) {
        TriggerType tt;
        tt.type = t;
        {
            db::Stmt s(db, "SELECT pre, element_all FROM trtypes WHERE dbid = ?1");
            s.bind(1, t.dbid);
            if (s.step()) {
                tt.pre = s.i64(0) != 0;
                tt.element_all = s.i64(1) != 0;
            }
        }
        {
            // This table has no sequence column; rowid gives the order in which make_trigger_type
            // inserted the operations.
            db::Stmt s(db, "SELECT op FROM trtype_ops WHERE trtype = ?1 ORDER BY rowid");
            s.bind(1, t.dbid);
            while (s.step()) tt.ops.push_back(s.text(0));
        }
        {
            db::Stmt s(db, "SELECT kind, text FROM trtype_actions WHERE trtype = ?1 ORDER BY seq");
            s.bind(1, t.dbid);
            while (s.step()) tt.actions.push_back(Action{int(s.i64(0)), s.text(1)});
        }
        {
            // The name is joined in from types at reading time. Being an inner join, it leaves out
            // a restriction whose type no longer exists; remove_type refuses to create that state
            // for element and branch types.
            db::Stmt s(db,
                       "SELECT r.kind, r.type, t.name FROM trtype_restrictions r JOIN types t ON t.dbid = r.type"
                       " WHERE r.trtype = ?1 ORDER BY r.seq");
            s.bind(1, t.dbid);
            while (s.step()) tt.restrictions.push_back(Restriction{int(s.i64(0)), s.i64(1), s.text(2)});
        }
        return tt;
    }
};

Vob::Vob(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Vob::~Vob() = default;

const std::string& Vob::tag() const { return impl_->tag.tag; }
const Uuid& Vob::family() const { return impl_->tag.family; }
const Uuid& Vob::replica() const { return impl_->tag.replica; }
const fs::path& Vob::storage() const { return impl_->tag.storage; }
Oid Vob::oid() const { return impl_->self; }
std::string Vob::name() const { return impl_->tag.tag; }

// Works in two stages, first the database file in the storage directory, then the row in the
// registry, because two SQLite files are written by separate transactions here. If a stage fails,
// the new files are removed again, so a tag is registered only for a finished VOB.
std::shared_ptr<Vob> Vob::create(const std::string& tag_in, const fs::path& storage_in, const std::string& comment,
                                 const std::string& region) {
    fault_point("verdane.vob.create");
    const std::string tag = normalize_tag(tag_in);
    // An early answer before anything is written. Another process can still take the tag
    // afterwards; the primary key of vob_tags settles that case below.
    if (Registry::vob_tag(tag)) throw Error(TBS_ST_EXISTS, "VOB tag \"" + tag + "\" already exists");
    fs::path storage = storage_in.empty() ? verdane_dir() / "vobs" / (tag + ".vbs") : fs::absolute(storage_in);
    std::error_code ec;
    // This has to come before cleanup can run: cleanup deletes vob.db by name and would otherwise
    // take the database of an existing VOB.
    if (fs::exists(storage / "vob.db", ec)) throw Error(TBS_ST_EXISTS, "Storage directory already holds a VOB: " + storage.string());
    // Noted before the directory is created, so that a failure removes a directory this call made
    // and leaves one the user supplied.
    bool made_dir = !fs::exists(storage, ec);
    fs::create_directories(storage, ec);
    if (ec) throw Error(TBS_ST_IO, "Cannot create the VOB storage directory " + storage.string() + ": " + ec.message());
    // Deletes the database with SQLite's two companion files. fs::remove takes a directory only
    // when it is empty, so other content in it survives. Errors are ignored, as the original error
    // is the one to report.
    auto cleanup = [&] {
        std::error_code e2;
        for (const char* f : {"vob.db", "vob.db-wal", "vob.db-shm"}) fs::remove(storage / f, e2);
        if (made_dir) fs::remove(storage, e2);
    };
    VobTag t;
    t.tag = tag;
    t.region = default_region(region);
    t.comment = comment;
    t.family = Uuid::make();
    t.replica = Uuid::make();
    t.storage = storage;
    try {
        // impl lives inside the try block, so the connection is closed before the handler deletes
        // the files.
        auto impl = std::make_unique<Impl>();
        impl->tag = t;
        impl->db.open(storage / "vob.db", true, "The VOB \"" + tag + "\"");
        // One transaction covers schema, identity, predefined types and root directory; open()
        // cannot meet a VOB with half of them.
        db::Tx tx(impl->db);
        impl->db.exec(kVobSchema);
        impl->self = Oid::make();
        int64_t self = impl->new_object(VDSTORE_MT_VOB, impl->self);
        // Family, replica and oid go in as raw 16-byte blobs, the length that open() checks for.
        auto info = [&](const char* k, const void* p, size_t n) {
            db::Stmt s(impl->db, "INSERT INTO vob_info(key, value) VALUES(?1, ?2)");
            s.bind(1, k).bind_blob(2, p, n).run();
        };
        const std::string ver = std::to_string(kSchemaVersion);
        info("schema", ver.data(), ver.size());
        info("family", t.family.bytes.data(), 16);
        info("replica", t.replica.bytes.data(), 16);
        info("oid", impl->self.bytes.data(), 16);
        info("tag", tag.data(), tag.size());
        impl->event(self, "create versioned object base", comment);
        // The rest of the store finds these types by name: make_element defaults to "file", treats
        // "directory" specially and needs "main" for the first branch. remove_type therefore
        // refuses these names.
        impl->insert_type(VDSTORE_MT_ELEMENT_TYPE, "file", "Predefined element type used to represent a file.", false);
        auto dirt = impl->insert_type(VDSTORE_MT_ELEMENT_TYPE, "directory",
                                      "Predefined element type used to represent a directory.", false);
        auto mainb = impl->insert_type(VDSTORE_MT_BRANCH_TYPE, "main", "Predefined branch type used to represent the main branch of elements.", false);
        // The root directory element with its branch and version 0.
        int64_t root = impl->new_object(VDSTORE_MT_DIR_ELEMENT);
        {
            // The root has the empty path, which is what parent_of gives for a top-level element.
            // Without this row no element could be created, since make_element demands a parent.
            db::Stmt s(impl->db, "INSERT INTO elements(dbid, path, eltype) VALUES(?1, '', ?2)");
            s.bind(1, root).bind(2, dirt.dbid).run();
        }
        int64_t br = impl->new_object(VDSTORE_MT_BRANCH);
        {
            db::Stmt s(impl->db, "INSERT INTO branches(dbid, element, brtype) VALUES(?1, ?2, ?3)");
            s.bind(1, br).bind(2, root).bind(3, mainb.dbid).run();
        }
        int64_t v0 = impl->new_object(VDSTORE_MT_DIR_VERSION);
        {
            // The content is left NULL, as make_element does for directories.
            db::Stmt s(impl->db, "INSERT INTO versions(dbid, branch, number) VALUES(?1, ?2, 0)");
            s.bind(1, v0).bind(2, br).run();
        }
        impl->event(root, "create directory element", comment);
        tx.commit();
    } catch (...) {
        cleanup();
        throw;
    }
    // Register the tag; a tag taken meanwhile undoes the VOB.
    try {
        db::Db d;
        // A connection of its own, separate from the thread's kept reading one, with the region
        // and the tag written in the same transaction.
        open_registry(d);
        db::Tx tx(d);
        {
            db::Stmt s(d, "INSERT OR IGNORE INTO regions(name) VALUES(?1)");
            s.bind(1, t.region).run();
        }
        db::Stmt s(d, "INSERT INTO vob_tags(tag, region, family, replica, storage, comment) VALUES(?1,?2,?3,?4,?5,?6)");
        s.bind(1, t.tag).bind(2, t.region).bind_oid(3, t.family).bind_oid(4, t.replica).bind(5, t.storage.string());
        s.bind(6, comment).run();
        tx.commit();
    } catch (const Error& e) {
        cleanup();
        if (e.code() == TBS_ST_EXISTS) throw Error(TBS_ST_EXISTS, "VOB tag \"" + tag + "\" already exists");
        throw;
    }
    // Existing views get an empty directory for the new VOB. A failure to make one is ignored
    // here, because the VOB is registered by this point.
    for (const ViewTag& v : Registry::view_tags()) fs::create_directories(v.root / tag, ec);
    // Goes through the normal open, so a VOB fresh from creation passes the same identity checks
    // as any later one.
    return open(t);
}

// Checks that the file holds the VOB the tag speaks of before handing it out; schema, family and
// oid all come from vob_info.
std::shared_ptr<Vob> Vob::open(const VobTag& t) {
    fault_point("verdane.vob.open");
    auto impl = std::make_unique<Impl>();
    impl->tag = t;
    const fs::path file = t.storage / "vob.db";
    std::error_code ec;
    // Tested separately so that a missing database gets its own message and TBS_ST_NOT_FOUND.
    if (!fs::exists(file, ec))
        throw Error(TBS_ST_NOT_FOUND, "The VOB \"" + t.tag + "\" has no database in its storage directory " + t.storage.string());
    impl->db.open(file, false, "The VOB \"" + t.tag + "\"");
    db::Stmt s(impl->db, "SELECT key, value FROM vob_info");
    std::map<std::string, std::string> info;
    try {
        while (s.step()) info[s.text(0)] = s.blob(1);
    } catch (const Error& e) {
        // An error while reading the identity is reported as bad data, whatever code it had, with
        // the text kept.
        throw Error(TBS_ST_BAD_DATA, std::string(e.what()));
    }
    // operator[] gives an empty string for a missing key, so absent and malformed entries fail
    // alike. The lengths have to be proven here, as the comparison and the copy below read 16
    // bytes.
    if (info["schema"] != std::to_string(kSchemaVersion) || info["family"].size() != 16 || info["oid"].size() != 16)
        throw Error(TBS_ST_BAD_DATA, "The VOB \"" + t.tag + "\" is damaged: its identity is unreadable (" + file.string() + ")");
    // Catches a storage directory whose content was exchanged: the tag still points there, but the
    // family differs.
    if (std::memcmp(info["family"].data(), t.family.bytes.data(), 16) != 0)
        throw Error(TBS_ST_BAD_DATA, "The VOB \"" + t.tag + "\" does not match its tag: another VOB is stored in " + t.storage.string());
    std::memcpy(impl->self.bytes.data(), info["oid"].data(), 16);
    return std::shared_ptr<Vob>(new Vob(std::move(impl)));
}

// vob_tag normalizes the text, so "/proj" works; malformed text throws TBS_ST_INVALID from there,
// an unknown tag TBS_ST_NOT_FOUND from here.
std::shared_ptr<Vob> Vob::open_tag(const std::string& tag) {
    auto t = Registry::vob_tag(tag);
    if (!t) throw Error(TBS_ST_NOT_FOUND, "Unable to locate VOB \"" + tag + "\"");
    return open(*t);
}

// Finds a VOB by its identity, which does not depend on the tag's spelling.
std::shared_ptr<Vob> Vob::open_family(const Uuid& family) {
    auto t = Registry::vob_by_family(family);
    if (!t) throw Error(TBS_ST_NOT_FOUND, "No VOB has the family UUID " + family.text());
    return open(*t);
}

std::optional<TypeRec> Vob::find_type(int mtype, const std::string& name) { return impl_->find_type(mtype, name); }

std::vector<TypeRec> Vob::types(int mtype) {
    db::Stmt s(impl_->db,
               "SELECT t.dbid, o.oid, t.mtype, t.name, t.comment, t.shared FROM types t JOIN objects o ON o.dbid = t.dbid"
               " WHERE t.mtype = ?1 ORDER BY t.name");
    s.bind(1, mtype);
    std::vector<TypeRec> out;
    while (s.step()) out.push_back(impl_->type_row(s));
    return out;
}

// With replace, an existing type keeps its dbid and oid, so elements, labels and links that refer
// to it stay attached; just the comment and the shared flag change. Without replace a taken name
// throws TBS_ST_EXISTS.
TypeRec Vob::make_type(int mtype, const std::string& name, const std::string& comment, bool shared, bool replace) {
    fault_point("verdane.vob.mktype");
    if (name.empty()) throw Error(TBS_ST_INVALID, "A type needs a name");
    // Opened before the lookup, so that looking and writing belong together. Throwing below leaves
    // the transaction uncommitted.
    db::Tx tx(impl_->db);
    TypeRec t;
    if (auto old = impl_->find_type(mtype, name)) {
        if (!replace) throw Error(TBS_ST_EXISTS, std::string("Name \"") + name + "\" already exists as " + kind_name(mtype) + " in VOB \"" + tag() + "\"");
        db::Stmt s(impl_->db, "UPDATE types SET comment = ?2, shared = ?3 WHERE dbid = ?1");
        s.bind(1, old->dbid).bind(2, comment).bind(3, shared ? 1 : 0).run();
        impl_->event(old->dbid, std::string("modify ") + kind_name(mtype), comment);
        t = *old;
        t.comment = comment;
        t.shared = shared;
    } else {
        t = impl_->insert_type(mtype, name, comment, shared);
    }
    tx.commit();
    return t;
}

// What stands in the way depends on the kind. Links and labels of a type can be removed along with
// it through rmall; element and branch types that are in use are refused whatever rmall says,
// since elements and branches cannot exist without them.
void Vob::remove_type(int mtype, const std::string& name, bool rmall) {
    fault_point("verdane.vob.rmtype");
    db::Tx tx(impl_->db);
    TypeRec t = impl_->need_type(mtype, name);
    // A count query returns exactly one row, so the result of step() needs no test.
    auto count = [&](const char* sql) {
        db::Stmt s(impl_->db, sql);
        s.bind(1, t.dbid);
        s.step();
        return s.i64(0);
    };
    if (mtype == VDSTORE_MT_HYPERLINK_TYPE) {
        if (count("SELECT count(*) FROM hyperlinks WHERE hltype = ?1") > 0) {
            if (!rmall) throw Error(TBS_ST_NOT_EMPTY, "Hyperlink type \"" + name + "\" still has hyperlinks (use -rmall to remove them)");
            // The ids are read to the end before the first deletion. Each link loses its own row
            // and then, through delete_object, its events and its objects row.
            std::vector<int64_t> ids;
            db::Stmt s(impl_->db, "SELECT dbid FROM hyperlinks WHERE hltype = ?1");
            s.bind(1, t.dbid);
            while (s.step()) ids.push_back(s.i64(0));
            for (int64_t id : ids) {
                db::Stmt d(impl_->db, "DELETE FROM hyperlinks WHERE dbid = ?1");
                d.bind(1, id).run();
                impl_->delete_object(id);
            }
        }
    } else if (mtype == VDSTORE_MT_LABEL_TYPE) {
        if (count("SELECT count(*) FROM labels WHERE lbtype = ?1") > 0) {
            if (!rmall) throw Error(TBS_ST_NOT_EMPTY, "Label type \"" + name + "\" is still attached to versions (use -rmall to remove the labels)");
            // Labels are objects of their own, so deleting the labels row alone would leave their
            // objects rows and events behind.
            std::vector<int64_t> ids;
            db::Stmt s(impl_->db, "SELECT dbid FROM labels WHERE lbtype = ?1");
            s.bind(1, t.dbid);
            while (s.step()) ids.push_back(s.i64(0));
            for (int64_t id : ids) {
                db::Stmt d(impl_->db, "DELETE FROM labels WHERE dbid = ?1");
                d.bind(1, id).run();
                impl_->delete_object(id);
            }
        }
    } else if (mtype == VDSTORE_MT_ELEMENT_TYPE || mtype == VDSTORE_MT_BRANCH_TYPE) {
        const bool used = mtype == VDSTORE_MT_ELEMENT_TYPE ? count("SELECT count(*) FROM elements WHERE eltype = ?1") > 0
                                                           : count("SELECT count(*) FROM branches WHERE brtype = ?1") > 0;
        // The predefined names are checked even when nothing uses them, because make_element looks
        // them up later. The test covers both kinds, so a branch type named "file" is kept as
        // well.
        if (used || name == "main" || name == "file" || name == "directory")
            throw Error(TBS_ST_NOT_EMPTY, std::string("The ") + kind_name(mtype) + " \"" + name + "\" is in use and cannot be removed");
        // A restriction stores the dbid of the type. With the type gone, read_trigger would drop
        // the restriction and the trigger would apply more widely than it was defined.
        if (count("SELECT count(*) FROM trtype_restrictions WHERE type = ?1") > 0)
            throw Error(TBS_ST_NOT_EMPTY, std::string("The ") + kind_name(mtype) + " \"" + name + "\" is named by a trigger type restriction");
    }
    // The rows that depend on the type are gone by now. For a trigger type, the delete reaches
    // trtypes and its lists through the cascade.
    db::Stmt d(impl_->db, "DELETE FROM types WHERE dbid = ?1");
    d.bind(1, t.dbid).run();
    impl_->delete_object(t.dbid);
    tx.commit();
}

// Creates a trigger type or, with replace, gives an existing one a new definition under the same
// dbid. All names are checked before the first write, so an unknown operation, branch type or
// element type changes nothing.
TriggerType Vob::make_trigger_type(const TriggerTypeSpec& spec, bool replace) {
    fault_point("verdane.vob.mktype");
    if (spec.name.empty()) throw Error(TBS_ST_INVALID, "A trigger type needs a name");
    if (spec.ops.empty()) throw Error(TBS_ST_INVALID, "A trigger type needs an operation");
    // Three operations are accepted, spelled exactly like this in lower case; one bad entry
    // refuses the whole definition.
    for (const std::string& op : spec.ops)
        if (op != "checkout" && op != "checkin" && op != "uncheckout")
            throw Error(TBS_ST_INVALID, "Unknown operation \"" + op + "\"");
    db::Tx tx(impl_->db);
    // Names are turned into dbids here, branch types first and element types after them. That
    // order is stored as seq and is the order in which read_trigger returns them.
    std::vector<Restriction> rs;
    for (const std::string& n : spec.brtypes) {
        TypeRec t = impl_->need_type(VDSTORE_MT_BRANCH_TYPE, n);
        rs.push_back(Restriction{VDSTORE_RESTRICT_BRTYPE, t.dbid, t.name});
    }
    for (const std::string& n : spec.eltypes) {
        TypeRec t = impl_->need_type(VDSTORE_MT_ELEMENT_TYPE, n);
        rs.push_back(Restriction{VDSTORE_RESTRICT_ELTYPE, t.dbid, t.name});
    }
    TypeRec t;
    if (auto old = impl_->find_type(VDSTORE_MT_TRIGGER_TYPE, spec.name)) {
        if (!replace) throw Error(TBS_ST_EXISTS, "Name \"" + spec.name + "\" already exists as trigger type in VOB \"" + tag() + "\"");
        t = *old;
        db::Stmt u(impl_->db, "UPDATE types SET comment = ?2 WHERE dbid = ?1");
        u.bind(1, t.dbid).bind(2, spec.comment).run();
        // The old definition goes completely: removing the trtypes row takes its operations,
        // actions and restrictions along by cascade. The types row stays, which keeps dbid and
        // oid, and the inserts below serve both cases.
        db::Stmt d(impl_->db, "DELETE FROM trtypes WHERE dbid = ?1");
        d.bind(1, t.dbid).run();
        impl_->event(t.dbid, "modify trigger type", spec.comment);
        t.comment = spec.comment;
    } else {
        t = impl_->insert_type(VDSTORE_MT_TRIGGER_TYPE, spec.name, spec.comment, false);
    }
    {
        // element_all is stored as 1 for each trigger type made here.
        db::Stmt s(impl_->db, "INSERT INTO trtypes(dbid, pre, element_all) VALUES(?1, ?2, 1)");
        s.bind(1, t.dbid).bind(2, spec.pre ? 1 : 0).run();
    }
    for (const std::string& op : spec.ops) {
        db::Stmt s(impl_->db, "INSERT INTO trtype_ops(trtype, op) VALUES(?1, ?2)");
        s.bind(1, t.dbid).bind(2, op).run();
    }
    // Actions keep the order of the spec: seq counts 0, 1, 2 and read_trigger sorts by it.
    int seq = 0;
    for (const Action& a : spec.actions) {
        db::Stmt s(impl_->db, "INSERT INTO trtype_actions(trtype, seq, kind, text) VALUES(?1, ?2, ?3, ?4)");
        s.bind(1, t.dbid).bind(2, seq++).bind(3, a.kind).bind(4, a.text).run();
    }
    // Restrictions are numbered in their own table, so the count starts again at 0.
    seq = 0;
    for (const Restriction& r : rs) {
        db::Stmt s(impl_->db, "INSERT INTO trtype_restrictions(trtype, seq, kind, type) VALUES(?1, ?2, ?3, ?4)");
        s.bind(1, t.dbid).bind(2, seq++).bind(3, r.kind).bind(4, r.type).run();
    }
    // Read back before the commit, so the caller gets what was stored, in the form trigger_type()
    // would give.
    TriggerType out = impl_->read_trigger(t);
    tx.commit();
    return out;
}

std::optional<TriggerType> Vob::trigger_type(const std::string& name) {
    auto t = impl_->find_type(VDSTORE_MT_TRIGGER_TYPE, name);
    if (!t) return std::nullopt;
    return impl_->read_trigger(*t);
}

// Ordered by dbid, not by name, so a type redefined with replace keeps its place in the list.
std::vector<TriggerType> Vob::trigger_types() {
    std::vector<TypeRec> ts;
    {
        db::Stmt s(impl_->db,
                   "SELECT t.dbid, o.oid, t.mtype, t.name, t.comment, t.shared FROM types t JOIN objects o ON o.dbid = t.dbid"
                   " WHERE t.mtype = ?1 ORDER BY t.dbid");
        s.bind(1, VDSTORE_MT_TRIGGER_TYPE);
        while (s.step()) ts.push_back(impl_->type_row(s));
    }
    std::vector<TriggerType> out;
    // Runs after the list query has ended, as read_trigger starts four queries for each type.
    for (const TypeRec& t : ts) out.push_back(impl_->read_trigger(t));
    return out;
}

// The path is normalized first, so "/src/a.c" and "src/a.c" find the same element and an empty
// path finds the root directory. A ".." part throws instead of giving nullopt.
std::optional<ElementRec> Vob::element_by_path(const std::string& path) {
    db::Stmt s(impl_->db, (std::string(Impl::kElementCols) + "WHERE e.path = ?1").c_str());
    s.bind(1, norm_path(path));
    if (!s.step()) return std::nullopt;
    return impl_->element_row(s);
}

std::optional<ElementRec> Vob::element(int64_t dbid) {
    db::Stmt s(impl_->db, (std::string(Impl::kElementCols) + "WHERE e.dbid = ?1").c_str());
    s.bind(1, dbid);
    if (!s.step()) return std::nullopt;
    return impl_->element_row(s);
}

// In path order a directory comes before what it contains, since "src" sorts ahead of "src/a.c";
// the root with its empty path is first.
std::vector<ElementRec> Vob::elements() {
    db::Stmt s(impl_->db, (std::string(Impl::kElementCols) + "ORDER BY e.path").c_str());
    std::vector<ElementRec> out;
    while (s.step()) out.push_back(impl_->element_row(s));
    return out;
}

// Creates the element together with its main branch and version 0, so that main_branch and
// latest_version find something from the start. All rows share one transaction.
ElementRec Vob::make_element(const std::string& path_in, const std::string& eltype, const std::string& content,
                             const std::string& comment) {
    fault_point("verdane.vob.mkelem");
    const std::string path = norm_path(path_in);
    if (path.empty()) throw Error(TBS_ST_EXISTS, "The VOB root directory is an element already");
    db::Tx tx(impl_->db);
    TypeRec et = impl_->need_type(VDSTORE_MT_ELEMENT_TYPE, eltype.empty() ? std::string("file") : eltype);
    if (element_by_path(path)) throw Error(TBS_ST_EXISTS, "Element \"" + path + "\" already exists");
    // Parents are not created on the way: for "src/a.c" the element "src" has to exist and be a
    // directory. A top-level name has the root as its parent.
    auto parent = element_by_path(parent_of(path));
    if (!parent || parent->mtype != VDSTORE_MT_DIR_ELEMENT)
        throw Error(TBS_ST_NOT_DIR, "The parent directory of \"" + path + "\" is not a directory element");
    // The name of the type decides, not a flag: an element is a directory only if its type is
    // called "directory".
    const bool dir = et.name == "directory";
    TypeRec mainb = impl_->need_type(VDSTORE_MT_BRANCH_TYPE, "main");
    ElementRec e;
    e.oid = Oid::make();
    e.mtype = dir ? VDSTORE_MT_DIR_ELEMENT : VDSTORE_MT_FILE_ELEMENT;
    e.dbid = impl_->new_object(e.mtype, e.oid);
    e.path = path;
    e.eltype = et.dbid;
    e.eltype_name = et.name;
    {
        db::Stmt s(impl_->db, "INSERT INTO elements(dbid, path, eltype) VALUES(?1, ?2, ?3)");
        s.bind(1, e.dbid).bind(2, path).bind(3, et.dbid).run();
    }
    int64_t br = impl_->new_object(VDSTORE_MT_BRANCH);
    {
        db::Stmt s(impl_->db, "INSERT INTO branches(dbid, element, brtype) VALUES(?1, ?2, ?3)");
        s.bind(1, br).bind(2, e.dbid).bind(3, mainb.dbid).run();
    }
    int64_t v0 = impl_->new_object(dir ? VDSTORE_MT_DIR_VERSION : VDSTORE_MT_VERSION);
    {
        db::Stmt s(impl_->db, "INSERT INTO versions(dbid, branch, number, content) VALUES(?1, ?2, 0, ?3)");
        s.bind(1, v0).bind(2, br);
        // A directory has no content of its own, so whatever the caller passed for it is not
        // stored.
        if (dir) s.bind_null(3);
        else s.bind_blob(3, content.data(), content.size());
        s.run();
    }
    // Element, branch and version are separate objects, so each gets its own creation event.
    impl_->event(e.dbid, dir ? "create directory element" : "create file element", comment);
    impl_->event(br, "create branch", comment);
    impl_->event(v0, "create version", comment);
    tx.commit();
    return e;
}

std::optional<BranchRec> Vob::branch(int64_t dbid) {
    db::Stmt s(impl_->db,
               "SELECT b.dbid, o.oid, b.element, b.brtype, t.name FROM branches b JOIN objects o ON o.dbid = b.dbid"
               " JOIN types t ON t.dbid = b.brtype WHERE b.dbid = ?1");
    s.bind(1, dbid);
    if (!s.step()) return std::nullopt;
    return BranchRec{s.i64(0), s.oid(1), s.i64(2), s.i64(3), s.text(4)};
}

// An element has at most one branch of a type, so the first row is the only one.
std::optional<BranchRec> Vob::main_branch(int64_t element) {
    db::Stmt s(impl_->db,
               "SELECT b.dbid FROM branches b JOIN types t ON t.dbid = b.brtype WHERE b.element = ?1 AND t.name = 'main'");
    s.bind(1, element);
    if (!s.step()) return std::nullopt;
    return branch(s.i64(0));
}

std::optional<VersionRec> Vob::version(int64_t dbid) { return impl_->one_version("WHERE v.dbid = ?1", dbid); }

// An id that belongs to some other object, such as a branch, gives nullopt too, because version()
// finds no versions row for its dbid.
std::optional<VersionRec> Vob::version_by_oid(const Oid& oid) {
    db::Stmt s(impl_->db, "SELECT dbid FROM objects WHERE oid = ?1");
    s.bind_oid(1, oid);
    if (!s.step()) return std::nullopt;
    return version(s.i64(0));
}

// The highest number wins: with versions 0, 1 and 2 this gives 2. The checked-out version is
// excluded, as its content is not yet part of the branch.
std::optional<VersionRec> Vob::latest_version(int64_t branch) {
    return impl_->one_version("WHERE v.branch = ?1 AND v.checked_out = 0 ORDER BY v.number DESC LIMIT 1", branch);
}

// The index versions_checkout permits one such row per branch, hence no ORDER BY.
std::optional<VersionRec> Vob::checked_out_version(int64_t branch) {
    return impl_->one_version("WHERE v.branch = ?1 AND v.checked_out = 1", branch);
}

std::optional<VersionRec> Vob::version_by_path(int64_t element, const std::string& vpath) {
    // "/<branch>/<number>" or "/<branch>/CHECKEDOUT".
    size_t s = vpath.rfind('/');
    // The last slash divides the text: in "/main/2" it is at index 5, which gives "main" and "2".
    // A path with a single slash, such as "/main", has no version part and is refused.
    if (vpath.empty() || vpath[0] != '/' || s == 0 || s == std::string::npos) return std::nullopt;
    const std::string brname = vpath.substr(1, s - 1), last = vpath.substr(s + 1);
    db::Stmt q(impl_->db,
               "SELECT b.dbid FROM branches b JOIN types t ON t.dbid = b.brtype WHERE b.element = ?1 AND t.name = ?2");
    q.bind(1, element).bind(2, brname);
    if (!q.step()) return std::nullopt;
    const int64_t br = q.i64(0);
    if (last == "CHECKEDOUT") return checked_out_version(br);
    // LATEST is accepted beside the two forms above and is worked out anew on each call.
    if (last == "LATEST") return latest_version(br);
    // 18 digits fit into 64 bits, so stoll cannot overflow. Passing digits through a number also
    // makes "007" mean version 7 and leaves nothing but a plain number to append to the SQL below.
    if (last.empty() || last.size() > 18 || !std::all_of(last.begin(), last.end(), ::isdigit)) return std::nullopt;
    return impl_->one_version("WHERE v.branch = ?1 AND v.number = " + std::to_string(std::stoll(last)), br);
}

// Decides what a view shows. The view that holds the checkout sees the checked-out version, and
// other views go on seeing the latest numbered one. The main branch alone is considered.
std::optional<VersionRec> Vob::selected_version(int64_t element, const std::string& view_tag) {
    auto br = main_branch(element);
    if (!br) return std::nullopt;
    if (auto co = checked_out_version(br->dbid); co && co->view_tag == view_tag) return co;
    return latest_version(br->dbid);
}

// Within a branch the numbered versions come first in rising order, then the checked-out one.
std::vector<VersionRec> Vob::versions(int64_t element) {
    db::Stmt s(impl_->db, (std::string(Impl::kVersionCols) + "WHERE b.element = ?1 ORDER BY v.branch, v.checked_out, v.number").c_str());
    s.bind(1, element);
    std::vector<VersionRec> out;
    while (s.step()) out.push_back(impl_->version_row(s));
    return out;
}

// An unknown version gives an empty string, the same as a version with empty content; callers that
// must tell them apart ask version() first.
std::string Vob::content(int64_t version) {
    db::Stmt s(impl_->db, "SELECT content FROM versions WHERE dbid = ?1");
    s.bind(1, version);
    return s.step() ? s.blob(0) : std::string();
}

// Adds a new versions row without number or content, reserved for view_tag. checkin or uncheckout
// ends this state; until then the branch takes no second checkout.
VersionRec Vob::checkout(int64_t element, const std::string& view_tag, const std::string& comment) {
    fault_point("verdane.vob.checkout");
    db::Tx tx(impl_->db);
    auto e = this->element(element);
    if (!e) throw Error(TBS_ST_NOT_FOUND, "No such element");
    auto br = main_branch(element);
    if (!br) throw Error(TBS_ST_NOT_FOUND, "Element \"" + e->path + "\" has no main branch");
    // One checkout per branch, whichever view asks, even the one that holds it. The unique index
    // enforces the same rule; this test adds a message that names the holder.
    if (auto co = checked_out_version(br->dbid))
        throw Error(TBS_ST_BUSY, "Element \"" + e->path + "\" is checked out already in view \"" + co->view_tag + "\"");
    auto latest = latest_version(br->dbid);
    int64_t v = impl_->new_object(VDSTORE_MT_CHECKEDOUT);
    // The number stays NULL until checkin gives one. The predecessor is the version that was
    // latest at this moment, or 0 if the branch has none.
    db::Stmt s(impl_->db, "INSERT INTO versions(dbid, branch, number, predecessor, checked_out, view_tag) VALUES(?1, ?2, NULL, ?3, 1, ?4)");
    s.bind(1, v).bind(2, br->dbid).bind(3, latest ? latest->dbid : 0).bind(4, view_tag).run();
    impl_->event(v, "checkout version", comment);
    // Read back inside the transaction, so the result carries the oid and branch name from the
    // joins. The row was inserted just above, so the optional holds a value.
    VersionRec out = *version(v);
    tx.commit();
    return out;
}

// Turns the checked-out row into a numbered version in place. The dbid and oid stay, so
// hyperlinks, labels and events attached during the checkout belong to the finished version.
VersionRec Vob::checkin(int64_t version_id, const std::string& content, const std::string& comment) {
    fault_point("verdane.vob.checkin");
    db::Tx tx(impl_->db);
    auto v = version(version_id);
    if (!v || !v->checked_out) throw Error(TBS_ST_INVALID, "The version is not checked out");
    auto e = element(v->element);
    const bool dir = e && e->mtype == VDSTORE_MT_DIR_ELEMENT;
    int64_t next = 0;
    {
        // max() skips the NULL of the checkout itself. After versions 0 and 1 this gives 2; a
        // branch without numbered versions gives -1 + 1 = 0.
        db::Stmt s(impl_->db, "SELECT coalesce(max(number), -1) + 1 FROM versions WHERE branch = ?1");
        s.bind(1, v->branch);
        s.step();
        next = s.i64(0);
    }
    // Clearing checked_out takes the row out of the partial index, which allows the next checkout;
    // the view tag is cleared as the reservation ends.
    db::Stmt s(impl_->db, "UPDATE versions SET number = ?2, checked_out = 0, view_tag = '', content = ?3 WHERE dbid = ?1");
    s.bind(1, version_id).bind(2, next);
    if (dir) s.bind_null(3);
    else s.bind_blob(3, content.data(), content.size());
    s.run();
    // Number and object type have to change together, as checkout stored the object as
    // VDSTORE_MT_CHECKEDOUT.
    impl_->set_mtype(version_id, dir ? VDSTORE_MT_DIR_VERSION : VDSTORE_MT_VERSION);
    impl_->event(version_id, "checkin version", comment);
    VersionRec out = *version(version_id);
    tx.commit();
    return out;
}

// Gives up a checkout by deleting the version with everything attached to it. Numbered versions
// are refused, so history cannot be removed this way.
void Vob::uncheckout(int64_t version_id, const std::string& comment) {
    fault_point("verdane.vob.uncheckout");
    db::Tx tx(impl_->db);
    auto v = version(version_id);
    if (!v || !v->checked_out) throw Error(TBS_ST_INVALID, "The version is not checked out");
    // The links have no foreign key to objects, so they have to be found and deleted before the
    // version's dbid disappears.
    impl_->delete_hyperlinks_of(version_id);
    {
        std::vector<int64_t> ids;
        db::Stmt s(impl_->db, "SELECT dbid FROM labels WHERE version = ?1");
        s.bind(1, version_id);
        while (s.step()) ids.push_back(s.i64(0));
        for (int64_t id : ids) {
            db::Stmt d(impl_->db, "DELETE FROM labels WHERE dbid = ?1");
            d.bind(1, id).run();
            impl_->delete_object(id);
        }
    }
    db::Stmt d(impl_->db, "DELETE FROM versions WHERE dbid = ?1");
    d.bind(1, version_id).run();
    impl_->delete_object(version_id);
    // Recorded on the branch, since delete_object has removed the version's own events and a new
    // one there would belong to no object.
    impl_->event(v->branch, "uncheckout version", comment);
    tx.commit();
}

// Puts a label on a version or, with replace, moves it there from another version of the same
// element.
void Vob::make_label(int64_t version_id, const std::string& lbtype, bool replace, const std::string& comment) {
    fault_point("verdane.vob.mklabel");
    db::Tx tx(impl_->db);
    TypeRec t = impl_->need_type(VDSTORE_MT_LABEL_TYPE, lbtype);
    auto v = version(version_id);
    if (!v) throw Error(TBS_ST_NOT_FOUND, "No such version");
    // One version per element carries a label type.
    int64_t old = 0;
    {
        // Goes from label to version to branch to element, because UNIQUE(version, lbtype) guards
        // a single version and not the rule above.
        db::Stmt s(impl_->db,
                   "SELECT l.dbid FROM labels l JOIN versions v ON v.dbid = l.version JOIN branches b ON b.dbid = v.branch"
                   " WHERE l.lbtype = ?1 AND b.element = ?2");
        s.bind(1, t.dbid).bind(2, v->element);
        if (s.step()) old = s.i64(0);
    }
    if (old) {
        // This holds even when the label is on the requested version already.
        if (!replace) throw Error(TBS_ST_EXISTS, "Label \"" + lbtype + "\" is already on a version of this element");
        db::Stmt d(impl_->db, "DELETE FROM labels WHERE dbid = ?1");
        d.bind(1, old).run();
        // The old label object goes with its events; the insert below makes a new object with a
        // new id, so a moved label does not keep its history.
        impl_->delete_object(old);
    }
    int64_t id = impl_->new_object(VDSTORE_MT_LABEL);
    db::Stmt s(impl_->db, "INSERT INTO labels(dbid, version, lbtype) VALUES(?1, ?2, ?3)");
    s.bind(1, id).bind(2, version_id).bind(3, t.dbid).run();
    impl_->event(id, "make label", comment);
    tx.commit();
}

std::vector<std::string> Vob::labels(int64_t version_id) {
    db::Stmt s(impl_->db, "SELECT t.name FROM labels l JOIN types t ON t.dbid = l.lbtype WHERE l.version = ?1 ORDER BY t.name");
    s.bind(1, version_id);
    std::vector<std::string> out;
    while (s.step()) out.push_back(s.text(0));
    return out;
}

std::vector<Hyperlink> Vob::hyperlinks_from(int64_t object, const std::string& type) {
    return impl_->hyperlinks("WHERE h.from_obj = ?1", object, type);
}

std::vector<Hyperlink> Vob::hyperlinks_to(int64_t object, const std::string& type) {
    return impl_->hyperlinks("WHERE h.to_obj = ?1", object, type);
}

// Uses the common query with a condition on dbid and no type filter, so the result has at most one
// entry.
std::optional<Hyperlink> Vob::hyperlink(int64_t dbid) {
    auto v = impl_->hyperlinks("WHERE h.dbid = ?1", dbid, {});
    if (v.empty()) return std::nullopt;
    return v.front();
}

// Finds a link by the name hyperlink_row builds. The dbid does the search; the type and the VOB
// part are then compared, so a name with the right number and a wrong type finds nothing.
std::optional<Hyperlink> Vob::hyperlink_by_name(const std::string& name) {
    // "<type>@<dbid>@<vob>"
    size_t a = name.find('@');
    // For "Merge@42@proj" a is 5 and b is 8, which leaves "42" between them. Without a first "@" b
    // becomes npos too, and one test covers both cases.
    size_t b = a == std::string::npos ? a : name.find('@', a + 1);
    if (b == std::string::npos) return std::nullopt;
    const std::string num = name.substr(a + 1, b - a - 1);
    // Keeps stoll within its range and free of signs, as in version_by_path.
    if (num.empty() || num.size() > 18 || !std::all_of(num.begin(), num.end(), ::isdigit)) return std::nullopt;
    auto h = hyperlink(std::stoll(num));
    // Compares the text as typed up to the second "@", so "Merge@042@proj" finds link 42 but is
    // refused for its spelling.
    if (!h || h->name != name.substr(0, b) + "@" + tag()) return std::nullopt;
    // Normalizing lets "Merge@42@/proj" match as well; a VOB part that is no valid tag throws
    // TBS_ST_INVALID here.
    if (normalize_tag(name.substr(b + 1)) != tag()) return std::nullopt;
    return h;
}

Hyperlink Vob::apply_hyperlink(const std::string& type, int64_t from, const std::string& from_text, int64_t to,
                               const std::string& to_text, const std::string& comment) {
    fault_point("verdane.vob.apply_hlink");
    db::Tx tx(impl_->db);
    TypeRec t = impl_->need_type(VDSTORE_MT_HYPERLINK_TYPE, type);
    // The link table has no foreign keys to objects, so this look is what keeps both ends real.
    // Any kind of object qualifies.
    auto exists = [&](int64_t id) {
        db::Stmt s(impl_->db, "SELECT 1 FROM objects WHERE dbid = ?1");
        s.bind(1, id);
        return s.step();
    };
    if (!exists(from)) throw Error(TBS_ST_NOT_FOUND, "The hyperlink's from-object does not exist");
    // A to of 0 means a link without a to-object, which to_text may describe; it is stored as NULL
    // and read back as 0.
    if (to && !exists(to)) throw Error(TBS_ST_NOT_FOUND, "The hyperlink's to-object does not exist");
    int64_t id = impl_->new_object(VDSTORE_MT_HYPERLINK);
    db::Stmt s(impl_->db, "INSERT INTO hyperlinks(dbid, hltype, from_obj, from_text, to_obj, to_text) VALUES(?1,?2,?3,?4,?5,?6)");
    s.bind(1, id).bind(2, t.dbid).bind(3, from).bind(4, from_text);
    if (to) s.bind(5, to);
    else s.bind_null(5);
    s.bind(6, to_text).run();
    impl_->event(id, "make hyperlink", comment);
    Hyperlink out = *hyperlink(id);
    tx.commit();
    return out;
}

// The row in hyperlinks goes first, because its change count shows whether dbid was a hyperlink at
// all. For other objects the call throws before delete_object can touch them.
void Vob::remove_hyperlink(int64_t dbid, const std::string& comment) {
    fault_point("verdane.vob.remove_hlink");
    db::Tx tx(impl_->db);
    db::Stmt s(impl_->db, "DELETE FROM hyperlinks WHERE dbid = ?1");
    s.bind(1, dbid).run();
    // changes() speaks of the latest statement, so it has to be read before the deletions that
    // follow.
    if (impl_->db.changes() == 0) throw Error(TBS_ST_NOT_FOUND, "No such hyperlink");
    impl_->delete_object(dbid);
    tx.commit();
}

// Ordered by id, the order of insertion, so events with the same time keep their sequence.
std::vector<Event> Vob::events(int64_t object) {
    db::Stmt s(impl_->db, "SELECT id, object, time, kind, user, host, comment FROM events WHERE object = ?1 ORDER BY id");
    s.bind(1, object);
    std::vector<Event> out;
    while (s.step()) out.push_back(Event{s.i64(0), s.i64(1), s.i64(2), s.text(3), s.text(4), s.text(5), s.text(6)});
    return out;
}

// Gives the dbid and the kind for an id of any object, so the caller can choose the matching
// lookup.
std::optional<std::pair<int64_t, int>> Vob::object_by_oid(const Oid& oid) {
    db::Stmt s(impl_->db, "SELECT dbid, mtype FROM objects WHERE oid = ?1");
    s.bind_oid(1, oid);
    if (!s.step()) return std::nullopt;
    return std::make_pair(s.i64(0), int(s.i64(1)));
}

// ---- views --------------------------------------------------------------

View View::create(const std::string& tag_in, const fs::path& root_in, const std::string& comment,
                  const std::string& region) {
    fault_point("verdane.view.create");
    // The normalized tag also becomes the folder name when no root is given, and the tag part of
    // error texts.
    const std::string tag = normalize_tag(tag_in);
    ViewTag t;
    t.tag = tag;
    t.region = default_region(region);
    t.comment = comment;
    t.uuid = Uuid::make();
    t.root = root_in.empty() ? verdane_dir() / "views" / tag : fs::absolute(root_in).lexically_normal();
    // A root typed as "/work/v1/" keeps its final slash through normalization and would end in an
    // empty component. Dropping it makes the component-wise comparisons here and in below() work.
    if (t.root.filename().empty()) t.root = t.root.parent_path();
    std::error_code ec;
    for (const ViewTag& v : Registry::view_tags()) {
        if (v.tag == tag) throw Error(TBS_ST_EXISTS, "View tag \"" + tag + "\" already exists");
        // Compares whole components, not characters. If either path is used up, one contains the
        // other: "/work/v1" overlaps "/work/v1/sub" but not "/work/v10". Equal roots count as
        // overlapping.
        auto [a, b] = std::mismatch(v.root.begin(), v.root.end(), t.root.begin(), t.root.end());
        if (a == v.root.end() || b == t.root.end())
            throw Error(TBS_ST_EXISTS, "The view root " + t.root.string() + " overlaps the root of view \"" + v.tag + "\"");
    }
    // Remembered so that a failed registration removes a directory made here and leaves one that
    // was there before.
    bool made = !fs::exists(t.root, ec);
    fs::create_directories(t.root, ec);
    if (ec) throw Error(TBS_ST_IO, "Cannot create the view root " + t.root.string() + ": " + ec.message());
    try {
        db::Db d;
        open_registry(d);
        db::Tx tx(d);
        {
            db::Stmt s(d, "INSERT OR IGNORE INTO regions(name) VALUES(?1)");
            s.bind(1, t.region).run();
        }
        db::Stmt s(d, "INSERT INTO view_tags(tag, region, uuid, root, comment) VALUES(?1, ?2, ?3, ?4, ?5)");
        s.bind(1, t.tag).bind(2, t.region).bind_oid(3, t.uuid).bind(4, t.root.string()).bind(5, comment).run();
        tx.commit();
    } catch (const Error& e) {
        if (made) fs::remove(t.root, ec);
        // The loop above ran outside this transaction, so another process may have registered the
        // same tag since; the table's key reports it here.
        if (e.code() == TBS_ST_EXISTS) throw Error(TBS_ST_EXISTS, "View tag \"" + tag + "\" already exists");
        throw;
    }
    View view(t);
    for (const VobTag& v : Registry::vob_tags()) {
        // The directory is made before the VOB is opened, so a VOB that fails to open still has
        // its place in the view.
        fs::create_directories(t.root / v.tag, ec);
        try {
            auto vob = Vob::open(v);
            // Fills the view with the version each element shows. The try block is inside the
            // loop, so one unreadable VOB does not keep the others from being filled.
            for (const ElementRec& e : vob->elements()) view.refresh_file(*vob, e);
        } catch (const Error&) {
            // A VOB that cannot be read shows as an empty directory.
        }
    }
    return view;
}

View View::open(const std::string& tag) {
    auto t = Registry::view_tag(tag);
    if (!t) throw Error(TBS_ST_NOT_FOUND, "Unable to find view \"" + tag + "\"");
    return View(*t);
}

namespace {

// Works on the text alone: "." and ".." are folded, symbolic links are not followed, and the path
// need not exist. This lets a pathname of an element not yet created be resolved.
fs::path absolute_lexical(const fs::path& p) {
    std::error_code ec;
    fs::path a = p.is_absolute() ? p : fs::current_path(ec) / p;
    a = a.lexically_normal();
    // "/work/v1/" becomes "/work/v1", so both spellings compare equal; "/" itself stays as it is.
    if (a.filename().empty() && a.has_parent_path() && a != a.root_path()) a = a.parent_path();
    return a;
}

// The part of p below root, or nullopt when p is not under root.
std::optional<fs::path> below(const fs::path& root, const fs::path& p) {
    // The path is below root when all components of root were matched. root itself gives an empty
    // rest, not nullopt, and "/work/v10" is not below "/work/v1".
    auto [a, b] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
    if (a != root.end()) return std::nullopt;
    fs::path rest;
    for (; b != p.end(); ++b) rest /= *b;
    return rest;
}

}  // namespace

// If several roots contain the path, the longest and thus innermost one is chosen. nullopt means
// that the path lies in no view.
std::optional<View> View::containing(const fs::path& path) {
    const fs::path p = absolute_lexical(path);
    std::optional<ViewTag> best;
    for (const ViewTag& v : Registry::view_tags())
        if (below(v.root, p) && (!best || v.root.string().size() > best->root.string().size())) best = v;
    if (!best) return std::nullopt;
    return View(*best);
}

// Opens the VOB anew for each call; Resolver passes its own opener to the other overload to reuse
// open ones.
Target View::resolve(const std::string& text, bool must_exist) const {
    return resolve(text, must_exist, [](const std::string& tag) -> std::shared_ptr<Vob> {
        std::optional<VobTag> vt;
        // The first path component may be any word, and vob_tag throws on one that is no valid
        // tag. That counts as no VOB here, so the caller gets the message about the pathname.
        // Errors from Vob::open still pass through.
        try {
            vt = Registry::vob_tag(tag);
        } catch (const Error&) {
        }
        return vt ? Vob::open(*vt) : nullptr;
    });
}

// Splits a pathname into view, VOB, element and version. With the view root "/work/v1",
// "/work/v1/proj/src/a.c@@/main/2" gives VOB "proj", element path "src/a.c" and version path
// "/main/2".
Target View::resolve(const std::string& text, bool must_exist,
                     const std::function<std::shared_ptr<Vob>(const std::string& tag)>& open_vob) const {
    fault_point("verdane.view.resolve");
    std::string path = text, vpath;
    // The first "@@" divides the text. Nothing after it means the same as no version part.
    if (size_t at = text.find("@@"); at != std::string::npos) {
        path = text.substr(0, at);
        vpath = text.substr(at + 2);
    }
    const fs::path p = absolute_lexical(path);
    auto rest = below(root(), p);
    // An empty rest is the view root itself, which belongs to no VOB.
    if (!rest || rest->empty())
        throw Error(TBS_ST_INVALID, "Pathname is not within a VOB: \"" + text + "\"");
    auto it = rest->begin();
    const std::string vobtag = it->string();
    Target t;
    t.vob = open_vob(vobtag);
    if (!t.vob) throw Error(TBS_ST_INVALID, "Pathname is not within a VOB: \"" + text + "\"");
    t.view_tag = tag_.tag;
    fs::path inner;
    for (++it; it != rest->end(); ++it) inner /= *it;
    // absolute_lexical has folded ".." already, so norm_path sees none here. The VOB's own
    // directory gives an empty path, which is the root element.
    t.element_path = norm_path(inner.generic_string());
    // Rebuilt from the parts, so different spellings of one element give the same pathname.
    t.pathname = root() / vobtag;
    if (!t.element_path.empty()) t.pathname /= t.element_path;
    t.element = t.vob->element_by_path(t.element_path);
    if (!t.element) {
        // A missing element is acceptable when the caller allows it and named no version. The
        // Target then has a VOB, path and pathname but no element, which suits a file about to be
        // created.
        if (must_exist || !vpath.empty()) throw Error(TBS_ST_NOT_FOUND, "Pathname is not an element: \"" + text + "\"");
        return t;
    }
    if (!vpath.empty()) {
        t.version = t.vob->version_by_path(t.element->dbid, vpath);
        if (!t.version) throw Error(TBS_ST_NOT_FOUND, "No such version: \"" + text + "\"");
    } else {
        // Without a version part the view decides, and the version may stay empty if the element
        // has no main branch.
        t.version = t.vob->selected_version(t.element->dbid, tag_.tag);
    }
    return t;
}

// For callers that do not know the view. The part before "@@" selects it, with the current
// directory standing in for an empty one, and the whole text is then resolved there.
Target View::resolve_any(const std::string& text, bool must_exist) {
    std::string path = text.substr(0, text.find("@@"));
    auto v = containing(path.empty() ? std::string(".") : path);
    if (!v) throw Error(TBS_ST_INVALID, "Pathname is not within a VOB: \"" + text + "\"");
    return v->resolve(text, must_exist);
}

// Does the work of resolve_any for many pathnames, keeping the list of views, the views and the
// open VOBs between calls. The list is read once, so a view registered later is not seen by this
// Resolver.
Target Resolver::resolve(const std::string& text, bool must_exist) {
    if (!views_) views_ = Registry::view_tags();
    const std::string path = text.substr(0, text.find("@@"));
    const fs::path p = absolute_lexical(path.empty() ? std::string(".") : path);
    // Points into *views_, which is filled once and not changed afterwards.
    const ViewTag* best = nullptr;
    for (const ViewTag& v : *views_)
        if (below(v.root, p) && (!best || v.root.string().size() > best->root.string().size())) best = &v;
    if (!best) throw Error(TBS_ST_INVALID, "Pathname is not within a VOB: \"" + text + "\"");
    const View& v = view(best->tag);
    return v.resolve(text, must_exist, [this](const std::string& tag) -> std::shared_ptr<Vob> {
        // An open VOB is shared by later calls with the same tag. A tag that finds none is not
        // remembered, so it is looked up again next time.
        auto it = vobs_.find(tag);
        if (it != vobs_.end()) return it->second;
        std::optional<VobTag> vt;
        try {
            vt = Registry::vob_tag(tag);
        } catch (const Error&) {
        }
        if (!vt) return nullptr;
        return vobs_[tag] = Vob::open(*vt);
    });
}

// Prefers the list already loaded and asks the registry when no entry matches or nothing was
// loaded; an unknown tag throws TBS_ST_NOT_FOUND from View::open.
const View& Resolver::view(const std::string& tag) {
    auto it = open_views_.find(tag);
    if (it != open_views_.end()) return it->second;
    if (views_)
        for (const ViewTag& v : *views_)
            if (v.tag == tag) return open_views_.emplace(tag, View(v)).first->second;
    return open_views_.emplace(tag, View::open(tag)).first->second;
}

// Goes the other way from resolve: from family and object id to a pathname in the given view. The
// view has to exist, but need not be the one that shows this version.
Target View::find_version(const Uuid& family, const Oid& oid, const std::string& view_tag) {
    View view = View::open(view_tag);
    Target t;
    t.vob = Vob::open_family(family);
    t.view_tag = view.tag().tag;
    t.version = t.vob->version_by_oid(oid);
    if (!t.version) throw Error(TBS_ST_NOT_FOUND, "No version has the object id " + oid.text() + " in VOB \"" + t.vob->tag() + "\"");
    t.element = t.vob->element(t.version->element);
    if (!t.element) throw Error(TBS_ST_NOT_FOUND, "The element of version " + oid.text() + " is gone");
    t.element_path = t.element->path;
    t.pathname = view.pathname(*t.vob, *t.element);
    return t;
}

// The root directory has an empty path, and appending that would leave a trailing slash on the
// VOB's directory.
fs::path View::pathname(const Vob& vob, const ElementRec& element) const {
    fs::path p = root() / vob.tag();
    if (!element.path.empty()) p /= element.path;
    return p;
}

// Gives text such as "/work/v1/proj/src/a.c@@/main/2", which resolve() can read back.
std::string View::extended_name(const Vob& vob, const ElementRec& element, const VersionRec& version) const {
    return pathname(vob, element).string() + "@@" + version.version_path();
}

// Brings the file in the view into line with the version the view selects. A directory element
// just gets its directory; its contents are refreshed through their own elements.
void View::refresh_file(Vob& vob, const ElementRec& element) const {
    const fs::path p = pathname(vob, element);
    std::error_code ec;
    if (element.mtype == VDSTORE_MT_DIR_ELEMENT) {
        fs::create_directories(p, ec);
        return;
    }
    auto v = vob.selected_version(element.dbid, tag_.tag);
    if (!v) return;
    if (v->checked_out) {
        // Adds write permission and leaves the content alone, since the file may hold edits that
        // exist nowhere else.
        fs::permissions(p, fs::perms::owner_write, fs::perm_options::add, ec);
        return;  // the view file is the working copy
    }
    const std::string data = vob.content(v->dbid);
    fs::create_directories(p.parent_path(), ec);
    // The file may not exist yet, so an error here is ignored.
    fs::permissions(p, fs::perms::owner_write, fs::perm_options::add, ec);
    // Lies in the same directory as the target, so the rename stays within one file system and
    // replaces the file in one step; a reader finds the old content or the new, not a part of it.
    const fs::path tmp = p.string() + ".vdtmp";
    {
        // trunc discards what an interrupted earlier run may have left under this name.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(data.data(), std::streamsize(data.size()));
        if (!out) throw Error(TBS_ST_IO, "Cannot write the view file " + p.string());
    }
    // Set before the rename, so the file appears read-only from the start. Write permission is
    // what marks a checked-out file in the view.
    fs::permissions(tmp, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, fs::perm_options::replace, ec);
    fs::rename(tmp, p, ec);
    if (ec) throw Error(TBS_ST_IO, "Cannot write the view file " + p.string() + ": " + ec.message());
}

}  // namespace vdstore
