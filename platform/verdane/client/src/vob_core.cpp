// What a VOB handle tells of its VOB: tag, ids, flags, well-known objects,
// lock, owner and protection, walks of its types and views, replicas by
// storage and id, and the object cache switch.
#include "vob.h"

#include "credutl.h"
#include "frame.h"
#include "sysutl.h"

#include "core/faultplan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include <sys/stat.h>

using namespace vdclient;
namespace fs = std::filesystem;

namespace {

// The checks every call on a VOB handle starts with.
template <class F> int on_vob(const char* call, const std::string& detail, vob_handle_t vob, F f) {
    if (int c = enter(call, detail)) return c;
    vdstore::Vob* v = vob_of(from_handle(vob));
    if (!v) return VDCL_ST_BAD_HANDLE;
    return guarded([&] { return f(*v); });
}

void put_oid(const vdstore::Oid& from, unsigned char* to) { std::copy(from.bytes.begin(), from.bytes.end(), to); }

vdstore::Oid oid_of(const unsigned char* bytes) {
    vdstore::Oid o;
    std::copy(bytes, bytes + 16, o.bytes.begin());
    return o;
}

bool same_dir(const fs::path& a, const fs::path& b) {
    std::error_code e1, e2;
    return fs::weakly_canonical(a, e1) == fs::weakly_canonical(b, e2) && !e1 && !e2;
}

std::optional<vdstore::VobTag> tag_by_storage(const char* stg_pname) {
    std::string p = stg_pname;
    std::replace(p.begin(), p.end(), '\\', '/');
    for (const vdstore::VobTag& t : vdstore::Registry::vob_tags())
        if (same_dir(t.storage, p)) return t;
    return std::nullopt;
}

int stg_to_uuid(const char* call, const char* stg_pname, tbs_uuid_t* uuid, bool replica) {
    if (int c = enter(call)) return c;
    if (!stg_pname || !*stg_pname || !uuid) return VDCL_ST_BAD_ARGUMENT;
    return guarded([&] {
        auto t = tag_by_storage(stg_pname);
        if (!t) return static_cast<int>(TBS_ST_NOT_FOUND);
        *uuid = to_uuid(replica ? t->replica : t->family);
        return 0;
    });
}

bool is_null(const unsigned char* bytes) {
    return std::all_of(bytes, bytes + 16, [](unsigned char b) { return b == 0; });
}

// ---- protection plans ---------------------------------------------------------

struct Plan {
    uintptr_t vob = 0;
    std::optional<std::string> owner, group;
};

struct Plans {
    std::mutex mu;
    std::map<int, Plan> plans;
    int next = 1;
};

Plans& plans() {
    static auto* p = new Plans;
    return *p;
}

bool dontcare(const tbs_sid_t* sid) { return !sid || std::memcmp(sid, &CREDUTL_SID_DONTCARE, sizeof *sid) == 0; }

// The account a SID names; TBS_ST_INVALID when it names none.
int sid_name(const tbs_sid_t* sid, bool user, std::optional<std::string>& name) {
    if (dontcare(sid)) return 0;
    const char* n = user ? sysutl_usid_to_user(sid, 1, 0) : sysutl_gsid_to_group(sid, 1, 0);
    if (!n) return TBS_ST_INVALID;
    name = n;
    return 0;
}

bool same_groups(const tbs_sid_t* a, int na, const tbs_sid_t* b, int nb) {
    auto key = [](const tbs_sid_t* s, int n) {
        std::vector<std::string> v;
        for (int i = 0; i < n; ++i) v.emplace_back(reinterpret_cast<const char*>(s[i].bytes), TBS_SID_SIZE);
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        return v;
    };
    return key(a, na) == key(b, nb);
}

// ---- views walked per VOB -----------------------------------------------------

struct ViewIds {
    std::mutex mu;
    std::vector<vdstore::Uuid> uuids;  // view n is uuids[n - 1]
};

ViewIds& view_ids() {
    static auto* v = new ViewIds;
    return *v;
}

vob_view_t view_id(const vdstore::Uuid& u) {
    ViewIds& ids = view_ids();
    std::lock_guard<std::mutex> g(ids.mu);
    auto it = std::find(ids.uuids.begin(), ids.uuids.end(), u);
    if (it == ids.uuids.end()) it = ids.uuids.insert(ids.uuids.end(), u);
    return static_cast<vob_view_t>(it - ids.uuids.begin()) + 1;
}

// ---- the object cache -------------------------------------------------------------

struct Cache {
    std::mutex mu;
    bool on = false;
    long switched_on = 0, switched_off = 0;
};

Cache& cache() {
    static auto* c = new Cache;
    return *c;
}

// ---- VOBs by id -----------------------------------------------------------------

// A VOB vob_ob_vob_oid_to_vobh opened: its file and the file's identity, its
// ids and the handle it answered (0 before it answered one).
struct OpenedVob {
    std::string file;
    dev_t dev = 0;
    ino_t ino = 0;
    vdstore::Oid oid, family;
    uintptr_t handle = 0;

    static OpenedVob of(const vdstore::VobTag& t, vdstore::Vob& v) {
        OpenedVob o;
        o.file = (t.storage / "vob.db").native();
        o.oid = v.oid();
        o.family = v.family();
        struct stat st {};
        if (::stat(o.file.c_str(), &st) == 0) {
            o.dev = st.st_dev;
            o.ino = st.st_ino;
        }
        return o;
    }
    // Whether the tag's VOB file is still the one opened.
    bool still() const {
        struct stat st {};
        return ino != 0 && ::stat(file.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino;
    }
};

// The thread's VOB tags in registry order and the first of them opened, kept
// while the registry's stamp stays the same (a zero stamp keeps nothing).
struct VobsById {
    uint64_t stamp = 0;
    std::vector<vdstore::VobTag> tags;
    std::vector<OpenedVob> opened;  // opened[i] is tags[i]
};

VobsById& vobs_by_id() {
    thread_local VobsById kept;
    return kept;
}

}  // namespace

extern "C" {

int vob_ob_get_tag(vob_handle_t vob, size_t size, char* buf) {
    return on_vob("verdane.vob.ob_get_tag", {}, vob, [&](vdstore::Vob& v) { return copy_out(v.tag(), buf, size); });
}

int vob_ob_get_replica_oid(vob_handle_t vob, tbs_oid_t* oid) {
    return on_vob("verdane.vob.ob_get_replica_oid", {}, vob, [&](vdstore::Vob& v) {
        if (!oid) return static_cast<int>(VDCL_ST_BAD_ARGUMENT);
        put_oid(v.replica(), oid->bytes);
        return 0;
    });
}

int vob_ob_is_pvob(vob_handle_t vob, int* flag) {
    return on_vob("verdane.vob.ob_is_pvob", {}, vob, [&](vdstore::Vob& v) {
        if (!flag) return static_cast<int>(VDCL_ST_BAD_ARGUMENT);
        *flag = v.flags().pvob ? 1 : 0;
        return 0;
    });
}

int vob_ob_is_replicated(vob_handle_t vob, int* flag) {
    return on_vob("verdane.vob.ob_is_replicated", {}, vob, [&](vdstore::Vob& v) {
        if (!flag) return static_cast<int>(VDCL_ST_BAD_ARGUMENT);
        *flag = v.flags().replicated ? 1 : 0;
        return 0;
    });
}

int vob_ob_get_mount_dir_pname(vob_handle_t vob, int flags, void* reserved, size_t size, char* buf) {
    return on_vob("verdane.vob.ob_get_mount_dir_pname", "flags=" + std::to_string(flags), vob, [&](vdstore::Vob& v) {
        if (reserved) return static_cast<int>(VDCL_ST_BAD_ARGUMENT);
        return copy_out("\\" + v.tag(), buf, size);
    });
}

int vob_ob_get_wk_obj(vob_handle_t vob, int number, vob_dbid_t* dbid) {
    return on_vob("verdane.vob.ob_get_wk_obj", "number=" + std::to_string(number), vob, [&](vdstore::Vob& v) {
        if (!dbid || number < 1) return static_cast<int>(VDCL_ST_BAD_ARGUMENT);
        auto type = [&](int mtype, const char* name) -> int64_t {
            auto t = v.find_type(mtype, name);
            return t ? t->dbid : 0;
        };
        switch (number) {
        case VOB_WK_VOB: *dbid = v.dbid(); break;
        case VOB_WK_ROOT_DIR: {
            auto e = v.element_by_path("");
            *dbid = e ? e->dbid : 0;
            break;
        }
        case VOB_WK_ELTYPE_FILE: *dbid = type(VDSTORE_MT_ELEMENT_TYPE, "file"); break;
        case VOB_WK_ELTYPE_DIR: *dbid = type(VDSTORE_MT_ELEMENT_TYPE, "directory"); break;
        case VOB_WK_BRTYPE_MAIN: *dbid = type(VDSTORE_MT_BRANCH_TYPE, "main"); break;
        case VOB_WK_HLTYPE_MERGE: *dbid = type(VDSTORE_MT_HYPERLINK_TYPE, "Merge"); break;
        case VOB_WK_HLTYPE_GUARD: *dbid = type(VDSTORE_MT_HYPERLINK_TYPE, "GuardedBy"); break;
        default: *dbid = 0;
        }
        return 0;
    });
}

int vob_ob_is_locked(vob_handle_t vob, int flags, int* applies, int* locked) {
    return on_vob("verdane.vob.ob_is_locked", "flags=" + std::to_string(flags), vob, [&](vdstore::Vob& v) {
        if (!applies || !locked) return static_cast<int>(VDCL_ST_BAD_ARGUMENT);
        auto l = v.lock_of(v.dbid());
        *locked = l ? 1 : 0;
        *applies = l && std::find(l->exempt.begin(), l->exempt.end(), vdstore::current_user()) == l->exempt.end() ? 1 : 0;
        return 0;
    });
}

int vob_ob_get_vob_owner_sid(vob_handle_t vob, vob_owner_sid_t* owner) {
    return on_vob("verdane.vob.ob_get_vob_owner_sid", {}, vob, [&](vdstore::Vob& v) {
        if (!owner) return static_cast<int>(VDCL_ST_BAD_ARGUMENT);
        auto o = v.object(v.dbid());
        if (!o) return static_cast<int>(TBS_ST_NOT_FOUND);
        vob_owner_sid_t r{};
        if (int st = sysutl_user_to_usid(o->owner.c_str(), 0, &r.user)) return st;
        if (int st = sysutl_group_to_gsid(o->group.c_str(), 0, &r.group)) return st;
        tbs_sid_t all[VOB_OWNER_MAX_GROUPS + 1];
        int n = VOB_OWNER_MAX_GROUPS + 1;
        if (int st = sysutl_user_groups(o->owner.c_str(), all, &n); st && st != TBS_ST_TOO_BIG) return st;
        n = std::min(n, VOB_OWNER_MAX_GROUPS + 1);
        for (int i = 1; i < n; ++i) r.groups[r.ngroups++] = all[i];
        *owner = r;
        return 0;
    });
}

int vob_ob_protectvob_scan(vob_handle_t vob, const tbs_sid_t* owner, const tbs_sid_t* group,
                           const tbs_sid_t* groups, int ngroups, const tbs_sid_t* current_groups,
                           int ncurrent, int* changes, int* scanned, int* more, int* plan) {
    return on_vob("verdane.vob.ob_protectvob_scan", "groups=" + std::to_string(ngroups), vob, [&](vdstore::Vob& v) {
        if (!changes || !scanned || !more || !plan || ngroups < 0 || ncurrent < 0 || (ngroups && !groups) ||
            (ncurrent && !current_groups))
            return static_cast<int>(VDCL_ST_BAD_ARGUMENT);
        Plan p;
        p.vob = from_handle(vob);
        if (int st = sid_name(owner, true, p.owner)) return st;
        if (int st = sid_name(group, false, p.group)) return st;
        if (ngroups && !same_groups(groups, ngroups, current_groups, ncurrent))
            return static_cast<int>(TBS_ST_NOT_SUPPORTED);
        auto o = v.object(v.dbid());
        if (!o) return static_cast<int>(TBS_ST_NOT_FOUND);
        if (p.owner == o->owner) p.owner.reset();
        if (p.group == o->group) p.group.reset();
        *changes = (p.owner ? 1 : 0) + (p.group ? 1 : 0);
        *scanned = 1;
        *more = 0;
        Plans& all = plans();
        std::lock_guard<std::mutex> g(all.mu);
        if (*plan) all.plans.erase(*plan);
        *plan = all.next++;
        all.plans[*plan] = p;
        return 0;
    });
}

int vob_ob_protectvob(vob_handle_t vob, int flags, int apply, int* plan) {
    return on_vob("verdane.vob.ob_protectvob", "flags=" + std::to_string(flags) + ",apply=" + std::to_string(apply), vob,
                  [&](vdstore::Vob& v) {
                      if (!plan) return static_cast<int>(VDCL_ST_BAD_ARGUMENT);
                      Plan p;
                      {
                          Plans& all = plans();
                          std::lock_guard<std::mutex> g(all.mu);
                          auto it = all.plans.find(*plan);
                          if (it == all.plans.end() || it->second.vob != from_handle(vob))
                              return static_cast<int>(VDCL_ST_BAD_ARGUMENT);
                          p = it->second;
                          all.plans.erase(it);
                      }
                      *plan = 0;
                      if (apply && (p.owner || p.group)) v.protect(v.dbid(), p.owner, p.group, std::nullopt, {});
                      return 0;
                  });
}

int vob_ob_next_objs(vob_handle_t vob, int mtype, vob_cursor_t* cursor, int max, vob_dbid_t* dbids, int* count) {
    return on_vob("verdane.vob.ob_next_objs", "mtype=" + std::to_string(mtype) + ",max=" + std::to_string(max), vob,
                  [&](vdstore::Vob& v) {
                      if (!dbids || !is_type(mtype)) return static_cast<int>(VDCL_ST_BAD_ARGUMENT);
                      return walk<int64_t, vob_cursor_t>(
                          Kind::vob_cursor, from_handle(vob), cursor, max, VOB_MAX_BATCH, count,
                          [&] {
                              std::vector<int64_t> ids;
                              for (const vdstore::TypeRec& t : v.types(mtype)) ids.push_back(t.dbid);
                              return ids;
                          },
                          [&](const int64_t& id, int i) { dbids[i] = id; });
                  });
}

int vob_ob_next_views(vob_handle_t vob, vob_cursor_t* cursor, int max, vob_view_t* views, int* count) {
    return on_vob("verdane.vob.ob_next_views", "max=" + std::to_string(max), vob, [&](vdstore::Vob& v) {
        if (!views) return static_cast<int>(VDCL_ST_BAD_ARGUMENT);
        return walk<vob_view_t, vob_cursor_t>(
            Kind::vob_cursor, from_handle(vob), cursor, max, VOB_MAX_BATCH, count,
            [&] {
                std::vector<vob_view_t> ids;
                for (const vdstore::ViewTag& t : vdstore::Registry::view_tags()) {
                    std::error_code ec;
                    if (fs::is_directory(t.root / v.tag(), ec)) ids.push_back(view_id(t.uuid));
                }
                return ids;
            },
            [&](const vob_view_t& id, int i) { views[i] = id; });
    });
}

int vob_ob_view_to_uuid(vob_handle_t vob, vob_view_t view, tbs_uuid_t* uuid) {
    return on_vob("verdane.vob.ob_view_to_uuid", {}, vob, [&](vdstore::Vob&) {
        if (!uuid) return static_cast<int>(VDCL_ST_BAD_ARGUMENT);
        ViewIds& ids = view_ids();
        std::lock_guard<std::mutex> g(ids.mu);
        if (view < 1 || view > static_cast<vob_view_t>(ids.uuids.size())) return static_cast<int>(VDCL_ST_BAD_ARGUMENT);
        *uuid = to_uuid(ids.uuids[static_cast<size_t>(view - 1)]);
        return 0;
    });
}

int vob_ob_cursor_close(vob_handle_t vob, vob_cursor_t* cursor) {
    return on_vob("verdane.vob.ob_cursor_close", {}, vob, [&](vdstore::Vob&) {
        if (!cursor) return static_cast<int>(VDCL_ST_BAD_ARGUMENT);
        if (!*cursor) return 0;
        if (!remove_object(from_handle(*cursor), Kind::vob_cursor)) return static_cast<int>(VDCL_ST_BAD_HANDLE);
        *cursor = nullptr;
        return 0;
    });
}

int vob_ob_all_cache_action(vob_handle_t vob, int action, int flags) {
    const std::string detail = "action=" + std::to_string(action) + ",flags=" + std::to_string(flags);
    if (int c = enter("verdane.vob.ob_all_cache_action", detail)) return c;
    if (vob && !vob_of(from_handle(vob))) return VDCL_ST_BAD_HANDLE;
    Cache& c = cache();
    std::lock_guard<std::mutex> g(c.mu);
    switch (action) {
    case 1:
        if (!c.on) ++c.switched_on;
        c.on = true;
        return 0;
    case 2:
        if (c.on) ++c.switched_off;
        c.on = false;
        return 0;
    case 4:
        std::printf("VOB object cache: %s, switched on %ld times, off %ld times\n", c.on ? "on" : "off", c.switched_on,
                    c.switched_off);
        std::fflush(stdout);
        return 0;
    default:
        return VDCL_ST_BAD_ARGUMENT;
    }
}

int vob_ob_stg_pname_to_replica_uuid(const char* stg_pname, tbs_uuid_t* uuid) {
    return stg_to_uuid("verdane.vob.ob_stg_pname_to_replica_uuid", stg_pname, uuid, true);
}

int vob_ob_stg_pname_to_vob_uuid(const char* stg_pname, tbs_uuid_t* uuid) {
    return stg_to_uuid("verdane.vob.ob_stg_pname_to_vob_uuid", stg_pname, uuid, false);
}

int vob_ob_register_replica(const tbs_uuid_t* replica, const tbs_oid_t* vob_oid, const char* stg_pname,
                            const tbs_uuid_t* family, int flags, vob_handle_t* vob) {
    if (int c = enter("verdane.vob.ob_register_replica", "flags=" + std::to_string(flags))) return c;
    if (!replica || !vob || is_null(replica->bytes)) return VDCL_ST_BAD_ARGUMENT;
    return guarded([&] {
        const vdstore::Uuid r = from_uuid(*replica);
        std::optional<vdstore::VobTag> tag;
        for (const vdstore::VobTag& t : vdstore::Registry::vob_tags())
            if (t.replica == r) tag = t;
        if (!tag) return static_cast<int>(TBS_ST_NOT_FOUND);
        if ((family && !is_null(family->bytes) && from_uuid(*family) != tag->family) ||
            (stg_pname && *stg_pname && !same_dir(tag->storage, stg_pname)))
            return static_cast<int>(TBS_ST_INVALID);
        auto v = vdstore::Vob::open(*tag);
        if (vob_oid && !is_null(vob_oid->bytes) && oid_of(vob_oid->bytes) != v->oid()) return static_cast<int>(TBS_ST_INVALID);
        *vob = to_handle<vob_handle_t>(vob_handle_of(v));
        return 0;
    });
}

int vob_ob_vob_oid_to_vobh(const tbs_oid_t* oid, vob_handle_t* vob, int* is_replica) {
    if (int c = enter("verdane.vob.ob_vob_oid_to_vobh")) return c;
    if (!oid || !vob || is_null(oid->bytes)) return VDCL_ST_BAD_ARGUMENT;
    return guarded([&] {
        const vdstore::Oid id = oid_of(oid->bytes);
        // Kept only without a fault plan, so that planned faults meet every open.
        const uint64_t stamp = tlvd_fault_active() ? 0 : vdstore::Registry::stamp();
        VobsById& kept = vobs_by_id();
        if (!stamp || stamp != kept.stamp) {
            kept = VobsById{};
            kept.tags = vdstore::Registry::vob_tags();
            kept.stamp = stamp;
        }
        for (size_t i = 0; i < kept.tags.size(); ++i) {
            const vdstore::VobTag& t = kept.tags[i];
            if (i < kept.opened.size() && !kept.opened[i].still()) kept.opened.resize(i);
            std::shared_ptr<vdstore::Vob> v;
            if (i == kept.opened.size()) {
                v = vdstore::Vob::open(t);
                if (stamp) kept.opened.push_back(OpenedVob::of(t, *v));
            }
            const bool replica = t.replica == id;
            // The VOB object's id, or its family uuid as hyperlink arrows carry it.
            const vdstore::Oid& self = v ? v->oid() : kept.opened[i].oid;
            const vdstore::Oid& family = v ? v->family() : kept.opened[i].family;
            if (!replica && self != id && family != id) continue;
            uintptr_t h = i < kept.opened.size() ? kept.opened[i].handle : 0;
            if (!h || !vob_of(h)) {
                h = vob_handle_of(v ? v : vdstore::Vob::open(t));
                if (i < kept.opened.size()) kept.opened[i].handle = h;
            }
            *vob = to_handle<vob_handle_t>(h);
            if (is_replica) *is_replica = replica ? 1 : 0;
            return 0;
        }
        return static_cast<int>(TBS_ST_NOT_FOUND);
    });
}

}  // extern "C"
