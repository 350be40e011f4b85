// View handles and the view service over the store's views.
#include "view.h"

#include "frame.h"
#include "view_internal.h"

#include "tbs.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace vdclient {
namespace {

// The registered tag, or TBS_ST_NOT_FOUND (a malformed tag: the store's code).
int registered(const char* tag, vdstore::ViewTag* out) {
    if (!tag) return VDCL_ST_BAD_ARGUMENT;
    return guarded([&] {
        auto t = vdstore::Registry::view_tag(tag);
        if (!t) return static_cast<int>(TBS_ST_NOT_FOUND);
        if (out) *out = *t;
        return 0;
    });
}

bool reserved_null(std::initializer_list<void*> outs) {
    for (void* p : outs)
        if (p) return false;
    return true;
}

// The tag a view lookup found, checked against the registry.
int answer_tag(const std::optional<std::string>& tag, char* buf, size_t size) {
    if (!tag || tag->empty()) return VIEW_ST_NO_VIEW;
    vdstore::ViewTag t;
    if (int rc = registered(tag->c_str(), &t)) return rc;
    return copy_out(t.tag, buf, size);
}

}  // namespace
}  // namespace vdclient

using namespace vdclient;

extern "C" {

int view_get_handle_by_tag(const char* tag, int flags, view_handle_t* view) {
    if (int c = enter("verdane.view.get_handle_by_tag", "flags=" + std::to_string(flags))) return c;
    if (!view) return VDCL_ST_BAD_ARGUMENT;
    auto v = std::make_unique<ViewObject>();
    if (int rc = registered(tag, &v->tag)) return rc;
    *view = to_handle<view_handle_t>(add_object(Kind::view, std::move(v)));
    return 0;
}

int view_free_handle(view_handle_t view) {
    if (int c = enter("verdane.view.free_handle")) return c;
    return remove_object(from_handle(view), Kind::view) ? 0 : VDCL_ST_BAD_HANDLE;
}

int view_cdview_view_info(char* tag, size_t size, void* r1, void* r2, void* r3, void* r4, void* r5, void* r6,
                          void* r7) {
    if (int c = enter("verdane.view.cdview_view_info")) return c;
    if (!reserved_null({r1, r2, r3, r4, r5, r6, r7})) return VDCL_ST_BAD_ARGUMENT;
    return guarded([&] {
        std::error_code ec;
        const fs::path cwd = fs::current_path(ec);
        if (ec) return tbs_errno2status(ec.value());
        auto v = vdstore::View::containing(cwd);
        return answer_tag(v ? std::optional<std::string>(v->tag().tag) : std::nullopt, tag, size);
    });
}

int view_current_view_info(char* tag, size_t size, void* r1, void* r2, void* r3, void* r4, void* r5, void* r6,
                           void* r7) {
    if (int c = enter("verdane.view.current_view_info")) return c;
    if (!reserved_null({r1, r2, r3, r4, r5, r6, r7})) return VDCL_ST_BAD_ARGUMENT;
    const char* set = std::getenv(VIEW_SET_VIEW_VARIABLE);
    return answer_tag(set ? std::optional<std::string>(set) : std::nullopt, tag, size);
}

int view_tag_name(view_handle_t view, size_t size, char* tag) {
    if (int c = enter("verdane.view.tag_name")) return c;
    ViewObject* v = view_of(view);
    return v ? copy_out(v->tag.tag, tag, size) : VDCL_ST_BAD_HANDLE;
}

int view_oid(view_handle_t view, tbs_uuid_t* uuid) {
    if (int c = enter("verdane.view.oid")) return c;
    ViewObject* v = view_of(view);
    if (!v) return VDCL_ST_BAD_HANDLE;
    if (!uuid) return VDCL_ST_BAD_ARGUMENT;
    *uuid = to_uuid(v->tag.uuid);
    return 0;
}

int view_root_exists(const char* tag) {
    if (enter("verdane.view.root_exists")) return 0;
    vdstore::ViewTag t;
    std::error_code ec;
    return registered(tag, &t) == 0 && fs::is_directory(t.root, ec) ? 1 : 0;
}

int view_register_view_tag(const char* tag, int flags) {
    if (int c = enter("verdane.view.register_view_tag", "flags=" + std::to_string(flags))) return c;
    return registered(tag, nullptr);
}

int view_set_current_view_chdir(const char* tag) {
    if (int c = enter("verdane.view.set_current_view_chdir")) return c;
    vdstore::ViewTag t;
    if (int rc = registered(tag, &t)) return rc;
    if (::chdir(t.root.c_str()) != 0) return tbs_errno2status(errno);
    ::setenv(VIEW_SET_VIEW_VARIABLE, t.tag.c_str(), 1);
    return 0;
}

int view_remove_mappings(const char* tag, int flags) {
    if (int c = enter("verdane.view.remove_mappings", "flags=" + std::to_string(flags))) return c;
    return registered(tag, nullptr);
}

int view_mfs_unregister_tag(const char* tag, int flags) {
    if (int c = enter("verdane.view.mfs_unregister_tag", "flags=" + std::to_string(flags))) return c;
    return registered(tag, nullptr);
}

int view_inval_view(const char* tag, int flags, int* answer) {
    if (int c = enter("verdane.view.inval_view", "flags=" + std::to_string(flags))) return c;
    if (answer) *answer = 0;
    return registered(tag, nullptr);
}

int view_mfs_inval_view(const char* tag, int flags) {
    if (int c = enter("verdane.view.mfs_inval_view", "flags=" + std::to_string(flags))) return c;
    return registered(tag, nullptr);
}

int view_server_exit(view_handle_t view) {
    if (int c = enter("verdane.view.server_exit")) return c;
    return view_of(view) ? 0 : VDCL_ST_BAD_HANDLE;
}

int view_get_config_spec(view_handle_t view, const char* path, int flags) {
    if (int c = enter("verdane.view.get_config_spec", "flags=" + std::to_string(flags))) return c;
    ViewObject* v = view_of(view);
    if (!v) return VDCL_ST_BAD_HANDLE;
    if (!path) return VDCL_ST_BAD_ARGUMENT;
    return guarded([&] {
        const std::string spec = vdstore::View::open(v->tag.tag).config_spec().text;
        errno = 0;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!(out << spec) || !out.flush()) return static_cast<int>(tbs_errno2status(errno ? errno : EIO));
        return 0;
    });
}

int view_set_spec(view_handle_t view, const char* path) {
    if (int c = enter("verdane.view.set_spec")) return c;
    ViewObject* v = view_of(view);
    if (!v) return VDCL_ST_BAD_HANDLE;
    if (!path) return VDCL_ST_BAD_ARGUMENT;
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return tbs_errno2status(errno ? errno : ENOENT);
    std::ostringstream text;
    text << in.rdbuf();
    return guarded([&] {
        vdstore::View::open(v->tag.tag).set_config_spec(text.str());
        return 0;
    });
}

int view_frz_get_freeze_state(view_handle_t view, int* state) {
    if (int c = enter("verdane.view.frz_get_freeze_state")) return c;
    if (!view_of(view)) return VDCL_ST_BAD_HANDLE;
    if (!state) return VDCL_ST_BAD_ARGUMENT;
    *state = 0;
    return 0;
}

int view_getprop(view_handle_t view, int property, int* value) {
    if (int c = enter("verdane.view.getprop", "property=" + std::to_string(property))) return c;
    ViewObject* v = view_of(view);
    if (!v) return VDCL_ST_BAD_HANDLE;
    if (!value) return VDCL_ST_BAD_ARGUMENT;
    auto text = reg_get(views_key(v->tag), "Property" + std::to_string(property));
    *value = text ? std::atoi(text->c_str()) : 0;
    return 0;
}

int view_setprop(view_handle_t view, int property, int value) {
    if (int c = enter("verdane.view.setprop", "property=" + std::to_string(property))) return c;
    ViewObject* v = view_of(view);
    if (!v) return VDCL_ST_BAD_HANDLE;
    return reg_put(views_key(v->tag), "Property" + std::to_string(property), std::to_string(value));
}

int view_ws_is_ws_tag(const char* tag, int* flag) {
    if (int c = enter("verdane.view.ws_is_ws_tag")) return c;
    if (!flag) return VDCL_ST_BAD_ARGUMENT;
    vdstore::ViewTag t;
    if (int rc = registered(tag, &t)) return rc;
    *flag = t.snapshot ? 1 : 0;
    return 0;
}

int view_ws_is_ws_view(view_handle_t view, int* flag) {
    if (int c = enter("verdane.view.ws_is_ws_view")) return c;
    ViewObject* v = view_of(view);
    if (!v) return VDCL_ST_BAD_HANDLE;
    if (!flag) return VDCL_ST_BAD_ARGUMENT;
    *flag = v->tag.snapshot ? 1 : 0;
    return 0;
}

int view_ws_lookup_pn(const char* path, int f1, int f2, int f3, tbs_uuid_t* replica, tbs_uuid_t* oid,
                      size_t size, char* vob_tag) {
    if (int c = enter("verdane.view.ws_lookup_pn")) return c;
    if (!path || !replica || !oid) return VDCL_ST_BAD_ARGUMENT;
    return guarded([&] {
        vdstore::Target t = vdstore::View::resolve_any(path, true);
        *replica = to_uuid(t.vob->replica());
        *oid = to_uuid(t.version ? t.version->oid : t.element ? t.element->oid : t.vob->oid());
        return copy_out(t.vob->tag(), vob_tag, size);
    });
}

}  // extern "C"
