/* Storage-pool maps: a map text is pieces "name=path" separated by ";"; a
 * mount-option text (options separated by ",") carries one in its option
 * "poolmap=<map>". The pools are allocated in the caller's storage area (the
 * heap area: one block, released with stg_free). */
#pragma once

#include "vdclient.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct poolmap_pool {
    char* name;
    char* path;
} poolmap_pool_t;

/* The pools of a map text, in order; VDCL_ST_BAD_MAP for a piece without a
 * name or a path. An empty text has no pools (*pools null, *count 0). */
int poolmap_crack_mapstring(stg_area_t area, const char* map, poolmap_pool_t** pools, int* count);
/* The pools of the poolmap option of a mount-option text; none without it. */
int poolmap_crack_mntopts(stg_area_t area, const char* options, poolmap_pool_t** pools, int* count);

#ifdef __cplusplus
}
#endif
