/* The view root of the version file system. The site's views are served by
 * the client library itself, so the view root is there whenever the site is;
 * nothing is opened in the machine's file system. */
#pragma once

#include "vdclient.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct verfs_view_root_s* verfs_view_root_t;

/* Opens the view root into *root (closed with verfs_view_root_close). A
 * failure is printed as an error unless silent is non-zero. */
int verfs_view_root_open_sil(verfs_view_root_t* root, int silent);
int verfs_view_root_close(verfs_view_root_t root);

#ifdef __cplusplus
}
#endif
