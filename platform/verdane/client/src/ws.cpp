// Workspaces of snapshot views: the snapshot views of this host, their
// handles and their load scopes. A snapshot view's load scopes are paths
// relative to its root, kept in the site's registry with the view's other
// values (value LoadScopes, one scope a line).
#include "ws.h"

#include "frame.h"
#include "view_internal.h"

#include "tbs.h"

#include <algorithm>
#include <sstream>

using namespace vdclient;

namespace {

// Hands out handles to snapshot views and keeps the list of load scopes of each. A handle stands
// for a WsObject holding a copy of the view's tag, made by new_handle and looked up again by ws_of
// in the scope calls. The scopes are not cached in the object: scopes_of reads them from the
// registry on each call, and ws_load_scopes writes the whole list back. Lists given to the caller
// are heap memory with a release call of their own, and ws_free_scopes needs the handle to be
// still open.
struct WsObject : Object {
    vdstore::ViewTag tag;
};

WsObject* ws_of(ws_handle_t ws) { return find_as<WsObject>(from_handle(ws), Kind::workspace); }

// Refuses a view that is not a snapshot before anything is registered, so both ways of getting a
// handle share this check.
int new_handle(const vdstore::ViewTag& t, ws_handle_t* ws) {
    if (!t.snapshot) return VDCL_ST_NOT_SNAPSHOT;
    auto o = std::make_unique<WsObject>();
    o->tag = t;
    *ws = to_handle<ws_handle_t>(add_object(Kind::workspace, std::move(o)));
    return 0;
}

std::vector<std::string> scopes_of(const vdstore::ViewTag& t) {
    std::vector<std::string> out;
    // A view without the value reads as an empty text and so as no scopes.
    std::istringstream in(reg_get(views_key(t), "LoadScopes").value_or(""));
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// A scope as kept: relative to the root, "/" separated, no "." or "..".
std::optional<std::string> scope_text(const vdstore::ViewTag& t, const char* path) {
    std::string p = path;
    // Must come before the path is built: on POSIX a backslash is an ordinary character of a name,
    // and "src\lib" would be a single component.
    std::replace(p.begin(), p.end(), '\\', '/');
    std::filesystem::path rel = std::filesystem::path(p).lexically_normal();
    if (rel.is_absolute()) {
        // With the root /v/s, /v/s/src becomes "src" and /v/other becomes "../other", which the
        // last check refuses. A relative path skips this step and counts from the view root, not
        // from the current directory.
        rel = rel.lexically_relative(t.root.lexically_normal());
        if (rel.empty()) return std::nullopt;
    }
    std::string text = rel.generic_string();
    while (!text.empty() && text.back() == '/') text.pop_back();
    // The root itself has become "." by now, and a path that climbs out, such as a/../../b, has
    // become "../b"; both are refused.
    if (text.empty() || text == "." || text.rfind("..", 0) == 0) return std::nullopt;
    return text;
}

}  // namespace

extern "C" {

int ws_get_registered_list(ws_registered_list_t* list) {
    if (int c = enter("verdane.ws.get_registered_list")) return c;
    if (!list) return VDCL_ST_BAD_ARGUMENT;
    // Cleared before the search, so that a failure or an empty result leaves a list that
    // ws_free_registered_list can take.
    list->count = 0;
    list->views = nullptr;
    return guarded([&] {
        const std::string host = vdstore::current_host();
        std::vector<vdstore::ViewTag> views;
        // Goes through the views of every region; a tag that names no host counts as one of this
        // host.
        for (const auto& region : vdstore::Registry::regions())
            for (auto& t : vdstore::Registry::view_tags(region))
                if (t.snapshot && (t.host.empty() || t.host == host)) views.push_back(std::move(t));
        if (views.empty()) return 0;
        auto* out = static_cast<ws_registered_view_t*>(stg_malloc(views.size() * sizeof(ws_registered_view_t)));
        if (!out) return static_cast<int>(VDCL_ST_NO_MEMORY);
        for (size_t i = 0; i < views.size(); ++i) {
            out[i].tag = stg_strdup(views[i].tag.c_str());
            out[i].root = stg_strdup(views[i].root.string().c_str());
            // The count takes in the current entry before its strings are checked, so a failure
            // releases that entry too: if the second of three fails, count is 2 and entries 0 and
            // 1 are freed.
            list->count = static_cast<int>(i + 1);
            list->views = out;
            if (!out[i].tag || !out[i].root) {
                ws_free_registered_list(list);
                return static_cast<int>(VDCL_ST_NO_MEMORY);
            }
        }
        return 0;
    });
}

void ws_free_registered_list(ws_registered_list_t* list) {
    // The result of enter is ignored, so a planned fault does not keep the list from being
    // released.
    enter("verdane.ws.free_registered_list");
    if (!list) return;
    for (int i = 0; i < list->count; ++i) {
        stg_free(list->views[i].tag);
        stg_free(list->views[i].root);
    }
    stg_free(list->views);
    // Leaves an empty list behind, so a second call has no entries to walk.
    list->views = nullptr;
    list->count = 0;
}

int ws_get_handle(const char* path, int flags, ws_handle_t* ws) {
    if (int c = enter("verdane.ws.get_handle", "flags=" + std::to_string(flags))) return c;
    if (!path || !ws) return VDCL_ST_BAD_ARGUMENT;
    *ws = nullptr;
    return guarded([&] {
        auto v = vdstore::View::containing(path);
        // The cast keeps int as the type of each return, since a lambda's deduced return type must
        // be the same in all of them.
        if (!v) return static_cast<int>(TBS_ST_NOT_FOUND);
        return new_handle(v->tag(), ws);
    });
}

int ws_get_handle_by_viewh(view_handle_t view, ws_handle_t* ws) {
    if (int c = enter("verdane.ws.get_handle_by_viewh")) return c;
    if (!ws) return VDCL_ST_BAD_ARGUMENT;
    *ws = nullptr;
    ViewObject* v = view_of(view);
    if (!v) return VDCL_ST_BAD_HANDLE;
    return new_handle(v->tag, ws);
}

int ws_free_handle(ws_handle_t* ws) {
    if (int c = enter("verdane.ws.free_handle")) return c;
    if (!ws) return VDCL_ST_BAD_ARGUMENT;
    // A null handle and one that is not an open workspace both end as VDCL_ST_BAD_HANDLE, and the
    // caller's variable is cleared either way.
    const bool known = *ws && remove_object(from_handle(*ws), Kind::workspace);
    *ws = nullptr;
    return known ? 0 : VDCL_ST_BAD_HANDLE;
}

int ws_get_scopes(ws_handle_t ws, char*** scopes, int* count) {
    if (int c = enter("verdane.ws.get_scopes")) return c;
    WsObject* w = ws_of(ws);
    if (!w) return VDCL_ST_BAD_HANDLE;
    if (!scopes || !count) return VDCL_ST_BAD_ARGUMENT;
    return guarded([&] {
        const std::vector<std::string> list = scopes_of(w->tag);
        // The pointers and their texts have to be one block, as ws_free_scopes releases them with
        // a single stg_free.
        char** out = area_texts(VDCL_HEAP_AREA, list);
        if (!out) return static_cast<int>(VDCL_ST_NO_MEMORY);
        *scopes = out;
        *count = static_cast<int>(list.size());
        return 0;
    });
}

// count only goes into the fault-plan detail. Call this before ws_free_handle: with a closed
// handle it returns VDCL_ST_BAD_HANDLE and frees nothing.
int ws_free_scopes(ws_handle_t ws, char** scopes, int count) {
    if (int c = enter("verdane.ws.free_scopes", "count=" + std::to_string(count))) return c;
    if (!ws_of(ws)) return VDCL_ST_BAD_HANDLE;
    stg_free(scopes);
    return 0;
}

// Adds to the scopes already kept and never drops one. The list is written only after each path
// has passed, so one bad path leaves the registry unchanged.
int ws_load_scopes(ws_handle_t ws, const char* const* paths, int count) {
    if (int c = enter("verdane.ws.load_scopes", "count=" + std::to_string(count))) return c;
    WsObject* w = ws_of(ws);
    if (!w) return VDCL_ST_BAD_HANDLE;
    if (count < 0 || (count && !paths)) return VDCL_ST_BAD_ARGUMENT;
    return guarded([&] {
        std::vector<std::string> list = scopes_of(w->tag);
        for (int i = 0; i < count; ++i) {
            if (!paths[i]) return static_cast<int>(VDCL_ST_BAD_ARGUMENT);
            auto s = scope_text(w->tag, paths[i]);
            if (!s) return static_cast<int>(VDCL_ST_BAD_ARGUMENT);
            // Compares the kept form, so "src", "src/" and "./src" add one scope between them.
            if (std::find(list.begin(), list.end(), *s) == list.end()) list.push_back(*s);
        }
        std::string text;
        for (const auto& s : list) text += s + "\n";
        return reg_put(views_key(w->tag), "LoadScopes", text);
    });
}

}  // extern "C"
