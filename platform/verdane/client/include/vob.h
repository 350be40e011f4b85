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

/* ---- elements, versions and branches ------------------------------------ */

/* ---- hyperlinks ------------------------------------------------------------ */

#ifdef __cplusplus
}
#endif
