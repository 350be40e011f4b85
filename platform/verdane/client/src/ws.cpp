// Workspaces of snapshot views. Every view of the site is dynamic, so no
// workspace handle is ever made and the handle calls refuse what they get.
#include "ws.h"

#include "frame.h"

#include "tbs.h"

using namespace vdclient;

extern "C" {

int ws_get_registered_list(ws_registered_list_t* list) {
    if (int c = enter("verdane.ws.get_registered_list")) return c;
    if (!list) return VDCL_ST_BAD_ARGUMENT;
    list->count = 0;
    list->views = nullptr;
    return 0;
}

void ws_free_registered_list(ws_registered_list_t* list) {
    enter("verdane.ws.free_registered_list");
    if (!list) return;
    for (int i = 0; i < list->count; ++i) {
        stg_free(list->views[i].tag);
        stg_free(list->views[i].root);
    }
    stg_free(list->views);
    list->views = nullptr;
    list->count = 0;
}

int ws_get_handle(const char* path, int flags, ws_handle_t* ws) {
    if (int c = enter("verdane.ws.get_handle", "flags=" + std::to_string(flags))) return c;
    if (!path || !ws) return VDCL_ST_BAD_ARGUMENT;
    *ws = nullptr;
    return guarded([&] {
        return vdstore::View::containing(path) ? static_cast<int>(VDCL_ST_NOT_SNAPSHOT)
                                               : static_cast<int>(TBS_ST_NOT_FOUND);
    });
}

int ws_get_handle_by_viewh(view_handle_t view, ws_handle_t* ws) {
    if (int c = enter("verdane.ws.get_handle_by_viewh")) return c;
    if (!ws) return VDCL_ST_BAD_ARGUMENT;
    *ws = nullptr;
    int flag = 0;
    if (int rc = view_ws_is_ws_view(view, &flag)) return rc;
    return VDCL_ST_NOT_SNAPSHOT;
}

int ws_free_handle(ws_handle_t* ws) {
    if (int c = enter("verdane.ws.free_handle")) return c;
    if (!ws) return VDCL_ST_BAD_ARGUMENT;
    *ws = nullptr;
    return VDCL_ST_BAD_HANDLE;
}

int ws_get_scopes(ws_handle_t ws, char*** scopes, int* count) {
    if (int c = enter("verdane.ws.get_scopes")) return c;
    return VDCL_ST_BAD_HANDLE;
}

int ws_free_scopes(ws_handle_t ws, char** scopes, int count) {
    if (int c = enter("verdane.ws.free_scopes")) return c;
    return VDCL_ST_BAD_HANDLE;
}

int ws_load_scopes(ws_handle_t ws, const char* const* paths, int count) {
    if (int c = enter("verdane.ws.load_scopes", "count=" + std::to_string(count))) return c;
    return VDCL_ST_BAD_HANDLE;
}

}  // extern "C"
