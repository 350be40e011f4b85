// Objects by selector and pathname, mounted VOBs and the view of a path.
#include "vob.h"

#include "frame.h"
#include "imsg.h"
#include "vob_core_internal.h"

#include <algorithm>
#include <cstdlib>

using namespace vdclient;

namespace {

std::string slashes(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// The first component of a tag or a VOB-relative path ("\vob1\dir").
std::string tag_of(const std::string& text) {
    std::string s = slashes(text);
    s.erase(0, s.find_first_not_of('/'));
    return s.substr(0, s.find('/'));
}

struct Found {
    std::shared_ptr<vdstore::Vob> vob;
    int64_t dbid = 0;
};

// A pathname: "pname" the version its view selects, "pname@@" the element,
// "pname@@<branch path>" the branch, "pname@@<version path>" that version.
enum class Want { any, element, version };

Found by_pathname(const std::string& text, Want want) {
    const std::string path = slashes(text);
    const size_t at = path.find("@@");
    vdstore::Target t = vdstore::View::resolve_any(path.substr(0, at), true);
    if (want == Want::element || (want == Want::any && at != std::string::npos && at + 2 == path.size()))
        return Found{t.vob, t.element->dbid};
    if (at != std::string::npos) {
        const std::string suffix = path.substr(at + 2);
        if (want == Want::any) {
            const std::string last = suffix.substr(suffix.rfind('/') + 1);
            if (auto b = t.vob->find_branch(t.element->dbid, last); b && b->path == suffix) return Found{t.vob, b->dbid};
        }
        auto v = t.vob->version_by_path(t.element->dbid, suffix);
        if (!v) throw vdstore::Error(TBS_ST_NOT_FOUND, "No such version: \"" + text + "\"");
        return Found{t.vob, v->dbid};
    }
    if (!t.version) throw vdstore::Error(TBS_ST_NOT_FOUND, "Element has no version to select: \"" + text + "\"");
    return Found{t.vob, t.version->dbid};
}

// The VOB a kind-4 text names: a path in a view, or a tag with a path below.
std::shared_ptr<vdstore::Vob> vob_named(const std::string& text) {
    const std::string path = slashes(text);
    if (vdstore::View::containing(path)) return vdstore::View::resolve_any(path, false).vob;
    return vdstore::Vob::open_tag(tag_of(path));
}

Found by_selector(const Selector& s, vob_handle_t in, int flags) {
    if (is_path_kind(s.kind)) return by_pathname(s.name, Want::any);
    if (s.kind == VOB_OBJSEL_VOB) {
        auto v = vob_named(s.name);
        return Found{v, v->dbid()};
    }
    std::shared_ptr<vdstore::Vob> vob;
    if (!s.context.empty()) {
        Selector c;
        if (int st = parse_selector(s.context, VOB_OBJSEL_VOB, c)) throw vdstore::Error(st, "Bad VOB context");
        vob = vob_named(c.name);
    } else if (flags & VOB_RESOLVE_IN_VOB) {
        auto* o = find_as<VobObject>(from_handle(in), Kind::vob);
        if (!o) throw vdstore::Error(VDCL_ST_BAD_HANDLE, "Not a VOB handle");
        vob = o->vob;
    } else {
        throw vdstore::Error(TBS_ST_INVALID, "The selector names no VOB");
    }
    auto missing = [&] { return vdstore::Error(TBS_ST_NOT_FOUND, "No object \"" + s.name + "\""); };
    switch (s.kind) {
    case VOB_OBJSEL_OID: {
        auto oid = vdstore::Oid::parse(s.name);
        auto o = oid ? vob->object_by_oid(*oid) : std::nullopt;
        if (!o) throw missing();
        return Found{vob, o->first};
    }
    case VOB_OBJSEL_DBID: {
        char* end = nullptr;
        const long long id = std::strtoll(s.name.c_str(), &end, 10);
        if (*end || !vob->object(id)) throw missing();
        return Found{vob, id};
    }
    case VOB_OBJSEL_HLINK: {
        auto h = vob->hyperlink_by_name(s.name);
        if (!h) throw missing();
        return Found{vob, h->dbid};
    }
    default: {
        const int mtype = vob_utl_objsel_kind_to_mtype(s.kind);
        auto t = mtype ? vob->find_type(mtype, s.name) : std::nullopt;
        if (!t) throw missing();
        return Found{vob, t->dbid};
    }
    }
}

int answer(const Found& f, vob_handle_t* vob, vob_dbid_t* dbid) {
    if (vob) *vob = to_handle<vob_handle_t>(vob_handle_of(f.vob));
    if (dbid) *dbid = f.dbid;
    return 0;
}

int resolve_path(const char* call, const char* pname, int flags, vob_handle_t* vob, vob_dbid_t* dbid, Want want) {
    if (int c = enter(call, "flags=" + std::to_string(flags))) return c;
    if (!pname || !*pname || !vob || !dbid) return VDCL_ST_BAD_ARGUMENT;
    return guarded([&] { return answer(by_pathname(pname, want), vob, dbid); });
}

}  // namespace

extern "C" {

int vob_resolve_general(const char* selector, int kind, vob_handle_t vob, int flags, vob_handle_t* out_vob,
                        vob_dbid_t* dbid, tbs_oid_t* oid, int* mtype, void* r1, void* r2, void* r3) {
    if (int c = enter("verdane.vob.resolve_general", "kind=" + std::to_string(kind) + ",flags=" + std::to_string(flags)))
        return c;
    if (!selector || r1 || r2 || r3) return VDCL_ST_BAD_ARGUMENT;
    Selector s;
    if (int st = parse_selector(selector, kind, s)) return st;
    return guarded([&] {
        Found f = by_selector(s, vob, flags);
        if (oid || mtype) {
            auto info = f.vob->object(f.dbid);
            if (!info) return static_cast<int>(TBS_ST_NOT_FOUND);
            if (oid) std::copy(info->oid.bytes.begin(), info->oid.bytes.end(), oid->bytes);
            if (mtype) *mtype = info->mtype;
        }
        return answer(f, out_vob, dbid);
    });
}

int vob_resolve_elem(const char* pname, int flags, vob_handle_t* vob, vob_dbid_t* dbid) {
    return resolve_path("verdane.vob.resolve_elem", pname, flags, vob, dbid, Want::element);
}

int vob_resolve_ver(const char* pname, int flags, vob_handle_t* vob, vob_dbid_t* dbid) {
    return resolve_path("verdane.vob.resolve_ver", pname, flags, vob, dbid, Want::version);
}

int vob_utl_get_mounted_vob_pnames(stg_area_t area, int flags, char*** pnames, int* count) {
    if (int c = enter("verdane.vob.utl_get_mounted_vob_pnames", "flags=" + std::to_string(flags))) return c;
    if (!area || !pnames || !count) return VDCL_ST_BAD_ARGUMENT;
    return guarded([&] {
        std::vector<std::string> names;
        for (const vdstore::VobTag& t : vdstore::Registry::vob_tags())
            if (t.mounted) names.push_back(t.tag);
        char** block = area_texts(area, names);
        if (!block) return static_cast<int>(VDCL_ST_NO_MEMORY);
        *pnames = block;
        *count = static_cast<int>(names.size());
        return 0;
    });
}

int vob_utl_is_mounted_vob_pname(const char* pname) {
    if (enter("verdane.vob.utl_is_mounted_vob_pname")) return 0;
    if (!pname) return 0;
    int mounted = 0;
    guarded([&] {
        auto t = vdstore::Registry::vob_tag(tag_of(pname));
        mounted = t && t->mounted ? 1 : 0;
        return 0;
    });
    return mounted;
}

int vob_utl_get_view_from_path(const char* pname, int quiet, size_t size, char* tag, void* r1, void* r2, void* r3,
                               void* r4, void* r5, void* r6, void* r7) {
    if (int c = enter("verdane.vob.utl_get_view_from_path", "quiet=" + std::to_string(quiet))) return c;
    if (!pname || !tag || r1 || r2 || r3 || r4 || r5 || r6 || r7) return VDCL_ST_BAD_ARGUMENT;
    return guarded([&] {
        const std::string path = slashes(pname);
        auto v = vdstore::View::containing(path.substr(0, path.find("@@")));
        if (!v) {
            if (!quiet) imsg_print(IMSG_K_ERROR, "Pathname is not within a view: \"%s\"\n", -1, pname);
            return 1003;
        }
        return copy_out(v->tag().tag, tag, size);
    });
}

}  // extern "C"
