// Types of a VOB: their occurrence, globalness and master kind, supertypes
// and attribute-type walks, and the branch, element, hyperlink and label
// types' creation, redefinition and removal.
#include "vob_types_internal.h"

#include "tbs.h"

using namespace vdclient;
using vdstore::TypeRec;

namespace vdclient {

vdstore::Vob& need_vob(vob_handle_t vob) {
    vdstore::Vob* v = vob_of(from_handle(vob));
    if (!v) throw vdstore::Error(VDCL_ST_BAD_HANDLE, "Not a VOB handle");
    return *v;
}

TypeRec need_type(vdstore::Vob& vob, vob_dbid_t dbid, int mtype) {
    auto t = vob.type(dbid);
    // An object that is no type is the wrong kind of object, not a missing one.
    if (!t)
        throw vdstore::Error(vob.object(dbid) ? TBS_ST_INVALID : TBS_ST_NOT_FOUND,
                             "No type has the dbid " + std::to_string(dbid));
    if (mtype && t->mtype != mtype) invalid("\"" + t->name + "\" is a type of another kind");
    return *t;
}

void invalid(const std::string& what) { throw vdstore::Error(TBS_ST_INVALID, what); }

void not_supported(const std::string& what) {
    throw vdstore::Error(TBS_ST_NOT_SUPPORTED, "The VOB store keeps no " + what);
}

}  // namespace vdclient

namespace {

const char* const kDirManager = "directory";
const char* const kFileManager = "text_file";

std::string manager_of(const std::string& eltype) { return eltype == "directory" ? kDirManager : kFileManager; }

// The store's occurrence of a type from an occurrence code.
int store_occurs(int mtype, int code) {
    if (mtype == VDSTORE_MT_LABEL_TYPE && code >= VOB_OCCURS_NULL && code <= VOB_OCCURS_VER_PER_VER)
        return code == VOB_OCCURS_NULL ? vdstore::kLabelPerElement : code - 1;
    if (mtype == VDSTORE_MT_BRANCH_TYPE && (code == VOB_OCCURS_NULL || code == VOB_OCCURS_VER_PER_ELEM)) return 0;
    if (mtype == VDSTORE_MT_ATTRIBUTE_TYPE && code == VOB_OCCURS_NULL) return 0;
    invalid("Invalid occurrence " + std::to_string(code));
}

int occurs_code(const TypeRec& t) {
    if (t.mtype == VDSTORE_MT_LABEL_TYPE) return t.occurs + 1;
    if (t.mtype == VDSTORE_MT_BRANCH_TYPE) return VOB_OCCURS_VER_PER_ELEM;
    return VOB_OCCURS_NULL;
}

void check_globalness(int globalness) {
    if (globalness == VOB_GLOBALNESS_NONE || globalness == VOB_GLOBALNESS_AS_IS) return;
    if (globalness == VOB_GLOBALNESS_GLOBAL || globalness == VOB_GLOBALNESS_LOCAL) not_supported("global types");
    invalid("Invalid globalness " + std::to_string(globalness));
}

// The shared flag of a master kind; VOB_MASTER_NULL keeps `current`.
bool shared_of(int master_kind, bool current) {
    switch (master_kind) {
    case VOB_MASTER_NULL: return current;
    case VOB_MASTER_SHARED: return true;
    case VOB_MASTER_UNSHARED: return false;
    default: invalid("Invalid master kind " + std::to_string(master_kind));
    }
}


}  // namespace

void vdclient::apply_shape(vdstore::Vob& v, TypeRec& def, const Shape& s) {
    if (s.reserved) invalid("The reserved argument must be 0");
    check_globalness(s.globalness);
    def.shared = shared_of(s.master_kind, def.shared);
    if (def.mtype == VDSTORE_MT_HYPERLINK_TYPE) {
        if (s.count < 0 || (s.count && !s.attypes)) throw vdstore::Error(VDCL_ST_BAD_ARGUMENT, "No attribute types");
        def.occurs = s.occurs;
        def.to_occurs = s.to_occurs;
        def.attypes.clear();
        for (int i = 0; i < s.count; ++i) def.attypes.push_back(need_type(v, s.attypes[i], VDSTORE_MT_ATTRIBUTE_TYPE).name);
    } else if (def.mtype != VDSTORE_MT_ELEMENT_TYPE) {
        def.occurs = store_occurs(def.mtype, s.occurs);
    }
}

namespace {

int create_type(const char* call, vob_handle_t vob, int mtype, const char* name, const Shape& s,
                const struct vob_event_info_s* event, vob_dbid_t* dbid,
                const std::function<void(vdstore::Vob&)>& check = {}) {
    if (int c = enter(call, shape_detail(s))) return c;
    return guarded([&] {
        vdstore::Vob& v = need_vob(vob);
        if (!name || !*name || !dbid) return int(VDCL_ST_BAD_ARGUMENT);
        if (check) check(v);
        TypeRec def;
        def.mtype = mtype;
        def.name = name;
        def.comment = event_comment(event);
        apply_shape(v, def, s);
        *dbid = v.make_type(def, false).dbid;
        return 0;
    });
}

int redefine_type(const char* call, vob_handle_t vob, vob_dbid_t dbid, int mtype, const Shape& s,
                  const std::function<void(vdstore::Vob&, const TypeRec&)>& check = {}) {
    if (int c = enter(call, shape_detail(s))) return c;
    return guarded([&] {
        vdstore::Vob& v = need_vob(vob);
        TypeRec def = need_type(v, dbid, mtype);
        if (check) check(v, def);
        apply_shape(v, def, s);
        v.make_type(def, true);
        return 0;
    });
}

}  // namespace

int vdclient::delete_type(const char* call, vob_handle_t vob, vob_dbid_t dbid, int mtype, int rmall) {
    if (int c = enter(call, "rmall=" + std::to_string(rmall))) return c;
    return guarded([&] {
        vdstore::Vob& v = need_vob(vob);
        v.remove_type(mtype, need_type(v, dbid, mtype).name, rmall != 0);
        return 0;
    });
}

std::string vdclient::shape_detail(const Shape& s) {
    return "occurs=" + std::to_string(s.occurs) + ",globalness=" + std::to_string(s.globalness) +
           ",master=" + std::to_string(s.master_kind);
}

namespace {

// Answers one value of a type through out.
int type_query(const char* call, vob_handle_t vob, vob_dbid_t dbid, int mtype, int* out,
               const std::function<int(const TypeRec&)>& value) {
    if (int c = enter(call)) return c;
    return guarded([&] {
        vdstore::Vob& v = need_vob(vob);
        if (!out) return int(VDCL_ST_BAD_ARGUMENT);
        *out = value(need_type(v, dbid, mtype));
        return 0;
    });
}

// One call of a walk over dbids that open() lists when the walk opens.
int type_walk(const char* call, vob_handle_t vob, vob_cursor_t* cursor, int max, vob_dbid_t* dbids, int* count,
              const std::function<std::vector<int64_t>(vdstore::Vob&)>& open) {
    if (int c = enter(call, "max=" + std::to_string(max))) return c;
    return guarded([&] {
        vdstore::Vob& v = need_vob(vob);
        if (!dbids) return int(VDCL_ST_BAD_ARGUMENT);
        return walk<int64_t, vob_cursor_t>(
            Kind::vob_cursor, from_handle(vob), cursor, max, VOB_MAX_BATCH, count, [&] { return open(v); },
            [&](const int64_t& id, int i) { dbids[i] = id; });
    });
}

// Element types hold no supertype, preserve-time flag or merge type, and
// keep the manager their name gives.
void check_element_shape(const std::string& manager_now, const char* manager, vob_dbid_t supertype, int r1, int r2,
                         int r3, int ptime, int merge_type) {
    if (r1 || r2 || r3) invalid("The reserved arguments must be 0");
    if (supertype) not_supported("supertypes");
    if (ptime) not_supported("preserve-time flags");
    if (merge_type) not_supported("merge types");
    if (manager && *manager && manager_now != manager) not_supported("type manager \"" + std::string(manager) + "\"");
}

}  // namespace

extern "C" {

int vob_type_get_occurs(vob_handle_t vob, vob_dbid_t dbid, int* occurs) {
    return type_query("verdane.vob.type_get_occurs", vob, dbid, 0, occurs, occurs_code);
}

int vob_type_get_globalness(vob_handle_t vob, vob_dbid_t dbid, int* globalness) {
    return type_query("verdane.vob.type_get_globalness", vob, dbid, 0, globalness,
                      [](const TypeRec&) { return int(VOB_GLOBALNESS_NONE); });
}

int vob_type_get_master_kind(vob_handle_t vob, vob_dbid_t dbid, int* master_kind) {
    return type_query("verdane.vob.type_get_master_kind", vob, dbid, 0, master_kind,
                      [](const TypeRec& t) { return int(t.shared ? VOB_MASTER_SHARED : VOB_MASTER_UNSHARED); });
}

int vob_type_find_gtype(vob_handle_t vob, vob_dbid_t dbid, vob_handle_t* gvob, vob_dbid_t* gdbid) {
    if (int c = enter("verdane.vob.type_find_gtype")) return c;
    return guarded([&] {
        need_type(need_vob(vob), dbid, 0);
        if (!gvob || !gdbid) return int(VDCL_ST_BAD_ARGUMENT);
        *gvob = vob;
        *gdbid = dbid;
        return 0;
    });
}

int vob_type_find_mgr_name(vob_handle_t vob, vob_dbid_t dbid, vob_dbid_t* provider, size_t size, char* buf) {
    if (int c = enter("verdane.vob.type_find_mgr_name", "size=" + std::to_string(size))) return c;
    return guarded([&] {
        TypeRec t = need_type(need_vob(vob), dbid, VDSTORE_MT_ELEMENT_TYPE);
        if (!provider) return int(VDCL_ST_BAD_ARGUMENT);
        if (int r = copy_out(manager_of(t.name), buf, size)) return r;
        *provider = t.dbid;
        return 0;
    });
}

int vob_type_next_supertypes(vob_handle_t vob, vob_dbid_t dbid, vob_cursor_t* cursor, int max, vob_dbid_t* dbids,
                             int* count) {
    return type_walk("verdane.vob.type_next_supertypes", vob, cursor, max, dbids, count, [&](vdstore::Vob& v) {
        need_type(v, dbid, 0);
        return std::vector<int64_t>{};
    });
}

int vob_type_next_attr_types(vob_handle_t vob, vob_dbid_t dbid, vob_cursor_t* cursor, int max, vob_dbid_t* dbids,
                             int* count) {
    return type_walk("verdane.vob.type_next_attr_types", vob, cursor, max, dbids, count, [&](vdstore::Vob& v) {
        std::vector<int64_t> ids;
        for (const std::string& n : need_type(v, dbid, VDSTORE_MT_HYPERLINK_TYPE).attypes)
            ids.push_back(v.find_type(VDSTORE_MT_ATTRIBUTE_TYPE, n)->dbid);
        return ids;
    });
}

int vob_brtype_create(vob_handle_t vob, const char* name, int occurs, int globalness, int reserved,
                      const char* /*view_tag*/, const struct vob_event_info_s* event, vob_dbid_t* dbid) {
    return create_type("verdane.vob.brtype_create", vob, VDSTORE_MT_BRANCH_TYPE, name,
                       Shape{occurs, 0, globalness, VOB_MASTER_NULL, reserved}, event, dbid);
}

int vob_brtype_redefine(vob_handle_t vob, vob_dbid_t dbid, int occurs, int globalness, int reserved,
                        const char* /*view_tag*/, const struct vob_event_info_s* /*event*/) {
    return redefine_type("verdane.vob.brtype_redefine", vob, dbid, VDSTORE_MT_BRANCH_TYPE,
                         Shape{occurs, 0, globalness, VOB_MASTER_NULL, reserved});
}

int vob_brtype_delete(vob_handle_t vob, vob_dbid_t dbid, int rmall, const char* /*view_tag*/,
                      const struct vob_event_info_s* /*event*/) {
    return delete_type("verdane.vob.brtype_delete", vob, dbid, VDSTORE_MT_BRANCH_TYPE, rmall);
}

int vob_lbtype_create(vob_handle_t vob, const char* name, int occurs, int globalness, int reserved, int master_kind,
                      const char* /*view_tag*/, const struct vob_event_info_s* event, vob_dbid_t* dbid) {
    return create_type("verdane.vob.lbtype_create", vob, VDSTORE_MT_LABEL_TYPE, name,
                       Shape{occurs, 0, globalness, master_kind, reserved}, event, dbid);
}

int vob_lbtype_redefine(vob_handle_t vob, vob_dbid_t dbid, int occurs, int globalness, int reserved, int master_kind,
                        const char* /*view_tag*/, const struct vob_event_info_s* /*event*/) {
    return redefine_type("verdane.vob.lbtype_redefine", vob, dbid, VDSTORE_MT_LABEL_TYPE,
                         Shape{occurs, 0, globalness, master_kind, reserved});
}

int vob_lbtype_delete(vob_handle_t vob, vob_dbid_t dbid, int rmall, const char* /*view_tag*/,
                      const struct vob_event_info_s* /*event*/) {
    return delete_type("verdane.vob.lbtype_delete", vob, dbid, VDSTORE_MT_LABEL_TYPE, rmall);
}

int vob_hltype_create(vob_handle_t vob, const char* name, int from_occurs, int to_occurs, int globalness, int reserved,
                      int master_kind, const vob_dbid_t* attypes, int count, const char* /*view_tag*/,
                      const struct vob_event_info_s* event, vob_dbid_t* dbid) {
    return create_type("verdane.vob.hltype_create", vob, VDSTORE_MT_HYPERLINK_TYPE, name,
                       Shape{from_occurs, to_occurs, globalness, master_kind, reserved, attypes, count}, event, dbid);
}

int vob_hltype_redefine(vob_handle_t vob, vob_dbid_t dbid, int from_occurs, int to_occurs, int globalness,
                        int reserved, int master_kind, const vob_dbid_t* attypes, int count,
                        const char* /*view_tag*/, const struct vob_event_info_s* /*event*/) {
    return redefine_type("verdane.vob.hltype_redefine", vob, dbid, VDSTORE_MT_HYPERLINK_TYPE,
                         Shape{from_occurs, to_occurs, globalness, master_kind, reserved, attypes, count});
}

int vob_hltype_delete(vob_handle_t vob, vob_dbid_t dbid, int rmall, const char* /*view_tag*/,
                      const struct vob_event_info_s* /*event*/) {
    return delete_type("verdane.vob.hltype_delete", vob, dbid, VDSTORE_MT_HYPERLINK_TYPE, rmall);
}

int vob_hltype_get_occurs(vob_handle_t vob, vob_dbid_t dbid, int* from_occurs, int* to_occurs) {
    if (int c = enter("verdane.vob.hltype_get_occurs")) return c;
    return guarded([&] {
        TypeRec t = need_type(need_vob(vob), dbid, VDSTORE_MT_HYPERLINK_TYPE);
        if (!from_occurs || !to_occurs) return int(VDCL_ST_BAD_ARGUMENT);
        *from_occurs = t.occurs;
        *to_occurs = t.to_occurs;
        return 0;
    });
}

int vob_eltype_create(vob_handle_t vob, const char* name, const char* manager, vob_dbid_t supertype, int globalness,
                      int reserved1, int reserved2, int reserved3, int ptime, int merge_type,
                      const char* /*view_tag*/, const struct vob_event_info_s* event, vob_dbid_t* dbid) {
    const std::string now = name ? manager_of(name) : std::string();
    return create_type("verdane.vob.eltype_create", vob, VDSTORE_MT_ELEMENT_TYPE, name,
                       Shape{VOB_OCCURS_NULL, 0, globalness}, event, dbid, [&](vdstore::Vob&) {
                           check_element_shape(now, manager, supertype, reserved1, reserved2, reserved3, ptime,
                                               merge_type);
                       });
}

int vob_eltype_redefine(vob_handle_t vob, vob_dbid_t dbid, const char* manager, vob_dbid_t supertype, int globalness,
                        int reserved1, int reserved2, int reserved3, int ptime, int merge_type,
                        const char* /*view_tag*/, const struct vob_event_info_s* /*event*/) {
    return redefine_type("verdane.vob.eltype_redefine", vob, dbid, VDSTORE_MT_ELEMENT_TYPE,
                         Shape{VOB_OCCURS_NULL, 0, globalness}, [&](vdstore::Vob&, const TypeRec& t) {
                             check_element_shape(manager_of(t.name), manager, supertype, reserved1, reserved2, reserved3,
                                                 ptime, merge_type);
                         });
}

int vob_eltype_delete(vob_handle_t vob, vob_dbid_t dbid, int rmall, const char* /*view_tag*/,
                      const struct vob_event_info_s* /*event*/) {
    return delete_type("verdane.vob.eltype_delete", vob, dbid, VDSTORE_MT_ELEMENT_TYPE, rmall);
}

int vob_eltype_get_info(vob_handle_t vob, vob_dbid_t dbid, int* element_mtype, int* ptime) {
    if (int c = enter("verdane.vob.eltype_get_info")) return c;
    return guarded([&] {
        TypeRec t = need_type(need_vob(vob), dbid, VDSTORE_MT_ELEMENT_TYPE);
        if (!element_mtype || !ptime) return int(VDCL_ST_BAD_ARGUMENT);
        *element_mtype = t.name == "directory" ? VDSTORE_MT_DIR_ELEMENT : VDSTORE_MT_FILE_ELEMENT;
        *ptime = 0;
        return 0;
    });
}

int vob_eltype_get_mergetype(vob_handle_t vob, vob_dbid_t dbid, int* merge_type) {
    return type_query("verdane.vob.eltype_get_mergetype", vob, dbid, VDSTORE_MT_ELEMENT_TYPE, merge_type,
                      [](const TypeRec&) { return 0; });
}

}  // extern "C"
