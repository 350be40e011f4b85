// The tag registry of VOBs and views.
#include "vdstore/store.h"

#include "db.h"
#include "internal.h"

#include "tbs.h"

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vdstore {

namespace {

const char* kRegistrySchema =
    "CREATE TABLE IF NOT EXISTS regions(name TEXT PRIMARY KEY);"
    "CREATE TABLE IF NOT EXISTS vob_tags(tag TEXT PRIMARY KEY, region TEXT NOT NULL, family BLOB NOT NULL UNIQUE,"
    " replica BLOB NOT NULL, storage TEXT NOT NULL UNIQUE, comment TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS view_tags(tag TEXT PRIMARY KEY, region TEXT NOT NULL, uuid BLOB NOT NULL,"
    " root TEXT NOT NULL UNIQUE, comment TEXT NOT NULL DEFAULT '');";

}  // namespace

void open_registry(db::Db& d) {
    d.open(verdane_dir() / "registry.db", true, "The tag registry");
    {
        db::Stmt have(d, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"
                         " AND name IN ('regions', 'vob_tags', 'view_tags')");
        if (!have.step() || have.i64(0) != 3) d.exec(kRegistrySchema);
    }
    core::sqlite::trim_log(d.handle());
}

std::string default_region(const std::string& r) { return r.empty() ? std::string("default") : r; }

void add_region(db::Db& d, const std::string& region) {
    db::Stmt s(d, "INSERT OR IGNORE INTO regions(name) VALUES(?1)");
    s.bind(1, region).run();
}

namespace {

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
    };
    thread_local Kept kept;
    const fs::path file = verdane_dir() / "registry.db";
    struct stat st {};
    const bool same = kept.db && kept.pid == ::getpid() && kept.file == file && ::stat(file.c_str(), &st) == 0 &&
                      st.st_dev == kept.dev && st.st_ino == kept.ino;
    if (same) return *kept.db;
    if (kept.db && kept.pid != ::getpid()) (void)kept.db.release();
    kept.db.reset();
    auto d = std::make_unique<db::Db>();
    open_registry(*d);
    if (::stat(file.c_str(), &st) != 0) throw Error(TBS_ST_NOT_FOUND, "The tag registry cannot be opened: " + file.string());
    kept = Kept{std::move(d), file, st.st_dev, st.st_ino, ::getpid()};
    return *kept.db;
}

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
    db::Stmt s(d, (std::string(kViewTagCols) + "WHERE tag = ?1").c_str());
    s.bind(1, t);
    if (!s.step()) return std::nullopt;
    return read_view_tag(s);
}

}  // namespace vdstore
