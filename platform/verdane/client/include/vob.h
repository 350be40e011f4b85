/* The VOB service: opened VOBs and their objects, types, elements,
 * versions, branches, hyperlinks, events, locks and attribute values, over
 * the VOB store.
 *
 * An object is named by its VOB handle and its dbid. VOB handles stay valid
 * for the life of the process; the handles of walks (cursors, hyperlinks,
 * events) belong to their VOB. Cursor walks hand out at most 32 items a
 * call and leave the cursor open while they hand out items; the call that
 * finds nothing left closes it (the cursor becomes null) and answers a
 * count of 0. A batch size outside 1..32 is refused (VDCL_ST_BAD_BATCH).
 * Meta-types are the store's (vdstore/metatype.h). Every call takes part in
 * the site's fault plan as "verdane.vob.<call>". */
#pragma once

#include "vdclient.h"

#include "vdstore/metatype.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct vob_handle_s* vob_handle_t;          /* an opened VOB */
typedef int64_t vob_dbid_t;                          /* an object of a VOB */
typedef struct vob_cursor_s* vob_cursor_t;          /* a walk over objects */
typedef struct vob_hlink_handle_s* vob_hlink_handle_t;
typedef struct vob_event_handle_s* vob_event_handle_t;

/* The most items one call of a walk hands out. */
#define VOB_MAX_BATCH 32

/* ---- VOBs, resolution and selectors ------------------------------------ */

/* The handle of the VOB with the tag (a leading "\" or "/" ignored); flags
 * is reserved (0). An unknown tag answers TBS_ST_NOT_FOUND. The same VOB
 * always answers the same handle. */
int vob_resolve_vob(const char* tag, int flags, vob_handle_t* vob);

/* The dbid of the object of the meta-type named name in the VOB: a type
 * (element, branch, attribute, hyperlink, trigger or label type). No such
 * object answers 1002. */
int vob_obj_resolve(vob_handle_t vob, int mtype, const char* name, vob_dbid_t* dbid);

/* ---- objects: names, ids, attributes, triggers, locks, protection ------ */

/* ---- events and attribute values ---------------------------------------- */

/* ---- types ---------------------------------------------------------------- */

/* ---- elements, versions and branches ------------------------------------ */

/* ---- hyperlinks ------------------------------------------------------------ */

#ifdef __cplusplus
}
#endif
