/* The registry of views and VOBs as entries of numbered fields.
 *
 * Entries of kind 1 (view tag) and 3 (VOB tag) are the tags of the site's
 * tag registry; entries of kind 0 (view object) and 2 (VOB object) are the
 * views and VOBs themselves, one per view whose root directory exists and one
 * per VOB whose storage holds its database. Fields:
 *
 *   kind 0 view object   2 global path, 3 host, 5 storage path, 14 view uuid
 *   kind 1 view tag      2 global path, 3 host, 9 region, 10 tag, 11 comment,
 *                        14 view uuid
 *   kind 2 VOB object    2 global path, 3 host, 5 storage path,
 *                        15 replica uuid, 16 family uuid
 *   kind 3 VOB tag       2 global path, 3 host, 6 access ("public" or
 *                        "private"), 7 mount options, 9 region, 10 tag,
 *                        11 comment, 15 replica uuid, 16 family uuid,
 *                        18 string list (the mount options), 19 mounted
 *                        ("1" or "0")
 *
 * The storage path and the global path are the same directory (one host
 * serves the site); the host is the one the view or VOB was made on (the
 * local host for tags that name none). A tag without a comment has no field
 * 11. Field 18 holds a string list as its
 * items joined by ","; an entry without items has no field 18.
 *
 * Lookups and walks hand out entries that the caller deletes with
 * rgy_delete_entry, through a cursor: a call answers up to `max` entries and
 * leaves the cursor open; the call that finds none left answers a count of 0
 * and closes it. A cursor given up early is closed with rgy_close_cursor, or
 * goes with the process. Each walk reads the registry when it opens, so what
 * another process wrote before is seen. */
#pragma once

#include "vdclient.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct rgy_entry_s* rgy_entry_t;
typedef struct rgy_cursor_s* rgy_cursor_t;

enum {
    RGY_KIND_VIEW_OBJECT = 0,
    RGY_KIND_VIEW_TAG = 1,
    RGY_KIND_VOB_OBJECT = 2,
    RGY_KIND_VOB_TAG = 3
};

enum {
    RGY_FIELD_GLOBAL_PATH = 2,
    RGY_FIELD_HOST = 3,
    RGY_FIELD_STORAGE_PATH = 5,
    RGY_FIELD_ACCESS = 6,
    RGY_FIELD_MOUNT_OPTIONS = 7,
    RGY_FIELD_REGION = 9,
    RGY_FIELD_TAG = 10,
    RGY_FIELD_COMMENT = 11,
    RGY_FIELD_VIEW_UUID = 14,
    RGY_FIELD_REPLICA_UUID = 15,
    RGY_FIELD_FAMILY_UUID = 16,
    RGY_FIELD_STRINGS = 18,
    RGY_FIELD_MOUNTED = 19
};

/* A field the entry does not hold; a write into an entry that failed. */
#define RGY_ST_WRITE_FAILED 1001
#define RGY_ST_NO_FIELD 1002

/* Entries per lookup or walk call: 1 to RGY_MAX_BATCH. */
#define RGY_MAX_BATCH 64

/* The default region of this host. */
int rgy_get_default_region(size_t size, char* region);

/* The next entries of the kind in the region (null or empty: every region;
 * ignored for object kinds). flags is passed through (0). */
int rgy_get_entry(int kind, int flags, const char* region, rgy_cursor_t* cursor, int max, rgy_entry_t* entries,
                  int* count);

/* The entries of the kind in the region whose text field, or uuid field,
 * equals the value. */
int rgy_findbystring_entry(int kind, int flags, const char* region, int field, const char* value,
                           rgy_cursor_t* cursor, int max, rgy_entry_t* entries, int* count);
int rgy_findbyuuid_entry(int kind, int flags, const char* region, int field, const tbs_uuid_t* value,
                         rgy_cursor_t* cursor, int max, rgy_entry_t* entries, int* count);

/* Ends a walk before its end. */
int rgy_close_cursor(rgy_cursor_t cursor);

/* A new empty entry of the kind; *entry is set. */
int rgy_create_entry(int kind, int flags, rgy_entry_t* entry);
/* Deletes the entry and sets *entry to null. */
int rgy_delete_entry(rgy_entry_t* entry);

/* A text field: a copy into buf, or the entry's own text (valid while the
 * entry lives); a uuid field reads as its text (tbs_uuid_to_str's form).
 * RGY_ST_NO_FIELD when the entry has no such field. */
int rgy_getstring_from_entry(rgy_entry_t entry, int field, size_t size, char* buf);
int rgy_getstring_from_entry_const(rgy_entry_t entry, int field, const char** text);
/* Sets a text field; RGY_ST_WRITE_FAILED when the entry is no entry. */
int rgy_setstring_in_entry(rgy_entry_t entry, int field, const char* text);

/* A uuid field (the fast form is the same call). */
int rgy_getuuid_from_entry(rgy_entry_t entry, int field, tbs_uuid_t* uuid);
int rgy_getuuid_from_entry_fast(rgy_entry_t entry, int field, tbs_uuid_t* uuid);

/* The text field, or the uuid field, of the first entry of the kind in the
 * region (null: any) that holds the uuid in one of its uuid fields.
 * VDCL_ST_NO_ENTRY when none does. */
int rgy_getinfo_by_uuid(int kind, const char* region, const tbs_uuid_t* uuid, int field, size_t size, char* buf);
int rgy_getuuid_by_uuid(int kind, const char* region, const tbs_uuid_t* uuid, int field, tbs_uuid_t* out);

#ifdef __cplusplus
}
#endif
