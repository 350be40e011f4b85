/* The command library: what the command tool knows, for programs. */
#pragma once

#include "vdclient.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The tags of the VOBs this host sees (the VOB tags of the default region),
 * each with a leading backslash ("\vob1"), in tag order: an array of *count
 * texts in the area (the heap area: one block, released with stg_free).
 * flags: 0. */
int cmd_utl_get_avobs(stg_area_t area, int flags, char*** tags, int* count);

#ifdef __cplusplus
}
#endif
