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

/* Object selectors: texts that name an object by kind, name and VOB
 * context. Forms: a pathname ("dir\a.c", "a.c@@", "a.c@@\main\3"),
 * "vob:<tag>", "<kind>:<name>" and "<kind>:<name>@<vob context>" for the
 * other kinds ("lbtype:REL1@\vob1", "oid:<id>@vob1", "dbid:12@vob1"). */
enum vob_objsel_kind {
    VOB_OBJSEL_DEFAULT = 0, /* none given: a pathname */
    VOB_OBJSEL_PNAME = 1,   /* "pname:" or a plain pathname */
    VOB_OBJSEL_OID = 2,     /* "oid:" an object id */
    VOB_OBJSEL_DBID = 3,    /* "dbid:" a dbid in decimal */
    VOB_OBJSEL_VOB = 4,     /* "vob:" a VOB tag */
    VOB_OBJSEL_ELTYPE = 5,
    VOB_OBJSEL_BRTYPE = 6,
    VOB_OBJSEL_ATTYPE = 7,
    VOB_OBJSEL_TRTYPE = 8,
    VOB_OBJSEL_LBTYPE = 9,
    VOB_OBJSEL_HLTYPE = 10,
    VOB_OBJSEL_HLINK = 11   /* "hlink:" a hyperlink's name */
};

/* Splits a selector: its kind (default_kind when the text names none), the
 * name and the VOB context (empty when the text has none). A prefix of
 * letters that names no kind, an empty name or a null text answer
 * TBS_ST_INVALID; a buffer that is too small VDCL_ST_TOO_SMALL. */
int vob_utl_parse_objsel(const char* text, int default_kind, int* kind, size_t name_size, char* name,
                         size_t context_size, char* context);
/* The selector text of the parts; kinds 0 and 1 give the name itself. */
int vob_utl_create_objsel(int kind, const char* name, const char* context, size_t size, char* buf);
/* Kind names ("pname", "oid", "dbid", "vob", "eltype", "brtype", "attype",
 * "trtype", "lbtype", "hltype", "hlink") and kinds; an unknown name gives
 * kind 0, an unknown kind "unknown". */
int vob_utl_str_to_objsel_kind(const char* text);
const char* vob_utl_objsel_kind_to_str(int kind);
/* The meta-type a kind selects (0 for kinds without one: pathnames, ids)
 * and the kind that selects a meta-type (file-system objects: 1, none: 0). */
int vob_utl_objsel_kind_to_mtype(int kind);
int vob_utl_mtype_to_objsel_kind(int mtype);
/* The name of a meta-type ("label type", "version", ...); "unknown" outside. */
const char* vob_utl_mtype_to_str(int mtype);

/* Resolves a selector of the kind (0: as the text says) to its VOB, dbid,
 * object id and meta-type (each output may be null). A selector without a
 * VOB context is looked up in vob when flags has VOB_RESOLVE_IN_VOB;
 * kind 4 takes a VOB tag or a path beginning with one ("\vob1\dir"). The
 * three further arguments are reserved and must be null. No such object:
 * TBS_ST_NOT_FOUND. */
#define VOB_RESOLVE_IN_VOB 1
int vob_resolve_general(const char* selector, int kind, vob_handle_t vob, int flags, vob_handle_t* out_vob,
                        vob_dbid_t* dbid, tbs_oid_t* oid, int* mtype, void* r1, void* r2, void* r3);
/* The element of a pathname in a view (an extended name names its
 * element); flags is reserved (0). */
int vob_resolve_elem(const char* pname, int flags, vob_handle_t* vob, vob_dbid_t* dbid);
/* The version a pathname names ("a.c@@\main\3") or its view selects;
 * an element without a selected version answers TBS_ST_NOT_FOUND. */
int vob_resolve_ver(const char* pname, int flags, vob_handle_t* vob, vob_dbid_t* dbid);

/* The VOB of a storage directory (as the registry holds it): its replica
 * uuid, its family uuid. An unknown directory answers TBS_ST_NOT_FOUND. */
int vob_ob_stg_pname_to_replica_uuid(const char* stg_pname, tbs_uuid_t* uuid);
int vob_ob_stg_pname_to_vob_uuid(const char* stg_pname, tbs_uuid_t* uuid);
/* The handle of the VOB replica with the uuid. A given VOB object id, storage
 * directory or family uuid (null or null ids: not checked) must be the
 * replica's, else TBS_ST_INVALID; flags is reserved (0). */
int vob_ob_register_replica(const tbs_uuid_t* replica, const tbs_oid_t* vob_oid, const char* stg_pname,
                            const tbs_uuid_t* family, int flags, vob_handle_t* vob);
/* The handle of the VOB whose object id or replica id is oid; *is_replica
 * (may be null) tells which of the two it was. */
int vob_ob_vob_oid_to_vobh(const tbs_oid_t* oid, vob_handle_t* vob, int* is_replica);

/* The VOB's tag (as the registry names it), its replica id, its flags. */
int vob_ob_get_tag(vob_handle_t vob, size_t size, char* buf);
int vob_ob_get_replica_oid(vob_handle_t vob, tbs_oid_t* oid);
int vob_ob_is_pvob(vob_handle_t vob, int* flag);
int vob_ob_is_replicated(vob_handle_t vob, int* flag);
/* Where the VOB is mounted below every view root: "\<tag>". flags is
 * reserved (0), reserved must be null. */
int vob_ob_get_mount_dir_pname(vob_handle_t vob, int flags, void* reserved, size_t size, char* buf);

/* Well-known objects of every VOB, by number; a number the VOB has no
 * object for answers 0 with *dbid 0. */
enum vob_wk_obj {
    VOB_WK_VOB = 1,           /* the VOB object */
    VOB_WK_ROOT_DIR = 2,      /* the root directory element */
    VOB_WK_ELTYPE_FILE = 3,   /* element type "file" */
    VOB_WK_ELTYPE_DIR = 4,    /* element type "directory" */
    VOB_WK_BRTYPE_MAIN = 5,   /* branch type "main" */
    VOB_WK_HLTYPE_MERGE = 6,  /* hyperlink type "Merge" */
    VOB_WK_HLTYPE_GUARD = 26  /* hyperlink type "GuardedBy" */
};
int vob_ob_get_wk_obj(vob_handle_t vob, int number, vob_dbid_t* dbid);

/* Whether the VOB object is locked: *applies non-zero when the lock binds
 * the calling user (not exempt), *locked non-zero when there is a lock.
 * flags is reserved (callers pass 1). */
int vob_ob_is_locked(vob_handle_t vob, int flags, int* applies, int* locked);

/* The VOB's owner: the owner's id, the VOB's group id and the owner's
 * further groups (at most VOB_OWNER_MAX_GROUPS). */
#define VOB_OWNER_MAX_GROUPS 12
typedef struct vob_owner_sid {
    tbs_sid_t user;
    tbs_sid_t group;
    int32_t ngroups;
    tbs_sid_t groups[VOB_OWNER_MAX_GROUPS];
} vob_owner_sid_t;
int vob_ob_get_vob_owner_sid(vob_handle_t vob, vob_owner_sid_t* owner);

/* Changing the VOB's owner and group: a scan prepares the change and a
 * protect applies it. owner and group may be CREDUTL_SID_DONTCARE (kept).
 * The group lists (requested, current) must name the same groups: the
 * store keeps no group list of its own (else TBS_ST_NOT_SUPPORTED). Each
 * scan answers *changes (owner and group changes to make), *scanned
 * (objects scanned so far), *more (non-zero: call the scan again) and
 * *plan (the prepared change, kept until a protect takes it). */
int vob_ob_protectvob_scan(vob_handle_t vob, const tbs_sid_t* owner, const tbs_sid_t* group,
                           const tbs_sid_t* groups, int ngroups, const tbs_sid_t* current_groups,
                           int ncurrent, int* changes, int* scanned, int* more, int* plan);
/* Applies the plan (apply non-zero) or drops it; *plan becomes 0. flags is
 * reserved (0). */
int vob_ob_protectvob(vob_handle_t vob, int flags, int apply, int* plan);

/* Walks the VOB's objects of a type meta-type (13, 14, 15, 16, 17, 20) in
 * the store's order. */
int vob_ob_next_objs(vob_handle_t vob, int mtype, vob_cursor_t* cursor, int max, vob_dbid_t* dbids, int* count);
/* Walks the views whose root shows the VOB; vob_ob_view_to_uuid gives a
 * walked view's uuid. */
typedef int64_t vob_view_t;
int vob_ob_next_views(vob_handle_t vob, vob_cursor_t* cursor, int max, vob_view_t* views, int* count);
int vob_ob_view_to_uuid(vob_handle_t vob, vob_view_t view, tbs_uuid_t* uuid);
/* Closes a walk of the VOB before its end; a null cursor is closed already. */
int vob_ob_cursor_close(vob_handle_t vob, vob_cursor_t* cursor);

/* The process's VOB object cache for all VOBs (vob null) or one: action
 * 1 switches it on, 2 off, 4 prints its statistics to the standard output;
 * flags is reserved (callers pass 1). */
int vob_ob_all_cache_action(vob_handle_t vob, int action, int flags);

/* Mounted VOBs: their pathnames (the tag names) as one block in the area
 * (flags reserved, 0); non-zero when a VOB is mounted at the pathname. */
int vob_utl_get_mounted_vob_pnames(stg_area_t area, int flags, char*** pnames, int* count);
int vob_utl_is_mounted_vob_pname(const char* pname);
/* The tag of the view whose root holds the pathname; 1003 when none does
 * (printed unless quiet). The seven further outputs must be null. */
int vob_utl_get_view_from_path(const char* pname, int quiet, size_t size, char* tag, void* r1, void* r2, void* r3,
                               void* r4, void* r5, void* r6, void* r7);

/* ---- objects: names, ids, attributes, triggers, locks, protection ------ */

/* ---- events and attribute values ---------------------------------------- */

/* ---- types ---------------------------------------------------------------- */

/* ---- elements, versions and branches ------------------------------------ */

/* ---- hyperlinks ------------------------------------------------------------ */

#ifdef __cplusplus
}
#endif
