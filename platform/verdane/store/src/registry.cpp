// The tag registry of VOBs and views.
#include "vdstore/store.h"

#include "db.h"
#include "internal.h"

#include "tbs.h"
#include "core/site.h"

#include <map>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vdstore {

namespace {

// Stores which VOBs and views exist, with their tags, regions and hosts, in the SQLite file
// registry.db below verdane_dir(). open_registry creates the tables and applies the upgrade;
// registry() keeps one such connection per thread until the file, site or process changes, and the
// query methods read through it. set_mounted writes through a connection of its own, inside a
// transaction. view_tag and stamp compare the connection count and the WAL mark with the last ones
// they saw, so a new connection or a commit makes them start afresh.
const char* kRegistrySchema =
    "CREATE TABLE IF NOT EXISTS regions(name TEXT PRIMARY KEY);"
    "CREATE TABLE IF NOT EXISTS vob_tags(tag TEXT PRIMARY KEY, region TEXT NOT NULL, family BLOB NOT NULL UNIQUE,"
    " replica BLOB NOT NULL, storage TEXT NOT NULL UNIQUE, comment TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS view_tags(tag TEXT PRIMARY KEY, region TEXT NOT NULL, uuid BLOB NOT NULL,"
    " root TEXT NOT NULL UNIQUE, comment TEXT NOT NULL DEFAULT '');";

// What the second form of the registry adds: hosts, the tags' hosts, VOB tag
// access, mount options and mounted flag, snapshot views, config specs.
const char* kRegistryUpgrade =
    "CREATE TABLE IF NOT EXISTS hosts(name TEXT PRIMARY KEY);"
    "CREATE TABLE IF NOT EXISTS view_specs(tag TEXT PRIMARY KEY, spec TEXT NOT NULL);"
    "ALTER TABLE vob_tags ADD COLUMN host TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE vob_tags ADD COLUMN access TEXT NOT NULL DEFAULT 'public';"
    "ALTER TABLE vob_tags ADD COLUMN mount_options TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE vob_tags ADD COLUMN mounted INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE view_tags ADD COLUMN host TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE view_tags ADD COLUMN snapshot INTEGER NOT NULL DEFAULT 0;";

}  // namespace

// Old and new files end in the same form: the base tables come first, then the columns of the
// upgrade. A file created here takes the upgrade too, because the base schema has no snapshot
// column.
void open_registry(db::Db& d) {
    d.open(verdane_dir() / "registry.db", true, "The tag registry");
    {
        db::Stmt have(d, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"
                         " AND name IN ('regions', 'vob_tags', 'view_tags')");
        // A file with just one or two of the three tables is completed, since each statement says
        // IF NOT EXISTS; with all three present the schema is not run.
        if (!have.step() || have.i64(0) != 3) d.exec(kRegistrySchema);
    }
    bool current = false;
    {
        // The last statement of the upgrade adds the snapshot column, so its presence stands for
        // the whole upgrade.
        db::Stmt col(d, "SELECT count(*) FROM pragma_table_info('view_tags') WHERE name = 'snapshot'");
        current = col.step() && col.i64(0) == 1;
    }
    if (!current) {
        db::Tx tx(d);
        // Asked again inside the transaction, because another process may have upgraded the file
        // since the first look, and ALTER TABLE ADD COLUMN fails on a column that exists.
        db::Stmt col(d, "SELECT count(*) FROM pragma_table_info('view_tags') WHERE name = 'snapshot'");
        if (!col.step() || col.i64(0) == 0) d.exec(kRegistryUpgrade);
        tx.commit();
    }
    core::sqlite::trim_log(d.handle());
}

// A host already listed stays as it is: the name is the primary key, and OR IGNORE turns the
// conflict into no change.
void add_host(db::Db& d, const std::string& host) {
    db::Stmt s(d, "INSERT OR IGNORE INTO hosts(name) VALUES(?1)");
    s.bind(1, host).run();
}

std::string default_region(const std::string& r) { return r.empty() ? std::string("default") : r; }

void add_region(db::Db& d, const std::string& region) {
    db::Stmt s(d, "INSERT OR IGNORE INTO regions(name) VALUES(?1)");
    s.bind(1, region).run();
}

namespace {

// Connections registry() opened on this thread so far.
thread_local uint64_t registry_opened = 0;

// The thread's reading connection to the tag registry, kept while the file
// stays the same one (another site, a replaced file or a forked child opens
// anew; a connection inherited through fork is left alone).
db::Db& registry() {
    struct Kept {
        std::unique_ptr<db::Db> db;
        fs::path file;
        dev_t dev = 0;
        ino_t ino = 0;
        pid_t pid = 0;
        uint64_t checked = 0;  // the read epoch (db::read_epoch) the file's identity was checked in
    };
    thread_local Kept kept;
    thread_local uint64_t kept_site = 0;  // the site (core::site_generation) kept.file lies in
    struct stat st {};
    {
        // The file's identity is checked once per read epoch of the thread
        // (every call outside a hold's kept records).
        const uint64_t site = core::site_generation(), epoch = db::read_epoch();
        // A nonzero epoch that was checked before skips the stat call; with epoch 0, device and
        // inode are compared on each call. After a fresh open, checked is 0, so the next call
        // looks at the file once more.
        if (kept.db && kept.pid == db::current_pid() && site == kept_site &&
            ((epoch && epoch == kept.checked) ||
             (::stat(kept.file.c_str(), &st) == 0 && st.st_dev == kept.dev && st.st_ino == kept.ino))) {
            kept.checked = epoch;
            return *kept.db;
        }
        kept_site = site;
    }
    const fs::path file = verdane_dir() / "registry.db";
    // release() gives up the pointer without running the destructor, so a forked child does not
    // close a SQLite connection that belongs to its parent. The reset() below then has nothing
    // left to delete; in the same process it closes the outdated connection.
    if (kept.db && kept.pid != db::current_pid()) (void)kept.db.release();
    kept.db.reset();
    auto d = std::make_unique<db::Db>();
    open_registry(*d);
    // The identity is taken after opening, as open_registry may have created the file a moment
    // ago.
    if (::stat(file.c_str(), &st) != 0) throw Error(TBS_ST_NOT_FOUND, "The tag registry cannot be opened: " + file.string());
    kept = Kept{std::move(d), file, st.st_dev, st.st_ino, db::current_pid()};
    // Tells view_tag and stamp that what they remember came from an earlier connection.
    ++registry_opened;
    return *kept.db;
}

}  // namespace

db::Db& registry_reader() { return registry(); }

namespace {

// Reads by position, so the order has to match kVobTagCols; a column inserted in the middle there
// shifts all that follow it here.
VobTag read_vob_tag(db::Stmt& s) {
    VobTag t;
    t.tag = s.text(0);
    t.region = s.text(1);
    t.family = s.oid(2);
    t.replica = s.oid(3);
    t.storage = s.text(4);
    t.comment = s.text(5);
    t.host = s.text(6);
    t.access = s.text(7);
    t.mount_options = s.text(8);
    t.mounted = s.i64(9) != 0;
    return t;
}

ViewTag read_view_tag(db::Stmt& s) {
    ViewTag t;
    t.tag = s.text(0);
    t.region = s.text(1);
    t.uuid = s.oid(2);
    t.root = s.text(3);
    t.comment = s.text(4);
    t.host = s.text(5);
    t.snapshot = s.i64(6) != 0;
    return t;
}

const char* kVobTagCols =
    "SELECT tag, region, family, replica, storage, comment, host, access, mount_options, mounted FROM vob_tags ";
const char* kViewTagCols = "SELECT tag, region, uuid, root, comment, host, snapshot FROM view_tags ";

}  // namespace

std::vector<std::string> Registry::regions() {
    db::Db& d = registry();
    db::Stmt s(d, "SELECT name FROM regions ORDER BY name");
    std::vector<std::string> out;
    while (s.step()) out.push_back(s.text(0));
    return out;
}

std::string Registry::default_region() { return vdstore::default_region({}); }

std::vector<VobTag> Registry::vob_tags(const std::string& region) {
    db::Db& d = registry();
    // An empty region makes the first half of the condition true and lists the tags of all
    // regions.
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

// "/proj" finds the tag "proj". A malformed tag throws TBS_ST_INVALID, while a well-formed unknown
// one gives nullopt.
std::optional<VobTag> Registry::vob_tag(const std::string& tag) {
    std::string t = normalize_tag(tag);
    db::Db& d = registry();
    db::Stmt s(d, (std::string(kVobTagCols) + "WHERE tag = ?1").c_str());
    s.bind(1, t);
    if (!s.step()) return std::nullopt;
    return read_vob_tag(s);
}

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
    // View tags found, kept while the connection and the last commit to the
    // registry (its WAL index header) stay the same.
    struct Found {
        uint64_t opened = 0;
        db::Db::WalMark mark{};
        std::map<std::string, ViewTag> tags;
    };
    thread_local Found found;
    db::Db::WalMark now{};
    // The mark is read before the row. A commit that falls between the two files a newer row under
    // an older mark, and the next call then sees a different mark and drops it.
    const bool marked = d.wal_mark(now);
    if (marked && found.opened == registry_opened && found.mark == now) {
        if (auto it = found.tags.find(t); it != found.tags.end()) return it->second;
    } else {
        found.tags.clear();
        // Without a mark nothing may be reused later: 0 matches no connection, since registry()
        // has counted at least one by now.
        found.opened = marked ? registry_opened : 0;
        found.mark = now;
    }
    db::Stmt s(d, (std::string(kViewTagCols) + "WHERE tag = ?1").c_str());
    s.bind(1, t);
    // An unknown tag is not remembered, so each call for it asks the database again.
    if (!s.step()) return std::nullopt;
    ViewTag v = read_view_tag(s);
    if (marked) found.tags[t] = v;
    return v;
}

// Gives a number that stays the same while the registry does, so a caller can keep derived data
// beside it. 0 means that no mark could be read and nothing can be concluded. The counter belongs
// to the thread, hence stamps of different threads do not compare.
uint64_t Registry::stamp() {
    db::Db& d = registry();
    struct Seen {
        uint64_t opened = 0;
        db::Db::WalMark mark{};
        uint64_t stamp = 0;
    };
    thread_local Seen seen;
    thread_local uint64_t last = 0;
    db::Db::WalMark now{};
    if (!d.wal_mark(now)) return 0;
    if (seen.stamp == 0 || seen.opened != registry_opened || seen.mark != now) seen = Seen{registry_opened, now, ++last};
    return seen.stamp;
}

std::vector<std::string> Registry::hosts() {
    db::Db& d = registry();
    db::Stmt s(d, "SELECT name FROM hosts ORDER BY name");
    std::vector<std::string> out;
    while (s.step()) out.push_back(s.text(0));
    return out;
}

// The object kinds and the tag kinds come from the same rows; the tag kinds add name, region and
// comment, and for VOBs access and mount options. An unknown kind throws instead of giving an
// empty list.
std::vector<RegistryEntry> Registry::entries(int kind, const std::string& region) {
    std::vector<RegistryEntry> out;
    if (kind == kRgyViewObject || kind == kRgyViewTag) {
        for (const ViewTag& t : view_tags(region)) {
            RegistryEntry e;
            e.kind = kind;
            e.uuid = t.uuid;
            e.fields[kRgyViewUuid] = t.uuid.text();
            e.fields[kRgyHost] = t.host;
            e.fields[kRgyStoragePath] = t.root.string();
            e.fields[kRgyGlobalPath] = t.root.string();
            if (kind == kRgyViewTag) {
                e.fields[kRgyTagName] = t.tag;
                e.fields[kRgyRegion] = t.region;
                e.fields[kRgyComment] = t.comment;
            }
            out.push_back(std::move(e));
        }
    } else if (kind == kRgyVobObject || kind == kRgyVobTag) {
        for (const VobTag& t : vob_tags(region)) {
            RegistryEntry e;
            e.kind = kind;
            e.uuid = t.family;
            e.fields[kRgyFamilyUuid] = t.family.text();
            e.fields[kRgyReplicaUuid] = t.replica.text();
            e.fields[kRgyHost] = t.host;
            e.fields[kRgyStoragePath] = t.storage.string();
            e.fields[kRgyGlobalPath] = t.storage.string();
            if (kind == kRgyVobTag) {
                e.fields[kRgyTagName] = t.tag;
                e.fields[kRgyRegion] = t.region;
                e.fields[kRgyComment] = t.comment;
                e.fields[kRgyAccess] = t.access;
                e.fields[kRgyMountOptions] = t.mount_options;
                std::string opt;
                // The added comma flushes the last option. "ro,,nosuid" becomes "ro" and "nosuid":
                // the empty piece is skipped, and exchange empties opt for the next one.
                for (char c : t.mount_options + ",") {
                    if (c != ',') opt += c;
                    else if (!opt.empty()) e.strings.push_back(std::exchange(opt, {}));
                }
            }
            out.push_back(std::move(e));
        }
    } else {
        throw Error(TBS_ST_INVALID, "Unknown registry entry kind " + std::to_string(kind));
    }
    return out;
}

void Registry::set_mounted(const std::string& tag_in, bool mounted) {
    fault_point(mounted ? "verdane.registry.mount" : "verdane.registry.umount");
    const std::string tag = normalize_tag(tag_in);
    db::Db d;
    open_registry(d);
    db::Tx tx(d);
    db::Stmt q(d, "SELECT mounted FROM vob_tags WHERE tag = ?1");
    q.bind(1, tag);
    if (!q.step()) throw Error(TBS_ST_NOT_FOUND, "Unable to locate VOB \"" + tag + "\"");
    // Asking for the state the VOB already has is an error, TBS_ST_EXISTS for a second mount and
    // TBS_ST_INVALID for a second unmount. The flag is read in the transaction that updates it.
    if ((q.i64(0) != 0) == mounted)
        throw Error(mounted ? TBS_ST_EXISTS : TBS_ST_INVALID,
                    "VOB \"" + tag + "\" is " + (mounted ? "already mounted" : "not mounted"));
    db::Stmt s(d, "UPDATE vob_tags SET mounted = ?2 WHERE tag = ?1");
    s.bind(1, tag).bind(2, mounted ? 1 : 0).run();
    tx.commit();
}

}  // namespace vdstore
