// Shared helpers of the store (not installed).
#pragma once

#include "db.h"
#include "vdstore/store.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <string>
#include <vector>

namespace vdstore {

// The columns hyperlink_row() reads, ending with the tables' joins
// (hyperlink.cpp).
extern const char* const kHyperlinkCols;

// Counts a call of the fault plan's name; throws vdstore::Error with the
// planned code when a fault fires.
void fault_point(const char* name);

// An element path without empty and "." parts, "/"-separated; ".." throws
// (ids.cpp).
std::string norm_path(const std::string& p);

// Opens (creating) the tag registry for writing (registry.cpp).
void open_registry(db::Db& d);
std::string default_region(const std::string& r);
// The thread's reading connection to the tag registry.
db::Db& registry_reader();
// Records a region in the registry unless it is known; inside the caller's transaction.
void add_region(db::Db& d, const std::string& region);
// Whether the VOB holds an object with the dbid.
bool object_exists(db::Db& d, int64_t id);
void add_host(db::Db& d, const std::string& host);

// The VOB operation number of an operation word (0: unknown) (vob.cpp).
int op_number(const std::string& op);

// The configuration of the view with the tag; the default one for a view
// without one or an unknown tag (view.cpp).
ConfigSpec view_config_spec(const std::string& view_tag);

// One open VOB file. Each member is defined with the object kind it reads or
// writes: objects and types in vob.cpp, elements and versions in element.cpp,
// hyperlinks in hyperlink.cpp, events in event.cpp.
struct Vob::Impl {
    db::Db db;
    VobTag tag;
    Oid self;
    int64_t self_dbid = 0;
    VobFlags flags;

    // Records read in the read transaction the open scopes share, kept for
    // the life of that transaction (what it shows cannot change).
    struct Memo {
        uint64_t snapshot = 0;
        std::unordered_map<int64_t, std::optional<ObjectInfo>> objects;
        std::unordered_map<int64_t, std::optional<ElementRec>> elements;
        std::unordered_map<int64_t, std::string> branch_paths;
        std::unordered_map<int64_t, std::optional<VersionRec>> versions;
        std::unordered_map<int64_t, std::optional<ObjectStatus>> statuses;
        std::unordered_map<int64_t, std::optional<Hyperlink>> hyperlinks;
        // The hyperlinks of every type from an object, in dbid order.
        std::unordered_map<int64_t, std::vector<Hyperlink>> links_from;
        std::unordered_map<int64_t, bool> present;  // whether an object exists
        std::unordered_map<int64_t, std::optional<std::vector<Event>>> events;  // of an object, in order
        // The hyperlink type a walk read the hyperlinks of (0: none), and
        // whether their events were read with it.
        int64_t walked_type = 0;
        bool walked_events = false;
        size_t size() const {
            return objects.size() + elements.size() + branch_paths.size() + versions.size() + statuses.size() +
                   hyperlinks.size() + links_from.size() + present.size() + events.size();
        }
    };
    Memo memo;
    // The memo of the current shared read transaction; null outside one.
    Memo* memo_now();
    // What read() answers for key, kept in the memo's map while the shared
    // read transaction lasts.
    template <class V, class Read> V remembered(std::unordered_map<int64_t, V> Memo::*map, int64_t key, Read read) {
        if (Memo* m = memo_now())
            if (auto it = (m->*map).find(key); it != (m->*map).end()) return it->second;
        V v = read();
        if (Memo* m = memo_now()) (m->*map).emplace(key, v);
        return v;
    }

    // The objects an Expecting names (null: none).
    std::shared_ptr<const std::unordered_set<int64_t>> expected;
    // The set and read transaction the expected records were last read for.
    const void* expected_read = nullptr;
    uint64_t expected_snapshot = 0;
    // When id is expected and was not read ahead in the memo's transaction,
    // reads whether each expected object exists and the hyperlinks from it
    // into the memo (attr.cpp).
    void read_expected(Memo& m, int64_t id);

    void migrate(int from);
    int64_t new_object(int mtype, const Oid& oid = Oid::make());
    void set_mtype(int64_t dbid, int mtype);
    void delete_object(int64_t dbid);

    TypeRec type_row(db::Stmt& s);
    std::vector<TypeRec> types_where(const std::string& where, int64_t a, const std::string* b = nullptr);
    std::optional<TypeRec> find_type(int mtype, const std::string& name);
    TypeRec define_type(const TypeRec& def, bool replace);
    std::optional<TypeRec> type_by_id(int64_t dbid);
    TypeRec need_type(int mtype, const std::string& name);
    TypeRec insert_type(int mtype, const std::string& name, const std::string& comment, bool shared);
    TriggerType read_trigger(const TypeRec& t);

    ElementRec element_row(db::Stmt& s);
    VersionRec version_row(db::Stmt& s);
    std::string branch_path(int64_t branch);
    std::optional<VersionRec> one_version(const std::string& where, int64_t a, const std::string* b = nullptr);

    void delete_hyperlinks_of(int64_t object);
    Hyperlink hyperlink_row(db::Stmt& s);
    std::vector<Hyperlink> hyperlinks(const char* where, int64_t object, const std::string& type);
    // Inside the caller's transaction; remote: the to-end in another VOB.
    Hyperlink insert_hyperlink(const std::string& type, int64_t from, const std::string& from_text, int64_t to,
                               const std::pair<Uuid, Oid>* remote, const std::string& to_text, const std::string& comment);

    void event(int64_t object, const std::string& kind, const std::string& comment);
    std::optional<ObjectStatus> read_status(int64_t dbid);

    // Refuses (TBS_ST_ACCESS) when the VOB or one of the objects is locked
    // and the current user is not exempt (attr.cpp).
    void check_unlocked(std::initializer_list<int64_t> objects);
    void delete_attributes_of(int64_t object);
    BranchRec branch_row(db::Stmt& s);
};

}  // namespace vdstore
