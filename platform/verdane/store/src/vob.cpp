// VOBs: creation and opening, their objects, types and trigger types.
#include "vdstore/store.h"

#include "db.h"
#include "internal.h"

#include "tbs.h"

#include <cstring>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace vdstore {

namespace {

// Runs only when a VOB is created, directly followed by kSchemaUpgrade2, so a new VOB and a
// migrated one get the schema 2 columns from the same statements. A column added here alone would
// never reach a VOB that already exists. The partial index versions_checkout allows one
// checked-out version per branch, while versions with a NULL number do not collide under
// UNIQUE(branch, number).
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

// What schema 2 adds to schema 1: branches from any version, object
// protection and master, event groups, type occurrences, attribute types and
// values, locks, hyperlink-type attribute types, cross-VOB arrows, the whole
// trigger-type record and attached triggers.
const char* kSchemaUpgrade2 =
    "ALTER TABLE objects ADD COLUMN owner TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE objects ADD COLUMN grp TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE objects ADD COLUMN mode INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE objects ADD COLUMN master BLOB;"
    "ALTER TABLE branches ADD COLUMN sprout INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE events ADD COLUMN grp TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE hyperlinks ADD COLUMN to_vob BLOB;"
    "ALTER TABLE hyperlinks ADD COLUMN to_oid BLOB;"
    "ALTER TABLE trtypes ADD COLUMN kind INTEGER NOT NULL DEFAULT 1;"
    "ALTER TABLE trtypes ADD COLUMN reserved INTEGER NOT NULL DEFAULT 0;"
    "CREATE TABLE type_occurs(dbid INTEGER PRIMARY KEY REFERENCES types(dbid) ON DELETE CASCADE,"
    " occurs INTEGER NOT NULL DEFAULT 0, to_occurs INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE hltype_attypes(hltype INTEGER NOT NULL REFERENCES types(dbid) ON DELETE CASCADE,"
    " seq INTEGER NOT NULL, attype INTEGER NOT NULL);"
    "CREATE TABLE attypes(dbid INTEGER PRIMARY KEY REFERENCES types(dbid) ON DELETE CASCADE, kind INTEGER NOT NULL,"
    " default_value TEXT, lower TEXT, lower_excl INTEGER NOT NULL DEFAULT 0, upper TEXT,"
    " upper_excl INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE attype_values(attype INTEGER NOT NULL REFERENCES attypes(dbid) ON DELETE CASCADE,"
    " seq INTEGER NOT NULL, value TEXT NOT NULL);"
    "CREATE TABLE attributes(object INTEGER NOT NULL, attype INTEGER NOT NULL, value TEXT NOT NULL,"
    " PRIMARY KEY(object, attype));"
    "CREATE INDEX attributes_type ON attributes(attype);"
    "CREATE TABLE locks(object INTEGER PRIMARY KEY, obsolete INTEGER NOT NULL, time INTEGER NOT NULL,"
    " user TEXT NOT NULL, comment TEXT NOT NULL);"
    "CREATE TABLE lock_users(object INTEGER NOT NULL REFERENCES locks(object) ON DELETE CASCADE,"
    " seq INTEGER NOT NULL, user TEXT NOT NULL);"
    "CREATE TABLE arrows(dbid INTEGER PRIMARY KEY, hlink_oid BLOB NOT NULL, name TEXT NOT NULL,"
    " type_name TEXT NOT NULL, from_vob BLOB NOT NULL, from_oid BLOB NOT NULL, to_obj INTEGER NOT NULL,"
    " from_text TEXT NOT NULL, to_text TEXT NOT NULL);"
    "CREATE INDEX arrows_to ON arrows(to_obj);"
    "CREATE TABLE trtype_users(trtype INTEGER NOT NULL REFERENCES trtypes(dbid) ON DELETE CASCADE,"
    " seq INTEGER NOT NULL, user TEXT NOT NULL);"
    "CREATE TABLE triggers(object INTEGER NOT NULL, trtype INTEGER NOT NULL REFERENCES types(dbid) ON DELETE CASCADE,"
    " PRIMARY KEY(object, trtype));";

// Stored as decimal text under the "schema" key. Vob::open accepts just "1" and this value, and
// migrate tests for the literal 2, so raising the number means extending both.
const int kSchemaVersion = 2;

// type_row reads these columns by position, so the order here and there must change together. The
// LEFT JOIN keeps types without a type_occurs row, such as those written by insert_type alone, and
// reads their occurrences as 0. The trailing space lets types_where append its clause.
const char* kTypeCols =
    "SELECT t.dbid, o.oid, t.mtype, t.name, t.comment, t.shared, coalesce(x.occurs, 0), coalesce(x.to_occurs, 0)"
    " FROM types t JOIN objects o ON o.dbid = t.dbid LEFT JOIN type_occurs x ON x.dbid = t.dbid ";

// Overwrites the value if the key exists, which migrate needs because the "schema" row is already
// there.
void set_info(db::Db& d, const char* key, const void* p, size_t n) {
    db::Stmt s(d, "INSERT OR REPLACE INTO vob_info(key, value) VALUES(?1, ?2)");
    s.bind(1, key).bind_blob(2, p, n).run();
}

// Falls back to "type" because mtype_name returns null for a number it does not know, and callers
// append the result to a std::string, where a null pointer is undefined behaviour.
const char* kind_name(int mtype) {
    const char* name = mtype_name(mtype);
    return name ? name : "type";
}

}  // namespace

// Adds the row in objects that gives a thing its dbid; the caller then inserts the specific row
// (types, elements, branches, versions) under the same number. last_id must be read before any
// other insert on this connection.
int64_t Vob::Impl::new_object(int mtype, const Oid& oid) {
    const int mode = mtype == VDSTORE_MT_DIR_ELEMENT || mtype == VDSTORE_MT_VOB ? 0775 : 0444;
    db::Stmt s(db, "INSERT INTO objects(oid, mtype, owner, grp, mode) VALUES(?1, ?2, ?3, ?4, ?5)");
    s.bind_oid(1, oid).bind(2, mtype).bind(3, current_user()).bind(4, current_group()).bind(5, mode).run();
    return db.last_id();
}

// Schema 1 to 2: the new tables and columns, owners from the VOB's
// creation, the merge hyperlink type.
void Vob::Impl::migrate(int from) {
    if (from == 2) return;
    if (from != 1) throw Error(TBS_ST_BAD_DATA, "The VOB \"" + tag.tag + "\" has an unknown schema version");
    db::Tx tx(db);
    {
        // The caller read the version before this transaction began, so it is read again inside
        // it. Running the upgrade twice would fail, since ALTER TABLE cannot add a column that
        // exists. Nothing has been written when this returns early.
        db::Stmt s(db, "SELECT value FROM vob_info WHERE key = 'schema'");
        if (!s.step() || s.blob(0) != "1") return;  // migrated meanwhile by another process
    }
    db.exec(kSchemaUpgrade2);
    // Every object gets the user of the oldest event recorded on the VOB object, or an empty owner
    // if there is none; grp keeps its empty default. SQL has no octal literals, so the modes of
    // new_object appear in decimal: 0775 is 7*64 + 7*8 + 5 = 509 and 0444 is 4*64 + 4*8 + 4 = 292.
    db.exec("UPDATE objects SET owner = coalesce((SELECT e.user FROM events e JOIN objects v ON v.dbid = e.object"
            " WHERE v.mtype = 1 ORDER BY e.id LIMIT 1), ''),"
            " mode = CASE WHEN mtype IN (1, 2) THEN 509 ELSE 292 END");
    // Must follow the upgrade script: find_type joins type_occurs and insert_type fills owner, grp
    // and mode, none of which schema 1 has. The lookup comes first because a type named "Merge"
    // may already exist and UNIQUE(mtype, name) would reject a second one.
    if (!find_type(VDSTORE_MT_HYPERLINK_TYPE, "Merge"))
        insert_type(VDSTORE_MT_HYPERLINK_TYPE, "Merge", "Predefined hyperlink type used to represent a merge.", false);
    const std::string ver = std::to_string(kSchemaVersion);
    // The new version number is committed together with the new tables, so an interrupted
    // migration still reads as "1" and is run again at the next open.
    set_info(db, "schema", ver.data(), ver.size());
    tx.commit();
}

// Changes the kind in place, so the object keeps its dbid, its OID and whatever refers to them.
void Vob::Impl::set_mtype(int64_t dbid, int mtype) {
    db::Stmt s(db, "UPDATE objects SET mtype = ?2 WHERE dbid = ?1");
    s.bind(1, dbid).bind(2, mtype).run();
}

// Clears only the attributes, events and objects row. The caller has to delete the row in the
// object's own table itself, as remove_type does for hyperlinks, labels and types.
void Vob::Impl::delete_object(int64_t dbid) {
    delete_attributes_of(dbid);
    for (const char* sql : {"DELETE FROM events WHERE object = ?1", "DELETE FROM objects WHERE dbid = ?1"}) {
        db::Stmt s(db, sql);
        s.bind(1, dbid).run();
    }
}

// Expects a statement built on kTypeCols and already stepped to a row. It leaves attypes empty;
// types_where fills that in.
TypeRec Vob::Impl::type_row(db::Stmt& s) {
    TypeRec t;
    t.dbid = s.i64(0);
    t.oid = s.oid(1);
    t.mtype = int(s.i64(2));
    t.name = s.text(3);
    t.comment = s.text(4);
    t.shared = s.i64(5) != 0;
    t.occurs = int(s.i64(6));
    t.to_occurs = int(s.i64(7));
    return t;
}

// The where text is pasted into the SQL, so it must be a fixed clause, with variable data passed
// as ?1 (a) and ?2 (b). Leave b null when the clause has no ?2.
std::vector<TypeRec> Vob::Impl::types_where(const std::string& where, int64_t a, const std::string* b) {
    std::vector<TypeRec> out;
    {
        db::Stmt s(db, (std::string(kTypeCols) + where).c_str());
        s.bind(1, a);
        if (b) s.bind(2, *b);
        while (s.step()) out.push_back(type_row(s));
    }
    // A second pass after the main query has ended adds the attribute type names of hyperlink
    // types, in seq order. The names come through the join on dbid, so a renamed attribute type
    // shows its current name.
    for (TypeRec& t : out) {
        if (t.mtype != VDSTORE_MT_HYPERLINK_TYPE) continue;
        db::Stmt s(db, "SELECT t.name FROM hltype_attypes h JOIN types t ON t.dbid = h.attype WHERE h.hltype = ?1 ORDER BY h.seq");
        s.bind(1, t.dbid);
        while (s.step()) t.attypes.push_back(s.text(0));
    }
    return out;
}

// UNIQUE(mtype, name) leaves at most one match. The same name may exist under several kinds, for
// example a label type and a branch type both called "rel1", so the kind is part of the key.
std::optional<TypeRec> Vob::Impl::find_type(int mtype, const std::string& name) {
    auto v = types_where("WHERE t.mtype = ?1 AND t.name = ?2", mtype, &name);
    if (v.empty()) return std::nullopt;
    return v.front();
}

std::optional<TypeRec> Vob::Impl::type_by_id(int64_t dbid) {
    auto v = types_where("WHERE t.dbid = ?1", dbid);
    if (v.empty()) return std::nullopt;
    return v.front();
}

// For callers that cannot go on without the type: absence becomes a NOT_FOUND error naming the
// kind, the type and the VOB.
TypeRec Vob::Impl::need_type(int mtype, const std::string& name) {
    auto t = find_type(mtype, name);
    if (!t) throw Error(TBS_ST_NOT_FOUND, std::string("Unable to find ") + kind_name(mtype) + " \"" + name + "\" in VOB \"" + tag.tag + "\"");
    return *t;
}

// Writes three rows (object, type, event) and opens no transaction itself, so callers hold one to
// keep them together. It does not look for an existing name; a duplicate fails on the UNIQUE
// constraint. No type_occurs row is written here; define_type adds it.
TypeRec Vob::Impl::insert_type(int mtype, const std::string& name, const std::string& comment, bool shared) {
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

// Assembles the record from trtypes and its four child tables. If the type has no trtypes row, the
// scalar fields simply keep the defaults of TriggerType.
TriggerType Vob::Impl::read_trigger(const TypeRec& t) {
    TriggerType tt;
    tt.type = t;
    {
        db::Stmt s(db, "SELECT pre, element_all, kind, reserved FROM trtypes WHERE dbid = ?1");
        s.bind(1, t.dbid);
        if (s.step()) {
            tt.pre = s.i64(0) != 0;
            tt.element_all = s.i64(1) != 0;
            tt.kind = int(s.i64(2));
            tt.reserved = int(s.i64(3));
        }
    }
    {
        // trtype_ops has no seq column, so rowid stands in for it and returns the operations in
        // the order make_trigger_type inserted them. op_numbers runs parallel to ops: entry i is
        // the number of name i.
        db::Stmt s(db, "SELECT op FROM trtype_ops WHERE trtype = ?1 ORDER BY rowid");
        s.bind(1, t.dbid);
        while (s.step()) {
            tt.ops.push_back(s.text(0));
            tt.op_numbers.push_back(op_number(tt.ops.back()));
        }
    }
    {
        db::Stmt s(db, "SELECT user FROM trtype_users WHERE trtype = ?1 ORDER BY seq");
        s.bind(1, t.dbid);
        while (s.step()) tt.users.push_back(s.text(0));
    }
    {
        db::Stmt s(db, "SELECT kind, text FROM trtype_actions WHERE trtype = ?1 ORDER BY seq");
        s.bind(1, t.dbid);
        while (s.step()) tt.actions.push_back(Action{int(s.i64(0)), s.text(1)});
    }
    {
        // The inner join takes the current name of the restricted type and would silently skip a
        // restriction whose type is gone. That is why remove_type refuses to delete an element or
        // branch type named here.
        db::Stmt s(db,
                   "SELECT r.kind, r.type, t.name FROM trtype_restrictions r JOIN types t ON t.dbid = r.type"
                   " WHERE r.trtype = ?1 ORDER BY r.seq");
        s.bind(1, t.dbid);
        while (s.step()) tt.restrictions.push_back(Restriction{int(s.i64(0)), s.i64(1), s.text(2)});
    }
    return tt;
}

Vob::Vob(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Vob::~Vob() = default;

// Returns the memo that belongs to the snapshot now being read, or null when db.snapshot() gives
// 0, in which case the caller has to work without one. The pointer leads to the member itself, so
// records reached through it last only until a later call resets the memo.
Vob::Impl::Memo* Vob::Impl::memo_now() {
    const uint64_t s = db.snapshot();
    if (!s) return nullptr;
    // Bounded: a long transaction starts its memo afresh now and then.
    constexpr size_t kMaxRecords = 65536;
    // A memo from another snapshot could hold outdated records, so it is replaced whole. On the
    // size limit, 65536 records are kept and 65537 cause a reset.
    if (memo.snapshot != s || memo.size() > kMaxRecords) {
        memo = Memo{};
        memo.snapshot = s;
    }
    return &memo;
}

// Pairs begin_reading with end_reading by scope. It keeps just a reference, so the Vob must
// outlive it; ReadHold below holds a shared_ptr and keeps the VOB alive itself.
Vob::Reading::Reading(Vob& vob) : vob_(vob) { vob_.impl_->db.begin_reading(); }
Vob::Reading::~Reading() { vob_.impl_->db.end_reading(); }
Vob::ReadHold::ReadHold(std::shared_ptr<Vob> vob) : vob_(std::move(vob)) { vob_->impl_->db.hold_reads(); }
// The body runs before the member vob_ is destroyed, so the database still exists when the hold is
// released, even if this was the last reference.
Vob::ReadHold::~ReadHold() { vob_->impl_->db.release_reads(); }

const std::string& Vob::tag() const { return impl_->tag.tag; }
const Uuid& Vob::family() const { return impl_->tag.family; }
const Uuid& Vob::replica() const { return impl_->tag.replica; }
const fs::path& Vob::storage() const { return impl_->tag.storage; }
Oid Vob::oid() const { return impl_->self; }
std::string Vob::name() const { return impl_->tag.tag; }
VobFlags Vob::flags() const { return impl_->flags; }
int64_t Vob::dbid() const { return impl_->self_dbid; }

// Returns 0 for a name it does not know. make_trigger_type checks against the same three names, so
// a new operation has to be added in both places.
int op_number(const std::string& op) {
    if (op == "checkout") return VDSTORE_OP_CHECKOUT;
    if (op == "checkin") return VDSTORE_OP_CHECKIN;
    if (op == "uncheckout") return VDSTORE_OP_UNCHECKOUT;
    return 0;
}

// Works in three stages: build and commit the database, register the tag, then open the result.
// The tag comes after the commit so that a registered VOB already has a complete database behind
// it. A failure in the first stage, or an Error in the second, removes the files again.
std::shared_ptr<Vob> Vob::create(const std::string& tag_in, const fs::path& storage_in, const std::string& comment,
                                 const std::string& region, VobFlags flags) {
    fault_point("verdane.vob.create");
    const std::string tag = normalize_tag(tag_in);
    if (Registry::vob_tag(tag)) throw Error(TBS_ST_EXISTS, "VOB tag \"" + tag + "\" already exists");
    // Without a given path, a tag normalized to "proj" is stored in vobs/proj.vbs under
    // verdane_dir(). A given path is made absolute because the registry keeps it, and a later
    // process may have another working directory.
    fs::path storage = storage_in.empty() ? verdane_dir() / "vobs" / (tag + ".vbs") : fs::absolute(storage_in);
    std::error_code ec;
    if (fs::exists(storage / "vob.db", ec)) throw Error(TBS_ST_EXISTS, "Storage directory already holds a VOB: " + storage.string());
    // Has to be noted before create_directories, since afterwards the directory exists either way.
    // Cleanup uses it to leave a directory alone that was there before.
    bool made_dir = !fs::exists(storage, ec);
    fs::create_directories(storage, ec);
    if (ec) throw Error(TBS_ST_IO, "Cannot create the VOB storage directory " + storage.string() + ": " + ec.message());
    // By the time this runs, the Impl of the first try block has been destroyed and the database
    // is closed. fs::remove deletes a directory only when it is empty, so one that holds other
    // files stays. Errors go into e2 and are dropped, so that they do not replace the exception
    // being handled.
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
        auto impl = std::make_unique<Impl>();
        impl->tag = t;
        impl->db.open(storage / "vob.db", true, "The VOB \"" + tag + "\"");
        db::Tx tx(impl->db);
        impl->db.exec(kVobSchema);
        impl->db.exec(kSchemaUpgrade2);
        // This OID is also saved under the "oid" key below. Vob::open reads it from there and uses
        // it to look up the dbid of the VOB object.
        impl->self = Oid::make();
        int64_t self = impl->new_object(VDSTORE_MT_VOB, impl->self);
        auto info = [&](const char* k, const void* p, size_t n) {
            db::Stmt s(impl->db, "INSERT INTO vob_info(key, value) VALUES(?1, ?2)");
            s.bind(1, k).bind_blob(2, p, n).run();
        };
        const std::string ver = std::to_string(kSchemaVersion);
        info("schema", ver.data(), ver.size());
        // UUIDs and the OID are stored as 16 raw bytes, not as text; Vob::open rejects a family or
        // oid of any other length.
        info("family", t.family.bytes.data(), 16);
        info("replica", t.replica.bytes.data(), 16);
        info("oid", impl->self.bytes.data(), 16);
        info("tag", tag.data(), tag.size());
        // Flags are stored as one character. Vob::open compares with "1", so a missing key reads
        // as false.
        const char one = '1', zero = '0';
        info("pvob", flags.pvob ? &one : &zero, 1);
        info("replicated", flags.replicated ? &one : &zero, 1);
        impl->event(self, "create versioned object base", comment);
        impl->insert_type(VDSTORE_MT_ELEMENT_TYPE, "file", "Predefined element type used to represent a file.", false);
        // The returned dbids of "directory" and "main" are needed for the root element below, so
        // these types must be inserted first.
        auto dirt = impl->insert_type(VDSTORE_MT_ELEMENT_TYPE, "directory",
                                      "Predefined element type used to represent a directory.", false);
        auto mainb = impl->insert_type(VDSTORE_MT_BRANCH_TYPE, "main", "Predefined branch type used to represent the main branch of elements.", false);
        impl->insert_type(VDSTORE_MT_HYPERLINK_TYPE, "Merge", "Predefined hyperlink type used to represent a merge.", false);
        // The root directory element with its branch and version 0.
        int64_t root = impl->new_object(VDSTORE_MT_DIR_ELEMENT);
        {
            // The root is the element with the empty path; since path is UNIQUE, a VOB can have
            // only one.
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
        open_registry(d);
        db::Tx tx(d);
        add_region(d, t.region);
        add_host(d, current_host());
        db::Stmt s(d, "INSERT INTO vob_tags(tag, region, family, replica, storage, comment, host) VALUES(?1,?2,?3,?4,?5,?6,?7)");
        s.bind(1, t.tag).bind(2, t.region).bind_oid(3, t.family).bind_oid(4, t.replica).bind(5, t.storage.string());
        s.bind(6, comment).bind(7, current_host()).run();
        tx.commit();
    } catch (const Error& e) {
        cleanup();
        // The registry's EXISTS error is reworded to name the tag, matching the early check at the
        // top. Other errors pass on unchanged once the files are removed.
        if (e.code() == TBS_ST_EXISTS) throw Error(TBS_ST_EXISTS, "VOB tag \"" + tag + "\" already exists");
        throw;
    }
    // Gives the VOB a directory under the root of each registered view. ec is not examined, so a
    // view root where this fails does not make the creation fail.
    for (const ViewTag& v : Registry::view_tags()) fs::create_directories(v.root / tag, ec);
    // The Impl used above never received its flags or self_dbid; opening the VOB from disk fills
    // them and runs the identity checks.
    return open(t);
}

std::shared_ptr<Vob> Vob::open(const VobTag& t) {
    fault_point("verdane.vob.open");
    auto impl = std::make_unique<Impl>();
    impl->tag = t;
    const fs::path file = t.storage / "vob.db";
    std::error_code ec;
    // Tested first so that a missing database is reported as NOT_FOUND along with its storage
    // directory.
    if (!fs::exists(file, ec))
        throw Error(TBS_ST_NOT_FOUND, "The VOB \"" + t.tag + "\" has no database in its storage directory " + t.storage.string());
    impl->db.open(file, false, "The VOB \"" + t.tag + "\"");
    db::Stmt s(impl->db, "SELECT key, value FROM vob_info");
    std::map<std::string, std::string> info;
    // An error while reading the rows is reported as BAD_DATA, whatever its own code was.
    try {
        while (s.step()) info[s.text(0)] = s.blob(1);
    } catch (const Error& e) {
        throw Error(TBS_ST_BAD_DATA, std::string(e.what()));
    }
    const std::string schema = info["schema"];
    // operator[] yields an empty string for a missing key, so an absent "family" has size 0 and
    // fails here. The length checks also guarantee the 16 bytes that the memcmp and memcpy below
    // read.
    if ((schema != "1" && schema != std::to_string(kSchemaVersion)) || info["family"].size() != 16 || info["oid"].size() != 16)
        throw Error(TBS_ST_BAD_DATA, "The VOB \"" + t.tag + "\" is damaged: its identity is unreadable (" + file.string() + ")");
    // Must stay ahead of migrate: otherwise a database belonging to another VOB would be upgraded
    // before the mismatch was noticed.
    if (std::memcmp(info["family"].data(), t.family.bytes.data(), 16) != 0)
        throw Error(TBS_ST_BAD_DATA, "The VOB \"" + t.tag + "\" does not match its tag: another VOB is stored in " + t.storage.string());
    std::memcpy(impl->self.bytes.data(), info["oid"].data(), 16);
    impl->migrate(schema == "1" ? 1 : kSchemaVersion);
    impl->flags.pvob = info["pvob"] == "1";
    impl->flags.replicated = info["replicated"] == "1";
    {
        db::Stmt q(impl->db, "SELECT dbid FROM objects WHERE oid = ?1");
        q.bind_oid(1, impl->self);
        if (q.step()) impl->self_dbid = q.i64(0);
    }
    return std::shared_ptr<Vob>(new Vob(std::move(impl)));
}

std::shared_ptr<Vob> Vob::open_tag(const std::string& tag) {
    auto t = Registry::vob_tag(tag);
    if (!t) throw Error(TBS_ST_NOT_FOUND, "Unable to locate VOB \"" + tag + "\"");
    return open(*t);
}

std::shared_ptr<Vob> Vob::open_family(const Uuid& family) {
    auto t = Registry::vob_by_family(family);
    if (!t) throw Error(TBS_ST_NOT_FOUND, "No VOB has the family UUID " + family.text());
    return open(*t);
}

std::optional<TypeRec> Vob::find_type(int mtype, const std::string& name) { return impl_->find_type(mtype, name); }

std::optional<TypeRec> Vob::type(int64_t dbid) { return impl_->type_by_id(dbid); }

std::vector<TypeRec> Vob::types(int mtype) { return impl_->types_where("WHERE t.mtype = ?1 ORDER BY t.name", mtype); }

// Leaves the occurrences at the defaults of TypeRec and attypes empty. With replace, this resets
// those properties on an existing type, because define_type overwrites them all.
TypeRec Vob::make_type(int mtype, const std::string& name, const std::string& comment, bool shared, bool replace) {
    TypeRec def;
    def.mtype = mtype;
    def.name = name;
    def.comment = comment;
    def.shared = shared;
    return make_type(def, replace);
}

// Needs a transaction held by the caller, as in make_type. Replacing keeps the dbid and OID, so
// labels, branches or hyperlinks of the type stay attached, while comment, shared flag,
// occurrences and attribute types are all taken from def; nothing is merged with the old values.
TypeRec Vob::Impl::define_type(const TypeRec& def, bool replace) {
    const int mtype = def.mtype;
    const std::string& name = def.name;
    if (name.empty()) throw Error(TBS_ST_INVALID, "A type needs a name");
    // Negative occurrences are refused for every kind; the upper bound kLabelPerVersion applies to
    // label types only.
    if (def.occurs < 0 || def.to_occurs < 0 || (mtype == VDSTORE_MT_LABEL_TYPE && def.occurs > kLabelPerVersion))
        throw Error(TBS_ST_INVALID, "Invalid occurrence for " + std::string(kind_name(mtype)) + " \"" + name + "\"");
    std::vector<int64_t> attypes;
    // Names are resolved before the first write, so an unknown attribute type ends the call with
    // nothing changed.
    for (const std::string& a : def.attypes) attypes.push_back(need_type(VDSTORE_MT_ATTRIBUTE_TYPE, a).dbid);
    check_unlocked({});
    TypeRec t;
    if (auto old = find_type(mtype, name)) {
        if (!replace) throw Error(TBS_ST_EXISTS, std::string("Name \"") + name + "\" already exists as " + kind_name(mtype) + " in VOB \"" + tag.tag + "\"");
        check_unlocked({old->dbid});
        db::Stmt s(db, "UPDATE types SET comment = ?2, shared = ?3 WHERE dbid = ?1");
        s.bind(1, old->dbid).bind(2, def.comment).bind(3, def.shared ? 1 : 0).run();
        event(old->dbid, std::string("modify ") + kind_name(mtype), def.comment);
        t = *old;
    } else {
        t = insert_type(mtype, name, def.comment, def.shared);
    }
    {
        // INSERT OR REPLACE serves both paths: a new type has no row yet, a replaced one may have
        // one.
        db::Stmt s(db, "INSERT OR REPLACE INTO type_occurs(dbid, occurs, to_occurs) VALUES(?1, ?2, ?3)");
        s.bind(1, t.dbid).bind(2, def.occurs).bind(3, def.to_occurs).run();
        // The old list goes first, so a shorter new list leaves no entries behind and seq can
        // start at 0 again.
        db::Stmt d(db, "DELETE FROM hltype_attypes WHERE hltype = ?1");
        d.bind(1, t.dbid).run();
    }
    for (size_t i = 0; i < attypes.size(); ++i) {
        db::Stmt s(db, "INSERT INTO hltype_attypes(hltype, seq, attype) VALUES(?1, ?2, ?3)");
        s.bind(1, t.dbid).bind(2, int64_t(i)).bind(3, attypes[i]).run();
    }
    // Read back because t still carries the old comment and occurrences of a replaced type and,
    // for a new one, lacks the values just written.
    return *type_by_id(t.dbid);
}

TypeRec Vob::make_type(const TypeRec& def, bool replace) {
    fault_point("verdane.vob.mktype");
    db::Tx tx(impl_->db);
    TypeRec t = impl_->define_type(def, replace);
    tx.commit();
    return t;
}

// Types whose uses can be dropped (hyperlink, label, attribute) need rmall once they are in use.
// Element and branch types in use are refused even with rmall. Any other kind, such as a trigger
// type, goes straight to the final delete.
void Vob::remove_type(int mtype, const std::string& name, bool rmall) {
    fault_point("verdane.vob.rmtype");
    db::Tx tx(impl_->db);
    TypeRec t = impl_->need_type(mtype, name);
    impl_->check_unlocked({t.dbid});
    // Binds the dbid of the type to ?1 of the given query. count(*) yields a row even when nothing
    // matches, so the result of step needs no test.
    auto count = [&](const char* sql) {
        db::Stmt s(impl_->db, sql);
        s.bind(1, t.dbid);
        s.step();
        return s.i64(0);
    };
    if (mtype == VDSTORE_MT_HYPERLINK_TYPE) {
        if (count("SELECT count(*) FROM hyperlinks WHERE hltype = ?1") > 0) {
            if (!rmall) throw Error(TBS_ST_NOT_EMPTY, "Hyperlink type \"" + name + "\" still has hyperlinks (use -rmall to remove them)");
            // The ids are collected first so that rows are not deleted from the table while the
            // query is still walking through it. Each hyperlink is an object too, so delete_object
            // follows for its events, attributes and objects row.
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
    } else if (mtype == VDSTORE_MT_ATTRIBUTE_TYPE) {
        if (count("SELECT count(*) FROM attributes WHERE attype = ?1") > 0) {
            if (!rmall) throw Error(TBS_ST_NOT_EMPTY, "Attribute type \"" + name + "\" still has attributes (use -rmall to remove them)");
            // Attributes are keyed by object and type and have no dbid of their own, so one DELETE
            // is enough and delete_object is not needed.
            db::Stmt d(impl_->db, "DELETE FROM attributes WHERE attype = ?1");
            d.bind(1, t.dbid).run();
        }
        // Only the hltype column of this table has a cascading foreign key; entries that name the
        // type as attype have to be removed by hand.
        db::Stmt d(impl_->db, "DELETE FROM hltype_attypes WHERE attype = ?1");
        d.bind(1, t.dbid).run();
    } else if (mtype == VDSTORE_MT_ELEMENT_TYPE || mtype == VDSTORE_MT_BRANCH_TYPE) {
        const bool used = mtype == VDSTORE_MT_ELEMENT_TYPE ? count("SELECT count(*) FROM elements WHERE eltype = ?1") > 0
                                                           : count("SELECT count(*) FROM branches WHERE brtype = ?1") > 0;
        // The three names are refused for both kinds even when nothing uses them, so an unused
        // branch type called "file" cannot be removed either.
        if (used || name == "main" || name == "file" || name == "directory")
            throw Error(TBS_ST_NOT_EMPTY, std::string("The ") + kind_name(mtype) + " \"" + name + "\" is in use and cannot be removed");
        if (count("SELECT count(*) FROM trtype_restrictions WHERE type = ?1") > 0)
            throw Error(TBS_ST_NOT_EMPTY, std::string("The ") + kind_name(mtype) + " \"" + name + "\" is named by a trigger type restriction");
    }
    // The dependent rows in type_occurs, attypes, trtypes and triggers go by ON DELETE CASCADE,
    // which SQLite applies only while foreign keys are switched on for the connection.
    db::Stmt d(impl_->db, "DELETE FROM types WHERE dbid = ?1");
    d.bind(1, t.dbid).run();
    impl_->delete_object(t.dbid);
    tx.commit();
}

TriggerType Vob::make_trigger_type(const TriggerTypeDef& def, bool replace) {
    fault_point("verdane.vob.mktype");
    if (def.name.empty()) throw Error(TBS_ST_INVALID, "A trigger type needs a name");
    if (def.ops.empty()) throw Error(TBS_ST_INVALID, "A trigger type needs an operation");
    for (const std::string& op : def.ops)
        if (op != "checkout" && op != "checkin" && op != "uncheckout")
            throw Error(TBS_ST_INVALID, "Unknown operation \"" + op + "\"");
    db::Tx tx(impl_->db);
    impl_->check_unlocked({});
    std::vector<Restriction> rs;
    // Restrictions are resolved before any write, so an unknown name changes nothing. Branch types
    // come first, then element types, and seq below numbers them in that order.
    for (const std::string& n : def.brtypes) {
        TypeRec t = impl_->need_type(VDSTORE_MT_BRANCH_TYPE, n);
        rs.push_back(Restriction{VDSTORE_RESTRICT_BRTYPE, t.dbid, t.name});
    }
    for (const std::string& n : def.eltypes) {
        TypeRec t = impl_->need_type(VDSTORE_MT_ELEMENT_TYPE, n);
        rs.push_back(Restriction{VDSTORE_RESTRICT_ELTYPE, t.dbid, t.name});
    }
    TypeRec t;
    if (auto old = impl_->find_type(VDSTORE_MT_TRIGGER_TYPE, def.name)) {
        if (!replace) throw Error(TBS_ST_EXISTS, "Name \"" + def.name + "\" already exists as trigger type in VOB \"" + tag() + "\"");
        impl_->check_unlocked({old->dbid});
        t = *old;
        db::Stmt u(impl_->db, "UPDATE types SET comment = ?2 WHERE dbid = ?1");
        u.bind(1, t.dbid).bind(2, def.comment).run();
        // Deleting the trtypes row cascades to its users, operations, actions and restrictions,
        // which are then written anew. The types row stays, and attached triggers refer to that
        // one, so they survive the replacement.
        db::Stmt d(impl_->db, "DELETE FROM trtypes WHERE dbid = ?1");
        d.bind(1, t.dbid).run();
        impl_->event(t.dbid, "modify trigger type", def.comment);
        t.comment = def.comment;
    } else {
        t = impl_->insert_type(VDSTORE_MT_TRIGGER_TYPE, def.name, def.comment, false);
    }
    {
        db::Stmt s(impl_->db, "INSERT INTO trtypes(dbid, pre, element_all, kind) VALUES(?1, ?2, ?3, ?4)");
        s.bind(1, t.dbid).bind(2, def.pre ? 1 : 0).bind(3, def.element_all ? 1 : 0);
        // kind is derived from element_all, so the two columns agree in rows written here;
        // reserved keeps its default 0.
        s.bind(4, def.element_all ? kTriggerElementAll : kTriggerElement).run();
    }
    for (size_t i = 0; i < def.users.size(); ++i) {
        db::Stmt s(impl_->db, "INSERT INTO trtype_users(trtype, seq, user) VALUES(?1, ?2, ?3)");
        s.bind(1, t.dbid).bind(2, int64_t(i)).bind(3, def.users[i]).run();
    }
    for (const std::string& op : def.ops) {
        db::Stmt s(impl_->db, "INSERT INTO trtype_ops(trtype, op) VALUES(?1, ?2)");
        s.bind(1, t.dbid).bind(2, op).run();
    }
    int seq = 0;
    for (const Action& a : def.actions) {
        db::Stmt s(impl_->db, "INSERT INTO trtype_actions(trtype, seq, kind, text) VALUES(?1, ?2, ?3, ?4)");
        s.bind(1, t.dbid).bind(2, seq++).bind(3, a.kind).bind(4, a.text).run();
    }
    seq = 0;
    for (const Restriction& r : rs) {
        db::Stmt s(impl_->db, "INSERT INTO trtype_restrictions(trtype, seq, kind, type) VALUES(?1, ?2, ?3, ?4)");
        s.bind(1, t.dbid).bind(2, seq++).bind(3, r.kind).bind(4, r.type).run();
    }
    // Read back from the tables inside the transaction, so the caller gets the record as
    // trigger_type would return it, with op_numbers filled in.
    TriggerType out = impl_->read_trigger(t);
    tx.commit();
    return out;
}

std::optional<TriggerType> Vob::trigger_type(const std::string& name) {
    auto t = impl_->find_type(VDSTORE_MT_TRIGGER_TYPE, name);
    if (!t) return std::nullopt;
    return impl_->read_trigger(*t);
}

std::vector<TriggerType> Vob::trigger_types() {
    // Sorted by dbid, not by name as in types().
    std::vector<TypeRec> ts = impl_->types_where("WHERE t.mtype = ?1 ORDER BY t.dbid", VDSTORE_MT_TRIGGER_TYPE);
    std::vector<TriggerType> out;
    for (const TypeRec& t : ts) out.push_back(impl_->read_trigger(t));
    return out;
}

// The pair holds the dbid and the mtype. oid is UNIQUE in objects, so at most one row can match.
std::optional<std::pair<int64_t, int>> Vob::object_by_oid(const Oid& oid) {
    db::Stmt s(impl_->db, "SELECT dbid, mtype FROM objects WHERE oid = ?1");
    s.bind_oid(1, oid);
    if (!s.step()) return std::nullopt;
    return std::make_pair(s.i64(0), int(s.i64(1)));
}

}  // namespace vdstore

namespace vdstore {

// Only types.name changes. Labels, branches, restrictions and attribute type lists refer to the
// dbid, so they follow the new name without being touched.
void Vob::rename_type(int64_t dbid, const std::string& name, const std::string& comment) {
    fault_point("verdane.vob.rename_type");
    if (name.empty()) throw Error(TBS_ST_INVALID, "A type needs a name");
    db::Tx tx(impl_->db);
    auto t = impl_->type_by_id(dbid);
    if (!t) throw Error(TBS_ST_NOT_FOUND, "No such type");
    impl_->check_unlocked({dbid});
    // The search also finds the type itself, so renaming it to its present name ends in EXISTS.
    // SQLite compares this column case-sensitively, so "Rel" to "rel" is accepted.
    if (impl_->find_type(t->mtype, name))
        throw Error(TBS_ST_EXISTS, std::string("The ") + kind_name(t->mtype) + " \"" + name + "\" exists already");
    db::Stmt s(impl_->db, "UPDATE types SET name = ?2 WHERE dbid = ?1");
    s.bind(1, dbid).bind(2, name).run();
    impl_->event(dbid, std::string("modify ") + kind_name(t->mtype), comment);
    tx.commit();
}

// True for an object of any kind; callers that need a certain mtype must check it separately.
bool object_exists(db::Db& d, int64_t id) {
    db::Stmt s(d, "SELECT 1 FROM objects WHERE dbid = ?1");
    s.bind(1, id);
    return s.step();
}

// Returns null for an unknown number, which callers must handle as kind_name does. The words also
// become part of stored event kinds such as "create label type", so changing one makes new events
// differ from those already recorded.
const char* mtype_name(int mtype) {
    switch (mtype) {
    case VDSTORE_MT_VOB: return "versioned object base";
    case VDSTORE_MT_DIR_ELEMENT: return "directory element";
    case VDSTORE_MT_VERSION: return "version";
    case VDSTORE_MT_HYPERLINK: return "hyperlink";
    case VDSTORE_MT_FILE_ELEMENT: return "file element";
    case VDSTORE_MT_DIR_VERSION: return "directory version";
    case VDSTORE_MT_LABEL: return "label";
    case VDSTORE_MT_CHECKEDOUT: return "checked-out version";
    case VDSTORE_MT_EVENT: return "event";
    case VDSTORE_MT_BRANCH: return "branch";
    case VDSTORE_MT_REPLICA: return "replica";
    case VDSTORE_MT_ELEMENT_TYPE: return "element type";
    case VDSTORE_MT_BRANCH_TYPE: return "branch type";
    case VDSTORE_MT_ATTRIBUTE_TYPE: return "attribute type";
    case VDSTORE_MT_HYPERLINK_TYPE: return "hyperlink type";
    case VDSTORE_MT_TRIGGER_TYPE: return "trigger type";
    case VDSTORE_MT_LABEL_TYPE: return "label type";
    default: return nullptr;
    }
}

}  // namespace vdstore
