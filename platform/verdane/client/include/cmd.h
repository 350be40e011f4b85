/* The command library: what the command tool knows, for programs. */
#pragma once

#include "vdclient.h"
#include "vob.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The tags of the VOBs this host sees (the VOB tags of the default region),
 * each with a leading backslash ("\vob1"), in tag order: an array of *count
 * texts in the area (the heap area: one block, released with stg_free).
 * flags: 0. */
int cmd_utl_get_avobs(stg_area_t area, int flags, char*** tags, int* count);

/* ---- versions between configurations, types, checkout, objects -------- */

/* The status the last command of this thread ended with: the answer of its
 * last cmd_ call or view_mfs_ioctl request (0 before any). */
int cmd_status(void);

/* Called once before the search when call_start is set; a non-zero answer
 * ends the search. */
typedef int (*cmd_findfixes_start_t)(void* data);
/* Called for each version found: its VOB and dbid, its element's dbid and
 * the caller's data. A non-zero answer ends the search. */
typedef int (*cmd_findfixes_version_t)(vob_handle_t vob, vob_dbid_t version, vob_dbid_t element, void* data);

/* The arguments of cmd_findfixes. Selectors ("\" or "/" as separators):
 * "\main\N" and "\main\LATEST" (any branch path), "...\<branch type>\N"
 * and "...\<branch type>\LATEST" (the element's branch of that type), or
 * the name of a label type. A null final selector is the version the view
 * of the path selects. */
typedef struct cmd_findfixes_args {
    int32_t reserved0;               /* 0 */
    stg_area_t area;                 /* the caller's storage area */
    const char** paths;              /* path names in views */
    int32_t path_count;
    int32_t whole_vob;               /* 1: every element of each path's VOB */
    int32_t reserved5;               /* 0 */
    int32_t recurse;                 /* 1: a directory path includes the elements below it */
    int32_t reserved7[5];            /* 0 */
    const char* base_selector;
    const char* final_selector;      /* null: the view's selection */
    int32_t call_start;              /* 1: call start first */
    cmd_findfixes_start_t start;
    int32_t reserved16;              /* 0 */
    cmd_findfixes_version_t version;
    void* data;                      /* passed to both callbacks */
} cmd_findfixes_args_t;

/* Calls version for every version between the two configurations, per
 * element: those the final selector's version descends from (itself
 * included) that the base selector's version does not (an element the base
 * does not select counts from its first version on; one the final does not
 * select gives none). Answers 0 when the search ran, found something or
 * not; non-zero when it could not: a label or branch type the VOB does not
 * have (TBS_ST_NOT_FOUND), a path in no VOB or no view (TBS_ST_INVALID), a
 * malformed selector or block (VDCL_ST_BAD_ARGUMENT). */
int cmd_findfixes(const cmd_findfixes_args_t* args);

/* The types of the meta-type (13 element, 14 branch, 15 attribute, 16
 * hyperlink, 17 trigger, 20 label type) in name order: *count dbids and
 * names in one allocation of the area each (the heap area: one block each,
 * released with stg_free). flags: 0. */
int cmd_utl_get_types(stg_area_t area, vob_handle_t vob, int mtype, int flags, vob_dbid_t** types, char*** names,
                      int* count);

/* A type's description. Trigger types carry their whole record, every list
 * in the type's order: actions as (kind, text) with kinds
 * VDSTORE_ACTION_EXECWIN (6) and VDSTORE_ACTION_EXECUNIX (5) and the text
 * without the option or quotes, restrictions as (kind, type dbid) with kinds
 * VDSTORE_RESTRICT_BRTYPE (14) and VDSTORE_RESTRICT_ELTYPE (13). */
typedef struct cmd_type_action {
    int32_t kind;
    char* text;
} cmd_type_action_t;

typedef struct cmd_type_restriction {
    int32_t kind;
    vob_dbid_t type;
} cmd_type_restriction_t;

typedef struct cmd_type_info {
    vob_dbid_t dbid;
    int32_t mtype;
    char* name;
    char* comment;
    int32_t pre;                     /* trigger types: 1 before the operation */
    int32_t element_all;             /* 1 every element, 0 those it is attached to */
    int32_t kind;                    /* the record's two numbers */
    int32_t reserved;
    int32_t op_count;
    int32_t* ops;                    /* VDSTORE_OP_... */
    int32_t action_count;
    cmd_type_action_t* actions;
    int32_t user_count;
    char** users;                    /* exempt users */
    int32_t restriction_count;
    cmd_type_restriction_t* restrictions;
} cmd_type_info_t;

/* The description of the type named name (type 0) or with the dbid type, of
 * the meta-type, as one allocation of the area (the heap area: one block,
 * released with stg_free); lists of other meta-types are empty. No such
 * type answers 1002. flags: reserved. */
int cmd_utl_get_type_info(const char* name, vob_handle_t vob, vob_dbid_t type, int mtype, int flags,
                          stg_area_t area, cmd_type_info_t** info);

/* Flags of cmd_utl_checkout. */
#define CMD_CHECKOUT_UNRESERVED 0x01
#define CMD_CHECKOUT_VERSION 0x40    /* the version named need not be its branch's latest */
#define CMD_CHECKOUT_NO_DATA 0x80    /* the view's file is left as it is */

/* Checks out the branch of the element in the view with the tag (view the
 * view's uuid; the host and storage path are the view's, reserved here): a
 * checked-out version whose predecessor is the branch's latest, selected by
 * the view, and its file made writable. version: the version named (0: the
 * branch's latest); without CMD_CHECKOUT_VERSION a version other than the
 * latest is refused (TBS_ST_INVALID). event: the caller's event record (its
 * comment is the event's), or null. *checked_out: the new version's dbid. A
 * branch checked out already answers TBS_ST_BUSY. */
int cmd_utl_checkout(vob_handle_t vob, const char* pname, const char* display_name, vob_dbid_t element,
                     vob_dbid_t branch, vob_dbid_t version, const char* view_tag, const char* host,
                     const char* storage, const tbs_uuid_t* view, int flags, void* r1, void* r2, const void* event,
                     void* r3, void* r4, vob_dbid_t* checked_out);

/* The object a name gives (kind 1: a path name, relative to the current
 * directory or absolute, extended names included): its VOB, its dbid, its
 * meta-type and the version the view selects or the name names (0: none).
 * Each output may be null. A path in no VOB answers TBS_ST_INVALID, a name
 * of nothing TBS_ST_NOT_FOUND. flags, r1, r2: reserved. */
int cmd_resolve_obj_long(const char* name, int kind, int flags, vob_handle_t* vob, vob_dbid_t* dbid, int* mtype,
                         vob_dbid_t* version, void* r1, void* r2);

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
