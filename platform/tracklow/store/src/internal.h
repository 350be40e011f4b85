// Shared state of the store's sources.
#pragma once

#include "db.h"
#include "tlstore/store.h"

#include <map>
#include <optional>

namespace tlstore {

std::filesystem::path tracklow_dir();
// Whether the process that took a lock still runs.
bool lock_holder_alive(long pid, const std::string& start);
// Counts the call and throws the planned fault, if any.
void fault_point(const char* name);

struct TypeInfo {
    int64_t id = 0;
    std::string name;
    std::string display_field;
    std::string refusal;
};

struct FieldInfo {
    int64_t id = 0;
    std::string name;
    FieldKind kind = FieldKind::ShortText;
    int64_t ref_type_id = 0;
    std::string ref_type;
    bool required = false;
    bool ref_named_by_dbid = false;  // the referenced records' display name is the dbid
};

// The committed entries of one list field, as this connection last read
// them. Valid while the database's list stamp (bumped by every commit that
// takes entries out of a list or renames a record) is the one read with it;
// entries added since have higher ids (ids only grow, and writers commit one
// after the other) and are read on top.
struct ListCache {
    int64_t record_id = 0;
    int64_t field_id = 0;
    bool read = false;  // the entries and the stamp were read
    int64_t stamp = 0;
    int64_t last_entry = 0;  // highest list_entries.id read
    bool names_are_ids = false;  // the listed records are named by their dbid
    uint64_t used = 0;       // for dropping the least recently read
    std::vector<int64_t> targets;
    // Shared with the lists handed out; copied before it changes while they
    // hold it.
    std::shared_ptr<std::vector<std::string>> names = std::make_shared<std::vector<std::string>>();
};

// The record types and their fields as this connection last read them,
// with the database's data version of that read: another connection's
// commit changes the version, and this connection's own changes to the
// catalogue drop it.
struct Catalogue {
    bool valid = false;
    int64_t version = 0;
    std::vector<TypeInfo> types;
    std::unordered_map<int64_t, std::vector<FieldInfo>> fields;  // by type id, in field id order
};

struct Database::Impl {
    std::string name;
    std::filesystem::path file;
    db::Db db;
    std::vector<ListCache> lists;
    uint64_t list_reads = 0;
    std::chrono::milliseconds lock_wait = kLockWait;

    // The committed entries of a list field of a record. Not called while
    // the connection holds list changes it has not committed.
    const ListCache& committed_list(int64_t record_id, const FieldInfo& f);
    // Marks, inside the committing transaction, that entries left a list or a
    // record was renamed, so that no process answers its old view of a list.
    void bump_list_stamp();

    Catalogue catalogue;
    int read_scopes = 0;            // ReadScope objects alive
    bool scope_transaction = false;  // the outermost one opened a read transaction
    bool scope_checked = false;      // the catalogue was checked in that transaction
    // The catalogue, read again when another connection committed since.
    const Catalogue& current_catalogue();
    // While it lives, this connection changes the catalogue: what was read
    // before or during it is read again afterwards.
    class CatalogueChange {
    public:
        explicit CatalogueChange(Impl& d) : d_(d) { d_.catalogue.valid = false; }
        ~CatalogueChange() { d_.catalogue.valid = false; }
        CatalogueChange(const CatalogueChange&) = delete;
        CatalogueChange& operator=(const CatalogueChange&) = delete;

    private:
        Impl& d_;
    };

    std::optional<TypeInfo> find_type(const std::string& name);
    TypeInfo type(const std::string& name);  // kNotFound
    std::optional<FieldInfo> find_field(int64_t type_id, const std::string& name);
    std::vector<FieldInfo> fields(int64_t type_id);
    int64_t users_type();
    // Committed record of a type by display name; 0 when none.
    int64_t find_record(int64_t type_id, const std::string& display_name);
    std::string display_name_of(int64_t dbid);
    std::string what() const { return "The tracking database '" + name + "'"; }
};

struct Session::Impl {
    std::shared_ptr<Database> db;
    std::string user;
    int64_t user_dbid = 0;
    bool open = true;
    void check_open() const;
};

// A value as stored: null, text or integer (integers, references).
struct Stored {
    bool null = true;
    bool is_int = false;
    int64_t i = 0;
    std::string s;
};

struct Entity::Impl {
    std::shared_ptr<Session> session;
    int64_t dbid = 0;
    TypeInfo type;
    bool editing = false;
    bool is_new = false;
    std::string token;
    std::map<int64_t, Stored> scalars;  // pending field values by field id
    struct Delta {
        bool add;
        int64_t field_id;
        int64_t target;
    };
    std::vector<Delta> deltas;

    Database::Impl& db() { return session->database()->impl(); }
};

// While it lives, the statements on the connection see one state of the
// database (and take the file's read lock once).
class ReadSnapshot {
public:
    explicit ReadSnapshot(db::Db& d) : d_(d) { db::Stmt(d_, "SAVEPOINT snapshot").run(); }
    ~ReadSnapshot() {
        try {
            db::Stmt(d_, "RELEASE snapshot").run();
        } catch (...) {
        }
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    db::Db& d_;
};

// A call that only reads: outside a transaction its statements run in one
// read transaction (one state of the database, one read lock) and the
// catalogue is checked once; inside one they run as they are. Nothing may
// be written while it lives.
class ReadScope {
public:
    explicit ReadScope(Database::Impl& d);
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    Database::Impl& d_;
};

// Takes the edit lock of the entity's record (inside a transaction).
void lock_record(Entity::Impl& e, const std::string& what);

// Text of a field of a committed record, without pending changes.
Stored read_stored(Database::Impl& d, int64_t dbid, const FieldInfo& f);
std::string stored_text(Database::Impl& d, int64_t dbid, const FieldInfo& f, const Stored& v);

}  // namespace tlstore
