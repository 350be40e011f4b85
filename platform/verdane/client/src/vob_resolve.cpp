// VOBs by tag, and objects by meta-type and name.
#include "vob.h"

#include "frame.h"

using namespace vdclient;

extern "C" {

int vob_resolve_vob(const char* tag, int flags, vob_handle_t* vob) {
    if (int c = enter("verdane.vob.resolve_vob", "flags=" + std::to_string(flags))) return c;
    if (!tag || !vob) return VDCL_ST_BAD_ARGUMENT;
    std::string name = tag;
    if (!name.empty() && (name[0] == '\\' || name[0] == '/')) name.erase(0, 1);
    if (name.empty()) return VDCL_ST_BAD_ARGUMENT;
    return guarded([&] {
        *vob = to_handle<vob_handle_t>(vob_handle_of(vdstore::Vob::open_tag(name)));
        return 0;
    });
}

int vob_obj_resolve(vob_handle_t vob, int mtype, const char* name, vob_dbid_t* dbid) {
    if (int c = enter("verdane.vob.obj_resolve", "mtype=" + std::to_string(mtype))) return c;
    vdstore::Vob* v = vob_of(from_handle(vob));
    if (!v) return VDCL_ST_BAD_HANDLE;
    if (!name || !dbid) return VDCL_ST_BAD_ARGUMENT;
    if (!is_type(mtype)) return VDCL_ST_BAD_ARGUMENT;
    return guarded([&] {
        auto t = v->find_type(mtype, name);
        if (!t) return 1002;
        *dbid = t->dbid;
        return 0;
    });
}

}  // extern "C"
