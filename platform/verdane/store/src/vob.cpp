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

const int kSchemaVersion = 1;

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

int64_t Vob::Impl::new_object(int mtype, const Oid& oid) {
    db::Stmt s(db, "INSERT INTO objects(oid, mtype) VALUES(?1, ?2)");
    s.bind_oid(1, oid).bind(2, mtype).run();
    return db.last_id();
}

void Vob::Impl::set_mtype(int64_t dbid, int mtype) {
    db::Stmt s(db, "UPDATE objects SET mtype = ?2 WHERE dbid = ?1");
    s.bind(1, dbid).bind(2, mtype).run();
}

void Vob::Impl::delete_object(int64_t dbid) {
    for (const char* sql : {"DELETE FROM events WHERE object = ?1", "DELETE FROM objects WHERE dbid = ?1"}) {
        db::Stmt s(db, sql);
        s.bind(1, dbid).run();
    }
}

TypeRec Vob::Impl::type_row(db::Stmt& s) {
    TypeRec t;
    t.dbid = s.i64(0);
    t.oid = s.oid(1);
    t.mtype = int(s.i64(2));
    t.name = s.text(3);
    t.comment = s.text(4);
    t.shared = s.i64(5) != 0;
    return t;
}

std::optional<TypeRec> Vob::Impl::find_type(int mtype, const std::string& name) {
    db::Stmt s(db,
               "SELECT t.dbid, o.oid, t.mtype, t.name, t.comment, t.shared FROM types t JOIN objects o"
               " ON o.dbid = t.dbid WHERE t.mtype = ?1 AND t.name = ?2");
    s.bind(1, mtype).bind(2, name);
    if (!s.step()) return std::nullopt;
    return type_row(s);
}

std::optional<TypeRec> Vob::Impl::type_by_id(int64_t dbid) {
    db::Stmt s(db,
               "SELECT t.dbid, o.oid, t.mtype, t.name, t.comment, t.shared FROM types t JOIN objects o"
               " ON o.dbid = t.dbid WHERE t.dbid = ?1");
    s.bind(1, dbid);
    if (!s.step()) return std::nullopt;
    return type_row(s);
}

TypeRec Vob::Impl::need_type(int mtype, const std::string& name) {
    auto t = find_type(mtype, name);
    if (!t) throw Error(TBS_ST_NOT_FOUND, std::string("Unable to find ") + kind_name(mtype) + " \"" + name + "\" in VOB \"" + tag.tag + "\"");
    return *t;
}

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

TriggerType Vob::Impl::read_trigger(const TypeRec& t) {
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

const std::string& Vob::tag() const { return impl_->tag.tag; }
const Uuid& Vob::family() const { return impl_->tag.family; }
const Uuid& Vob::replica() const { return impl_->tag.replica; }
const fs::path& Vob::storage() const { return impl_->tag.storage; }
Oid Vob::oid() const { return impl_->self; }
std::string Vob::name() const { return impl_->tag.tag; }

std::shared_ptr<Vob> Vob::create(const std::string& tag_in, const fs::path& storage_in, const std::string& comment,
                                 const std::string& region) {
    fault_point("verdane.vob.create");
    const std::string tag = normalize_tag(tag_in);
    if (Registry::vob_tag(tag)) throw Error(TBS_ST_EXISTS, "VOB tag \"" + tag + "\" already exists");
    fs::path storage = storage_in.empty() ? verdane_dir() / "vobs" / (tag + ".vbs") : fs::absolute(storage_in);
    std::error_code ec;
    if (fs::exists(storage / "vob.db", ec)) throw Error(TBS_ST_EXISTS, "Storage directory already holds a VOB: " + storage.string());
    bool made_dir = !fs::exists(storage, ec);
    fs::create_directories(storage, ec);
    if (ec) throw Error(TBS_ST_IO, "Cannot create the VOB storage directory " + storage.string() + ": " + ec.message());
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
        impl->self = Oid::make();
        int64_t self = impl->new_object(VDSTORE_MT_VOB, impl->self);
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
        impl->insert_type(VDSTORE_MT_ELEMENT_TYPE, "file", "Predefined element type used to represent a file.", false);
        auto dirt = impl->insert_type(VDSTORE_MT_ELEMENT_TYPE, "directory",
                                      "Predefined element type used to represent a directory.", false);
        auto mainb = impl->insert_type(VDSTORE_MT_BRANCH_TYPE, "main", "Predefined branch type used to represent the main branch of elements.", false);
        // The root directory element with its branch and version 0.
        int64_t root = impl->new_object(VDSTORE_MT_DIR_ELEMENT);
        {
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
        db::Stmt s(d, "INSERT INTO vob_tags(tag, region, family, replica, storage, comment) VALUES(?1,?2,?3,?4,?5,?6)");
        s.bind(1, t.tag).bind(2, t.region).bind_oid(3, t.family).bind_oid(4, t.replica).bind(5, t.storage.string());
        s.bind(6, comment).run();
        tx.commit();
    } catch (const Error& e) {
        cleanup();
        if (e.code() == TBS_ST_EXISTS) throw Error(TBS_ST_EXISTS, "VOB tag \"" + tag + "\" already exists");
        throw;
    }
    for (const ViewTag& v : Registry::view_tags()) fs::create_directories(v.root / tag, ec);
    return open(t);
}

std::shared_ptr<Vob> Vob::open(const VobTag& t) {
    fault_point("verdane.vob.open");
    auto impl = std::make_unique<Impl>();
    impl->tag = t;
    const fs::path file = t.storage / "vob.db";
    std::error_code ec;
    if (!fs::exists(file, ec))
        throw Error(TBS_ST_NOT_FOUND, "The VOB \"" + t.tag + "\" has no database in its storage directory " + t.storage.string());
    impl->db.open(file, false, "The VOB \"" + t.tag + "\"");
    db::Stmt s(impl->db, "SELECT key, value FROM vob_info");
    std::map<std::string, std::string> info;
    try {
        while (s.step()) info[s.text(0)] = s.blob(1);
    } catch (const Error& e) {
        throw Error(TBS_ST_BAD_DATA, std::string(e.what()));
    }
    if (info["schema"] != std::to_string(kSchemaVersion) || info["family"].size() != 16 || info["oid"].size() != 16)
        throw Error(TBS_ST_BAD_DATA, "The VOB \"" + t.tag + "\" is damaged: its identity is unreadable (" + file.string() + ")");
    if (std::memcmp(info["family"].data(), t.family.bytes.data(), 16) != 0)
        throw Error(TBS_ST_BAD_DATA, "The VOB \"" + t.tag + "\" does not match its tag: another VOB is stored in " + t.storage.string());
    std::memcpy(impl->self.bytes.data(), info["oid"].data(), 16);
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

std::vector<TypeRec> Vob::types(int mtype) {
    db::Stmt s(impl_->db,
               "SELECT t.dbid, o.oid, t.mtype, t.name, t.comment, t.shared FROM types t JOIN objects o ON o.dbid = t.dbid"
               " WHERE t.mtype = ?1 ORDER BY t.name");
    s.bind(1, mtype);
    std::vector<TypeRec> out;
    while (s.step()) out.push_back(impl_->type_row(s));
    return out;
}

TypeRec Vob::make_type(int mtype, const std::string& name, const std::string& comment, bool shared, bool replace) {
    fault_point("verdane.vob.mktype");
    if (name.empty()) throw Error(TBS_ST_INVALID, "A type needs a name");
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

void Vob::remove_type(int mtype, const std::string& name, bool rmall) {
    fault_point("verdane.vob.rmtype");
    db::Tx tx(impl_->db);
    TypeRec t = impl_->need_type(mtype, name);
    auto count = [&](const char* sql) {
        db::Stmt s(impl_->db, sql);
        s.bind(1, t.dbid);
        s.step();
        return s.i64(0);
    };
    if (mtype == VDSTORE_MT_HYPERLINK_TYPE) {
        if (count("SELECT count(*) FROM hyperlinks WHERE hltype = ?1") > 0) {
            if (!rmall) throw Error(TBS_ST_NOT_EMPTY, "Hyperlink type \"" + name + "\" still has hyperlinks (use -rmall to remove them)");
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
    } else if (mtype == VDSTORE_MT_ELEMENT_TYPE || mtype == VDSTORE_MT_BRANCH_TYPE) {
        const bool used = mtype == VDSTORE_MT_ELEMENT_TYPE ? count("SELECT count(*) FROM elements WHERE eltype = ?1") > 0
                                                           : count("SELECT count(*) FROM branches WHERE brtype = ?1") > 0;
        if (used || name == "main" || name == "file" || name == "directory")
            throw Error(TBS_ST_NOT_EMPTY, std::string("The ") + kind_name(mtype) + " \"" + name + "\" is in use and cannot be removed");
        if (count("SELECT count(*) FROM trtype_restrictions WHERE type = ?1") > 0)
            throw Error(TBS_ST_NOT_EMPTY, std::string("The ") + kind_name(mtype) + " \"" + name + "\" is named by a trigger type restriction");
    }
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
    std::vector<Restriction> rs;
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
        t = *old;
        db::Stmt u(impl_->db, "UPDATE types SET comment = ?2 WHERE dbid = ?1");
        u.bind(1, t.dbid).bind(2, def.comment).run();
        db::Stmt d(impl_->db, "DELETE FROM trtypes WHERE dbid = ?1");
        d.bind(1, t.dbid).run();
        impl_->event(t.dbid, "modify trigger type", def.comment);
        t.comment = def.comment;
    } else {
        t = impl_->insert_type(VDSTORE_MT_TRIGGER_TYPE, def.name, def.comment, false);
    }
    {
        db::Stmt s(impl_->db, "INSERT INTO trtypes(dbid, pre, element_all) VALUES(?1, ?2, 1)");
        s.bind(1, t.dbid).bind(2, def.pre ? 1 : 0).run();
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
    std::vector<TypeRec> ts;
    {
        db::Stmt s(impl_->db,
                   "SELECT t.dbid, o.oid, t.mtype, t.name, t.comment, t.shared FROM types t JOIN objects o ON o.dbid = t.dbid"
                   " WHERE t.mtype = ?1 ORDER BY t.dbid");
        s.bind(1, VDSTORE_MT_TRIGGER_TYPE);
        while (s.step()) ts.push_back(impl_->type_row(s));
    }
    std::vector<TriggerType> out;
    for (const TypeRec& t : ts) out.push_back(impl_->read_trigger(t));
    return out;
}

std::optional<std::pair<int64_t, int>> Vob::object_by_oid(const Oid& oid) {
    db::Stmt s(impl_->db, "SELECT dbid, mtype FROM objects WHERE oid = ?1");
    s.bind_oid(1, oid);
    if (!s.step()) return std::nullopt;
    return std::make_pair(s.i64(0), int(s.i64(1)));
}

}  // namespace vdstore
