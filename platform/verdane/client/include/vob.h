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
/* The handle of the VOB whose object id, replica id or family uuid (as
 * hyperlink arrows carry it) is oid; *is_replica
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

/* The event record every changing call takes (null: an empty comment), and
 * that event calls fill. Texts handed out in it are kept by the library for
 * the life of the process, whatever becomes of the area. */
typedef struct vob_event_info_s {
    stg_area_t area;          /* the area the caller keeps the record's texts in */
    int32_t kind;             /* VOB_EVENT_* of a recorded event; 0 for the caller's own */
    int32_t time;             /* seconds since 1970 */
    int32_t reserved;
    const char* user;
    const char* group;
    const char* user_annotation;
    const char* host;
    const char* comment;
    vob_dbid_t object;        /* the object the event is recorded on (0: none) */
    vob_dbid_t event;         /* the event's own number (0: not recorded) */
} vob_event_info_t;

/* Event kinds. */
enum {
    VOB_EVENT_ANY = 0,        /* walks and finds: every kind */
    VOB_EVENT_CREATE = 1,
    VOB_EVENT_MODIFY = 2,
    VOB_EVENT_CHECKIN = 3,
    VOB_EVENT_CHECKOUT = 4,
    VOB_EVENT_LOCK = 5,
    VOB_EVENT_UNLOCK = 6
};

/* A lock: its exempt users (kept by the library for the life of the
 * process) and whether the object is obsolete. */
typedef struct vob_lock_info_s {
    uint32_t nusers;
    const char* const* users;
    uint32_t obsolete;
} vob_lock_info_t;

/* A VOB operation number (vdstore_op). */
typedef int32_t vob_op_t;

/* What the store keeps of an object like a file status. */
typedef struct vob_fstat_s {
    uint32_t type;            /* VOB_FTYPE_* */
    uint32_t mode;            /* permission bits (tbs_fmode_t) */
    uint32_t size;            /* bytes of a checked-in version's content; else 0 */
    int32_t time;             /* time of the object's last event, seconds since 1970 */
    tbs_sid_t owner;          /* sysutl user id of the owner (CREDUTL_SID_DONTCARE: no such account) */
    tbs_sid_t group;          /* sysutl group id */
} vob_fstat_t;

enum { VOB_FTYPE_OTHER = 0, VOB_FTYPE_FILE = 1, VOB_FTYPE_DIR = 2 };

/* Path-name flags: VOB_PN_ROOTED begins at the view root and needs
 * VOB_PN_VOB_TAG, which names the VOB's directory; VOB_PN_VERSION_EXT adds
 * the version extension of a version or branch ("a.c@@/main/2"). */
#define VOB_PN_VERSION_EXT 0x002
#define VOB_PN_ROOTED 0x100
#define VOB_PN_VOB_TAG 0x200

/* Flags of vob_obj_add_attr. */
#define VOB_ATTR_REPLACE 0x1  /* an existing value of the type is replaced */

/* Ids and names. A dbid that names no object answers TBS_ST_NOT_FOUND. */
int vob_obj_exists(vob_handle_t vob, vob_dbid_t dbid, int* exists);
int vob_obj_get_oid(vob_handle_t vob, vob_dbid_t dbid, tbs_oid_t* oid);
int vob_obj_oid_to_dbid(vob_handle_t vob, const tbs_oid_t* oid, vob_dbid_t* dbid);
int vob_obj_get_mtype(vob_handle_t vob, vob_dbid_t dbid, int* mtype);
/* The type of an element, branch or hyperlink; TBS_ST_INVALID for others. */
int vob_obj_get_type(vob_handle_t vob, vob_dbid_t dbid, vob_dbid_t* type);
/* Types made with the VOB ("file", "directory", "main", "Merge"). */
int vob_obj_is_predefined(vob_handle_t vob, vob_dbid_t dbid, int* predefined);
/* Names: a type's name, the VOB's tag, an element's path in the VOB, a
 * branch's or version's path ("/main/dev/2"), a hyperlink's name. */
int vob_obj_get_name(vob_handle_t vob, vob_dbid_t dbid, size_t size, char* buf);
/* Renames a type; flags and the two reserved arguments are 0. */
int vob_obj_set_name(vob_handle_t vob, vob_dbid_t dbid, int flags, const char* name, const char* view_tag,
                     const vob_event_info_t* info, int reserved, void* reserved2);
/* The tag of the VOB that holds the object. */
int vob_obj_get_tag(vob_handle_t vob, vob_dbid_t dbid, size_t size, char* buf);
/* A selector text that names the object: "vob:<tag>", "<kind>:<name>@<tag>"
 * for types, "hlink:<name>", "<tag>/<path>[@@<version path>]" for elements,
 * branches and versions. */
int vob_obj_get_selector(vob_handle_t vob, vob_dbid_t dbid, size_t size, char* buf);
/* The replica that masters the object: a VOB is its own one replica, so
 * this is the VOB object's dbid, named by its tag. */
int vob_obj_get_master(vob_handle_t vob, vob_dbid_t dbid, vob_dbid_t* master);
/* Path names of elements, branches and versions in a view (null or empty:
 * the current view). vob_obj_to_pname uses VOB_PN_ROOTED | VOB_PN_VOB_TAG |
 * VOB_PN_VERSION_EXT; vob_obj_to_pname1 has no reserved argument. */
int vob_obj_to_pname_flags(vob_handle_t vob, vob_dbid_t dbid, const char* view_tag, int reserved, int flags, size_t size,
                           char* buf);
int vob_obj_to_pname(vob_handle_t vob, vob_dbid_t dbid, const char* view_tag, size_t size, char* buf);
int vob_obj_to_pname1(vob_handle_t vob, vob_dbid_t dbid, const char* view_tag, int flags, size_t size, char* buf);
/* Owner, group, mode, size and time of an object; flags is reserved (0). */
int vob_obj_get_fstat_db(vob_handle_t vob, vob_dbid_t dbid, int flags, vob_fstat_t* fstat);
int vob_obj_get_stored_fstat_db(vob_handle_t vob, vob_dbid_t dbid, int flags, vob_fstat_t* fstat);
int vob_obj_get_stored_fstat1(vob_handle_t vob, vob_dbid_t dbid, vob_fstat_t* fstat);
/* Writes a description of the object to standard output; verbose adds its
 * attributes and events. */
int vob_obj_dump(vob_handle_t vob, vob_dbid_t dbid, unsigned char verbose);

/* Protection. owner and group (null: unchanged) name accounts; uid and gid
 * (-1: unchanged) are account numbers; the mode bits under mask take mode.
 * flags is reserved (0). */
int vob_obj_protect(vob_handle_t vob, vob_dbid_t dbid, const char* owner, const char* group, int flags, int uid,
                    int gid, unsigned mask, unsigned mode, const char* view_tag, const vob_event_info_t* info);
/* The same by account ids (CREDUTL_SID_DONTCARE: unchanged); a mode of -1
 * leaves the mode. */
int vob_obj_protect_sid(vob_handle_t vob, vob_dbid_t dbid, const char* owner, const char* group, int flags,
                        const tbs_sid_t* owner_sid, const tbs_sid_t* group_sid, int mask, int mode,
                        const char* view_tag, const vob_event_info_t* info);

/* Locks. A lock answers 1002 from vob_obj_get_lock when there is none;
 * flags is reserved (0). users: count exempt names (null when count is 0). */
int vob_obj_lock(vob_handle_t vob, vob_dbid_t dbid, int obsolete, int flags, const char* const* users, int count,
                 const char* view_tag, const vob_event_info_t* info);
int vob_obj_unlock(vob_handle_t vob, vob_dbid_t dbid, const char* view_tag, const vob_event_info_t* info);
int vob_obj_get_lock(vob_handle_t vob, vob_dbid_t dbid, int flags, stg_area_t area, vob_lock_info_t* lock);
int vob_obj_get_obsolete(vob_handle_t vob, vob_dbid_t dbid, int flags, int* obsolete);
/* Non-zero for a locked object. */
int vob_obj_get_guard_flag(vob_handle_t vob, vob_dbid_t dbid, int* guarded);

/* Attributes. The type by dbid, or by name when attype is 0. The value must
 * fit the type (TBS_ST_INVALID); an existing one is refused (TBS_ST_EXISTS)
 * unless VOB_ATTR_REPLACE, and *replaced tells whether one was there. */
struct vob_value_s;
int vob_obj_add_attr(vob_handle_t vob, vob_dbid_t dbid, vob_dbid_t attype, const char* attype_name, int* replaced,
                     const struct vob_value_s* value, int flags, const char* view_tag, const vob_event_info_t* info);
int vob_obj_drop_attr(vob_handle_t vob, vob_dbid_t dbid, vob_dbid_t attype, const char* view_tag,
                      const vob_event_info_t* info);
/* Walks the attributes, by type name: types[i] and, when with_values, values[i]
 * (texts and bytes valid while the cursor is open). */
int vob_obj_next_attrs(vob_handle_t vob, vob_dbid_t dbid, vob_cursor_t* cursor, int max, int with_values,
                       vob_dbid_t* types, struct vob_value_s* values, int* count);

/* Attached triggers of an element. strict: attaching an attached one
 * (TBS_ST_EXISTS) or dropping one that is not (TBS_ST_NOT_FOUND) is refused,
 * else it is no error. recursive: a directory's elements below it too. */
int vob_obj_add_trigger(vob_handle_t vob, vob_dbid_t dbid, vob_dbid_t trtype, int strict, int recursive,
                        const char* view_tag, const vob_event_info_t* info);
int vob_obj_drop_trigger(vob_handle_t vob, vob_dbid_t dbid, vob_dbid_t trtype, int strict, const char* view_tag,
                         const vob_event_info_t* info);
/* Trigger types of an element: with all set, the attached ones and those
 * that fire on every element; else the attached ones. */
int vob_obj_next_triggers(vob_handle_t vob, vob_dbid_t dbid, unsigned char all, vob_cursor_t* cursor, int max,
                          vob_dbid_t* trtypes, int* count);

/* Hyperlinks of an object. type 0: every type. to: those to the object
 * (arrows of other VOBs included), else those from it. direction of
 * vob_obj_has_hlink: 0 either, 1 from, 2 to. */
int vob_obj_next_hlinks(vob_handle_t vob, vob_dbid_t dbid, vob_dbid_t type, int to, vob_cursor_t* cursor, int max,
                        vob_hlink_handle_t* hlinks, int* count);
int vob_obj_has_hlink(vob_handle_t vob, vob_dbid_t dbid, vob_dbid_t type, int direction, int* has);
/* The hyperlink of the type from the first object to the second: the VOB
 * that holds it and its dbid; TBS_ST_NOT_FOUND when there is none. Well-known
 * kinds: VOB_WK_HLINK_MERGE. */
int vob_obj_find_hlink(vob_handle_t from_vob, vob_dbid_t from, vob_handle_t to_vob, vob_dbid_t to, vob_dbid_t type,
                       vob_handle_t* hlink_vob, vob_dbid_t* hlink);
int vob_obj_find_wk_hlink(vob_handle_t from_vob, vob_dbid_t from, vob_handle_t to_vob, vob_dbid_t to, int kind,
                          vob_handle_t* hlink_vob, vob_dbid_t* hlink);
#define VOB_WK_HLINK_MERGE 1

/* ---- events and attribute values ---------------------------------------- */

/* Events of an object, oldest first; kind VOB_EVENT_ANY matches all.
 * vob_obj_find_eventh answers the latest of the kind (1002: none). */
int vob_obj_find_eventh(vob_handle_t vob, vob_dbid_t dbid, int kind, vob_event_handle_t* event);
int vob_obj_find_event(vob_handle_t vob, vob_dbid_t dbid, int kind, stg_area_t area, vob_event_info_t* info);
int vob_obj_next_evenths(vob_handle_t vob, vob_dbid_t dbid, unsigned char kind, vob_cursor_t* cursor, int max,
                         vob_event_handle_t* events, int* count);
int vob_event_get_info(vob_handle_t vob, vob_event_handle_t event, stg_area_t area, vob_event_info_t* info);
/* Changes an event's comment: VOB_COMMENT_APPEND adds a line, _PREPEND puts
 * it first, _REPLACE replaces the comment. */
int vob_event_change_comment(vob_handle_t vob, vob_event_handle_t event, const char* comment, const char* view_tag,
                             int mode);
enum { VOB_COMMENT_APPEND = 1, VOB_COMMENT_PREPEND = 2, VOB_COMMENT_REPLACE = 3 };
/* The caller's own record: current user, group and host, the time now, an
 * empty comment; with a VOB (may be null) its dbid as the object. */
int vob_event_info_get_curr(vob_handle_t vob, stg_area_t area, vob_event_info_t* info);

/* Attribute values. Kinds as the store's (integer 1, real 2, time 3,
 * string 4, opaque 5); kind 0 is no value. */
typedef struct vob_value_s {
    int32_t kind;
    int32_t number;           /* integer; time in seconds since 1970; kinds 4 and 5: non-zero
                                 when data is a heap block vob_val_free_value releases */
    union {
        char* text;           /* kind 4, NUL-terminated */
        void* bytes;          /* kind 5 */
        double real;          /* kind 2 */
    } data;
    uint32_t size;            /* kind 5: bytes */
} vob_value_t;

/* Value of text. A string between double quotes loses them. The text or
 * bytes are allocated in the area (the heap area: freed by
 * vob_val_free_value). */
int vob_val_str_to_value(int kind, const char* text, stg_area_t area, vob_value_t* value);
/* Text of a value in the area; VOB_VAL_QUOTED puts strings in quotes. */
int vob_val_value_to_str(const vob_value_t* value, int flags, stg_area_t area, char** text);
#define VOB_VAL_QUOTED 0x1
void vob_val_free_value(vob_value_t* value);
/* Equal: same kind and value. Order: values of one kind (else TBS_ST_INVALID),
 * below 0, 0 or above 0. */
int vob_val_eq_value(const vob_value_t* a, const vob_value_t* b, int* equal);
int vob_val_cmp_value(const vob_value_t* a, const vob_value_t* b, int* order);

/* ---- types ---------------------------------------------------------------- */

/* Types are named by their VOB handle and dbid. view_tag names the view a
 * caller works through (null or empty: none); event is the caller's event
 * record, whose comment goes into the store's event of the change. Unknown
 * dbids answer TBS_ST_NOT_FOUND, a type of another meta-type TBS_ST_INVALID;
 * what the store cannot hold (global types, supertypes, preserve-time flags,
 * merge types, other type managers) answers TBS_ST_NOT_SUPPORTED. */
struct vob_event_info_s;

/* Occurrence codes of types. A label type's code says which versions may
 * carry its labels (the store's one per element, branch or version); a
 * branch type is one per element; other types answer VOB_OCCURS_NULL. A
 * create that gives VOB_OCCURS_NULL for a label type makes it per element. */
enum {
    VOB_OCCURS_NULL = 0,
    VOB_OCCURS_VER_PER_ELEM = 1,
    VOB_OCCURS_VER_PER_BRANCH = 2,
    VOB_OCCURS_VER_PER_VER = 3
};

/* Globalness: every type of this store is ordinary (NONE); AS_IS keeps it. */
enum {
    VOB_GLOBALNESS_NONE = 0,
    VOB_GLOBALNESS_GLOBAL = 1,
    VOB_GLOBALNESS_LOCAL = 2,
    VOB_GLOBALNESS_AS_IS = 3
};

/* Master kinds: the type's shared flag. VOB_MASTER_NULL makes an unshared
 * type and keeps the kind on a redefinition. */
enum {
    VOB_MASTER_NULL = 0,
    VOB_MASTER_SHARED = 1,
    VOB_MASTER_UNSHARED = 2
};

/* Attribute values are vob_value_t records (events and attribute values). */

/* What values an attribute type allows: the value kind, the default (null:
 * none), the lower bound and whether it is exclusive, the upper bound and
 * whether it is exclusive, the allowed values in order (none: any value). */
typedef struct vob_attype_vinfo_s {
    int kind;
    vob_value_t* default_value;
    vob_value_t* lower;
    int lower_exclusive;
    vob_value_t* upper;
    int upper_exclusive;
    vob_value_t* values;
    int value_count;
} vob_attype_vinfo_t;

/* An action of a trigger type: its kind (VDSTORE_ACTION_EXECWIN or
 * VDSTORE_ACTION_EXECUNIX) and its command text. */
typedef struct vob_trtype_action_s {
    int kind;
    char* text;
} vob_trtype_action_t;

/* A restriction of a trigger type: its kind (VDSTORE_RESTRICT_BRTYPE or
 * VDSTORE_RESTRICT_ELTYPE) and the dbid of the type restricted to. */
typedef struct vob_trtype_restriction_s {
    unsigned kind;
    vob_dbid_t type;
} vob_trtype_restriction_t;

/* The whole trigger-type record: the two flags (fires before the operation;
 * fires on every element), the two numbers (kind: 1 every element, 2
 * attached elements; reserved), the operation set (operation n, 1 to 256,
 * is bit (n-1) % 32 of ops[(n-1) / 32]; VDSTORE_OP_...), the actions, the
 * users it does not fire for and the restrictions, each list in order. */
typedef struct vob_trtype_info_s {
    int pre;
    int element_all;
    int kind;
    int reserved;
    uint32_t ops[8];
    int action_count;
    vob_trtype_action_t* actions;
    int user_count;
    char** users;
    int restriction_count;
    vob_trtype_restriction_t* restrictions;
} vob_trtype_info_t;

/* Meta-type independent queries of a type. */
int vob_type_get_occurs(vob_handle_t vob, vob_dbid_t dbid, int* occurs);
int vob_type_get_globalness(vob_handle_t vob, vob_dbid_t dbid, int* globalness);
int vob_type_get_master_kind(vob_handle_t vob, vob_dbid_t dbid, int* master_kind);
/* The global type of a type: the type itself, in its own VOB. */
int vob_type_find_gtype(vob_handle_t vob, vob_dbid_t dbid, vob_handle_t* gvob, vob_dbid_t* gdbid);
/* The type manager of an element type into buf of size bytes, and the type
 * that provides it (the type itself): "directory" for the element type
 * "directory", "text_file" for every other. */
int vob_type_find_mgr_name(vob_handle_t vob, vob_dbid_t dbid, vob_dbid_t* provider, size_t size, char* buf);
/* Walks over the supertypes of a type (none in this store) and over the
 * attribute types of a hyperlink type, in their order. */
int vob_type_next_supertypes(vob_handle_t vob, vob_dbid_t dbid, vob_cursor_t* cursor, int max, vob_dbid_t* dbids,
                             int* count);
int vob_type_next_attr_types(vob_handle_t vob, vob_dbid_t dbid, vob_cursor_t* cursor, int max, vob_dbid_t* dbids,
                             int* count);

/* Attribute types. reserved is 0. delete's rmall removes the type's
 * attributes with it; without it a type in use answers TBS_ST_NOT_EMPTY. */
int vob_attype_create(vob_handle_t vob, const char* name, int occurs, int globalness, int reserved, int master_kind,
                      const vob_attype_vinfo_t* vinfo, const char* view_tag, const struct vob_event_info_s* event,
                      vob_dbid_t* dbid);
int vob_attype_redefine(vob_handle_t vob, vob_dbid_t dbid, int occurs, int globalness, int reserved, int master_kind,
                        const vob_attype_vinfo_t* vinfo, const char* view_tag, const struct vob_event_info_s* event);
int vob_attype_delete(vob_handle_t vob, vob_dbid_t dbid, int rmall, const char* view_tag,
                      const struct vob_event_info_s* event);
/* The type's value description, allocated in the area. */
int vob_attype_get_info(vob_handle_t vob, vob_dbid_t dbid, stg_area_t area, vob_attype_vinfo_t* vinfo);
/* A value description from texts: the kind's name ("integer" ...), the
 * default, the bounds with their exclusive flags and count allowed values
 * (null texts: none). With quoted set, string values are given between
 * double quotes, which are dropped. A text that is no value of the kind
 * answers TBS_ST_INVALID. The record is heap blocks. */
int vob_attype_strs_to_vinfo(const char* kind, const char* default_value, const char* lower, int lower_exclusive,
                             const char* upper, int upper_exclusive, const char* const* values, int count, int quoted,
                             vob_attype_vinfo_t* vinfo);
/* Frees a record in the heap area (of strs_to_vinfo, or of get_info with
 * VDCL_HEAP_AREA) and empties it; records in other areas go with the area. */
int vob_attype_free_vinfo(vob_attype_vinfo_t* vinfo);

/* Branch types: one per element (occurs VOB_OCCURS_NULL or _VER_PER_ELEM).
 * delete's rmall is taken as given; a type in use answers TBS_ST_NOT_EMPTY. */
int vob_brtype_create(vob_handle_t vob, const char* name, int occurs, int globalness, int reserved,
                      const char* view_tag, const struct vob_event_info_s* event, vob_dbid_t* dbid);
int vob_brtype_redefine(vob_handle_t vob, vob_dbid_t dbid, int occurs, int globalness, int reserved,
                        const char* view_tag, const struct vob_event_info_s* event);
int vob_brtype_delete(vob_handle_t vob, vob_dbid_t dbid, int rmall, const char* view_tag,
                      const struct vob_event_info_s* event);

/* Element types. manager: null, "" or the type's own manager; supertype 0;
 * the three reserved words 0; ptime and merge_type 0. */
int vob_eltype_create(vob_handle_t vob, const char* name, const char* manager, vob_dbid_t supertype, int globalness,
                      int reserved1, int reserved2, int reserved3, int ptime, int merge_type, const char* view_tag,
                      const struct vob_event_info_s* event, vob_dbid_t* dbid);
int vob_eltype_redefine(vob_handle_t vob, vob_dbid_t dbid, const char* manager, vob_dbid_t supertype, int globalness,
                        int reserved1, int reserved2, int reserved3, int ptime, int merge_type, const char* view_tag,
                        const struct vob_event_info_s* event);
int vob_eltype_delete(vob_handle_t vob, vob_dbid_t dbid, int rmall, const char* view_tag,
                      const struct vob_event_info_s* event);
/* The meta-type of the type's elements (VDSTORE_MT_DIR_ELEMENT or
 * VDSTORE_MT_FILE_ELEMENT) and its preserve-time flag (0). */
int vob_eltype_get_info(vob_handle_t vob, vob_dbid_t dbid, int* element_mtype, int* ptime);
int vob_eltype_get_mergetype(vob_handle_t vob, vob_dbid_t dbid, int* merge_type);

/* Hyperlink types: at most from_occurs hyperlinks of the type from one
 * object and to_occurs to one (0: no limit), and count attribute types in
 * order. delete's rmall removes the type's hyperlinks with it. */
int vob_hltype_create(vob_handle_t vob, const char* name, int from_occurs, int to_occurs, int globalness, int reserved,
                      int master_kind, const vob_dbid_t* attypes, int count, const char* view_tag,
                      const struct vob_event_info_s* event, vob_dbid_t* dbid);
int vob_hltype_redefine(vob_handle_t vob, vob_dbid_t dbid, int from_occurs, int to_occurs, int globalness,
                        int reserved, int master_kind, const vob_dbid_t* attypes, int count, const char* view_tag,
                        const struct vob_event_info_s* event);
int vob_hltype_delete(vob_handle_t vob, vob_dbid_t dbid, int rmall, const char* view_tag,
                      const struct vob_event_info_s* event);
int vob_hltype_get_occurs(vob_handle_t vob, vob_dbid_t dbid, int* from_occurs, int* to_occurs);

/* Label types. delete's rmall removes the type's labels with it. */
int vob_lbtype_create(vob_handle_t vob, const char* name, int occurs, int globalness, int reserved, int master_kind,
                      const char* view_tag, const struct vob_event_info_s* event, vob_dbid_t* dbid);
int vob_lbtype_redefine(vob_handle_t vob, vob_dbid_t dbid, int occurs, int globalness, int reserved, int master_kind,
                        const char* view_tag, const struct vob_event_info_s* event);
int vob_lbtype_delete(vob_handle_t vob, vob_dbid_t dbid, int rmall, const char* view_tag,
                      const struct vob_event_info_s* event);

/* Trigger types. get_info allocates the record's lists in the area;
 * free_info frees a record in the heap area and empties it. redefine
 * replaces the whole definition with the record's (the first number
 * follows the second flag; operations are checkout, checkin, uncheckout;
 * restrictions name branch and element types of the VOB). */
int vob_trtype_get_info(vob_handle_t vob, vob_dbid_t dbid, stg_area_t area, vob_trtype_info_t* info);
int vob_trtype_free_info(vob_trtype_info_t* info);
int vob_trtype_redefine(vob_handle_t vob, vob_dbid_t dbid, const vob_trtype_info_t* info, const char* view_tag,
                        const struct vob_event_info_s* event);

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
 * configuration. checked_in nonzero answers, for a checked-out version, the version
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

/* vob_hlink_create_wk takes the well-known object number of its hyperlink
 * type (enum vob_wk_obj): VOB_WK_HLTYPE_MERGE. */

/* A hyperlink as the VOB keeping it sees it: its two ends, each with the
 * VOB handle, the hyperlink type's dbid in that VOB, the object (0: none)
 * and the text. An end in a VOB that cannot be opened, or whose object is
 * gone, is unavailable. Texts of vob_hlink_get_info are kept by the library
 * for the life of the process, whatever becomes of the area. */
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

/* The hyperlink's information; area must be given (its texts are kept). */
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
/* What a hyperlink handle tells: the object the hyperlink starts from and
 * the hyperlink, both in vob, and its two texts, the from end's first (kept
 * with the handle until a walk hands it out again). */
typedef struct vob_hlinkh_info_s {
    vob_dbid_t from;
    vob_dbid_t hlink;
    const char* text1;
    const char* text2;
} vob_hlinkh_info_t;
/* The information of the handle; an arrow of another VOB's hyperlink:
 * VDCL_ST_FOREIGN. */
int vob_hlink_hlinkh_get_info(vob_handle_t vob, vob_hlink_handle_t hlinkh, vob_hlinkh_info_t* info);
/* A walk over the hyperlinks of the type (by dbid) kept in vob, by dbid:
 * up to max hyperlink handles into hlinks. */
int vob_hltype_next_hlinks(vob_handle_t vob, vob_dbid_t hltype, vob_cursor_t* cursor, int max,
                           vob_hlink_handle_t* hlinks, int* count);

#ifdef __cplusplus
}
#endif
