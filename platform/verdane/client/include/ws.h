/* Snapshot-view workspaces: the snapshot views registered on this host, a
 * workspace's handle and its load scopes (paths relative to the view's
 * root). A dynamic view, or a path in one, answers VDCL_ST_NOT_SNAPSHOT. */
#pragma once

#include "view.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ws_handle_s* ws_handle_t;

typedef struct ws_registered_view {
    char* tag;
    char* root;
} ws_registered_view_t;

typedef struct ws_registered_list {
    int count;
    ws_registered_view_t* views;
} ws_registered_list_t;

int ws_get_registered_list(ws_registered_list_t* list);
void ws_free_registered_list(ws_registered_list_t* list);

/* The workspace whose root holds the path; of a view handle. */
int ws_get_handle(const char* path, int flags, ws_handle_t* ws);
int ws_get_handle_by_viewh(view_handle_t view, ws_handle_t* ws);
/* Frees the handle and sets *ws to null. */
int ws_free_handle(ws_handle_t* ws);

/* The load scopes in the order they were loaded (a heap block freed with
 * ws_free_scopes); ws_load_scopes adds paths (relative to the root, or
 * absolute below it; a path outside the root is refused). */
int ws_get_scopes(ws_handle_t ws, char*** scopes, int* count);
int ws_free_scopes(ws_handle_t ws, char** scopes, int count);
int ws_load_scopes(ws_handle_t ws, const char* const* paths, int count);

#ifdef __cplusplus
}
#endif
