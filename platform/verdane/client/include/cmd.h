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

/* ---- the hyperlinks of an object ------------------------------------------ */

#include "vob.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The hyperlinks of the object of the VOB: of the hyperlink type hltype (a
 * dbid; 0: every type), from the object (direction 1), to it (2) or both
 * (0), by dbid; hyperlinks another VOB keeps are not listed. *records is an
 * array of *count records in the area (the heap area: one block with the
 * texts, released with stg_free; none: null). Each record is the hyperlink's
 * information (vob.h): from_hltype is the hyperlink type, to_text the text
 * of the to end. */
int cmd_utl_linkdump(vob_handle_t vob, vob_dbid_t object, vob_dbid_t hltype, int direction, stg_area_t area,
                     struct vob_hlink_info_s** records, int* count);

#ifdef __cplusplus
}
#endif
