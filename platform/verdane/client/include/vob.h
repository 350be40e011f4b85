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

/* One attribute value: its kind (vdstore ValueKind: 1 integer, 2 real,
 * 3 time, 4 string, 5 opaque), the number of an integer or a time (seconds
 * since 1970), the real, the text of a string or the bytes of an opaque
 * value, and the byte count of an opaque value. */
typedef struct vob_value_s {
    int kind;
    int64_t number;
    union {
        double real;
        char* text;
        void* bytes;
    } u;
    size_t size;
} vob_value_t;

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

/* ---- hyperlinks ------------------------------------------------------------ */

#ifdef __cplusplus
}
#endif
