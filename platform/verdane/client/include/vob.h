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

/* Event records of changing calls (the user, host, comment and view of a
 * change); null takes the current user and host and no comment. */
struct vob_event_info_s;

/* Version id texts name a version on its branch chain with backslashes:
 * "\main\3", "\main\dev\0", "\main\CHECKEDOUT"; forward slashes are
 * taken as well. Dbids answered as 0 mean "none". */

/* The version of the element an id text names; none: TBS_ST_NOT_FOUND. */
int vob_elem_idstr_to_version(vob_handle_t vob, vob_dbid_t elem, const char* idstr, vob_dbid_t* version);
/* The version of the element the view (by tag) selects through its config
 * spec. checked_in nonzero answers, for a checked-out version, the version
 * it was checked out from. Nothing selected: TBS_ST_NOT_FOUND. */
int vob_elem_get_view_version(vob_handle_t vob, vob_dbid_t elem, const char* view_tag, unsigned char checked_in,
                              vob_dbid_t* version);

/* The version's id text into buf of size bytes. */
int vob_ver_get_idstr(vob_handle_t vob, vob_dbid_t version, size_t size, char* buf);
/* The predecessor: the previous version of the branch; for version 0 of a
 * sub-branch the version it sprouts from; 0 for the element's first version. */
int vob_ver_get_pred_ver(vob_handle_t vob, vob_dbid_t version, vob_dbid_t* pred);
int vob_ver_get_elem(vob_handle_t vob, vob_dbid_t version, vob_dbid_t* elem);
int vob_ver_get_branch(vob_handle_t vob, vob_dbid_t version, vob_dbid_t* branch);
/* *checked_out = 1 for a checked-out version, else 0. */
int vob_ver_is_checked_out(vob_handle_t vob, vob_dbid_t version, int* checked_out);

/* Puts a label of the label type (by dbid; name, when not null, must be its
 * name) on the version. An existing label of the type where its occurrence
 * forbids another is refused (TBS_ST_EXISTS) unless replace, which moves
 * it: *moved_from is then the version it came from, else 0. *label is the
 * new label object. view_tag is the view the caller names the version in
 * (may be null). */
int vob_ver_add_label(vob_handle_t vob, vob_dbid_t version, vob_dbid_t lbtype, const char* name, vob_dbid_t* moved_from,
                      unsigned char replace, const char* view_tag, const struct vob_event_info_s* event,
                      vob_dbid_t* label);
/* *has = 1 when a label of the type is on the version, else 0. */
int vob_ver_has_label(vob_handle_t vob, vob_dbid_t version, vob_dbid_t lbtype, int* has);
/* Takes the label of the type off the version; none there: TBS_ST_NOT_FOUND. */
int vob_ver_drop_label(vob_handle_t vob, vob_dbid_t version, vob_dbid_t lbtype, const char* view_tag,
                       const struct vob_event_info_s* event);
/* A walk over the label types of the version's labels, by name: up to max
 * dbids into lbtypes. */
int vob_ver_next_labels(vob_handle_t vob, vob_dbid_t version, vob_cursor_t* cursor, int max, vob_dbid_t* lbtypes,
                        int* count);
/* The merge hyperlink (type "Merge") between the version and the other
 * version of the same VOB, in either direction; none: TBS_ST_NOT_FOUND. */
int vob_ver_find_merge(vob_handle_t vob, vob_dbid_t version, vob_dbid_t other, vob_dbid_t* hlink);

/* The branch's path with backslashes ("\main\dev") into buf of size bytes. */
int vob_branch_get_pname(vob_handle_t vob, vob_dbid_t branch, size_t size, char* buf);
int vob_branch_get_elem(vob_handle_t vob, vob_dbid_t branch, vob_dbid_t* elem);
/* The highest checked-in version of the branch. */
int vob_branch_get_latest_ver(vob_handle_t vob, vob_dbid_t branch, vob_dbid_t* version);
/* The version the branch sprouts from; 0 for main. */
int vob_branch_get_pred_ver(vob_handle_t vob, vob_dbid_t branch, vob_dbid_t* version);

/* ---- hyperlinks ------------------------------------------------------------ */

/* Well-known hyperlink types of vob_hlink_create_wk. */
#define VOB_WK_HLTYPE_MERGE 1 /* "Merge" */

/* A hyperlink as the VOB keeping it sees it: its two ends, each with the
 * VOB handle, the hyperlink type's dbid in that VOB, the object (0: none)
 * and the text. An end in a VOB that cannot be opened, or whose object is
 * gone, is unavailable. Texts lie in the caller's area. */
struct vob_hlink_info_s {
    int type_unavailable;  /* nonzero: the hyperlink's type cannot be given */
    vob_handle_t vob;      /* the VOB whose information this is */
    vob_dbid_t hlink;      /* the hyperlink's dbid there */
    char* name;            /* "<type>@<dbid>@<vob tag>" */
    int from_unavailable;
    vob_handle_t from_vob;
    vob_dbid_t from_hltype;
    vob_dbid_t from_obj;
    char* from_text;
    int from_remote;       /* nonzero: the from end lies in another VOB */
    int to_unavailable;
    vob_handle_t to_vob;
    vob_dbid_t to_hltype;
    vob_dbid_t to_obj;     /* 0: single-ended */
    char* to_text;
    int to_remote;         /* nonzero: the to end lies in another VOB */
};

/* An appearance of a hyperlink on an object: a hyperlink kept in the VOB,
 * or the arrow another VOB's hyperlink leaves on one of its objects. Ids
 * are the VOBs' family uuids and the objects' ids; a missing end is null. */
struct vob_hlink_arrow_s {
    int arrow;             /* nonzero: the hyperlink is kept in another VOB */
    int reserved;
    vob_dbid_t hltype;     /* the hyperlink type in this VOB; 0 when it has none */
    tbs_oid_t hlink_vob, hlink;
    tbs_oid_t from_vob, from_obj;
    tbs_oid_t to_vob, to_obj;
};

/* A new hyperlink of the type (by dbid in vob) from the object from of vob
 * to the object to of to_vob (0: single-ended; another VOB: an arrow there).
 * to_anchor, anchor_text, flag1, flag2 and reserved are taken as given and
 * have no effect here; from_view and to_view name the views the caller
 * names the ends in (may be null). *hlink is the new hyperlink in vob. */
int vob_hlink_create(vob_handle_t vob, vob_dbid_t hltype, vob_dbid_t from, const char* from_text, const char* to_text,
                     vob_handle_t to_vob, vob_dbid_t to, vob_dbid_t to_anchor, const char* anchor_text, int flag1,
                     int flag2, int reserved, const char* from_view, const char* to_view,
                     const struct vob_event_info_s* event, vob_dbid_t* hlink);
/* A hyperlink of a well-known type (VOB_WK_HLTYPE_...) from a to b, kept
 * in a's VOB; another number: VDCL_ST_BAD_ARGUMENT. */
int vob_hlink_create_wk(vob_handle_t vob_a, vob_dbid_t a, vob_handle_t vob_b, vob_dbid_t b, int wk,
                        const char* from_view, const char* to_view, const struct vob_event_info_s* event,
                        vob_dbid_t* hlink);
/* Removes the hyperlink (and its arrow in another VOB). */
int vob_hlink_delete(vob_handle_t vob, vob_dbid_t hlink, const char* view_tag, const struct vob_event_info_s* event);

/* The hyperlink's information, its texts in area. */
int vob_hlink_get_info(vob_handle_t vob, vob_dbid_t hlink, stg_area_t area, struct vob_hlink_info_s* info);
/* The hyperlink's id text "<type>@<dbid>@<vob tag>" into buf of size bytes. */
int vob_hlink_get_idstr(vob_handle_t vob, vob_dbid_t hlink, size_t size, char* buf);
/* One-line descriptions of a hyperlink in area: both ends, each named by
 * its name when not null; or one end (from_end nonzero: the from end). */
int vob_hlink_fmt_info(const struct vob_hlink_info_s* info, const char* from_name, const char* to_name,
                       stg_area_t area, char** text);
int vob_hlink_fmt_single_ended_info(const struct vob_hlink_info_s* info, int from_end, const char* name,
                                    stg_area_t area, char** text);

/* Hyperlink handles (from the walks) of vob. */
/* The appearance's record. */
int vob_hlink_hlinkh_get_arrow(vob_handle_t vob, vob_hlink_handle_t hlinkh, struct vob_hlink_arrow_s* arrow);
/* The hyperlink behind the handle: its VOB and dbid there. */
int vob_hlink_hlinkh_get_hlink(vob_handle_t vob, vob_hlink_handle_t hlinkh, vob_handle_t* hlink_vob,
                               vob_dbid_t* hlink);
/* The object the hyperlink starts from and the hyperlink, both in vob; an
 * arrow of another VOB's hyperlink: VDCL_ST_FOREIGN. */
int vob_hlink_hlinkh_get_info(vob_handle_t vob, vob_hlink_handle_t hlinkh, vob_dbid_t* from, vob_dbid_t* hlink);
/* A walk over the hyperlinks of the type (by dbid) kept in vob, by dbid:
 * up to max hyperlink handles into hlinks. */
int vob_hltype_next_hlinks(vob_handle_t vob, vob_dbid_t hltype, vob_cursor_t* cursor, int max,
                           vob_hlink_handle_t* hlinks, int* count);

#ifdef __cplusplus
}
#endif
