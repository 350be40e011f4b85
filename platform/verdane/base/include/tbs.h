/* Basic types: status codes, file modes, the internal-error log. */
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "imsg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes of the base services; 0 is success. */
typedef int tbs_status_t;

enum {
    TBS_ST_OK = 0,
    TBS_ST_ERR = 1,              /* general failure, unknown system error */
    TBS_ST_NOT_FOUND = 2,        /* no such file, account or entry */
    TBS_ST_EXISTS = 3,           /* already exists */
    TBS_ST_ACCESS = 4,           /* permission denied */
    TBS_ST_NO_MEMORY = 5,
    TBS_ST_INVALID = 6,          /* invalid argument */
    TBS_ST_IO = 7,               /* input/output error */
    TBS_ST_NO_SPACE = 8,         /* no space or quota left */
    TBS_ST_NOT_DIR = 9,
    TBS_ST_IS_DIR = 10,
    TBS_ST_READ_ONLY = 11,       /* read-only file system */
    TBS_ST_NAME_TOO_LONG = 12,
    TBS_ST_BUSY = 13,
    TBS_ST_INTERRUPTED = 14,
    TBS_ST_TIMED_OUT = 15,
    TBS_ST_NOT_SUPPORTED = 16,
    TBS_ST_TOO_BIG = 17,         /* result or buffer too small, value out of range */
    TBS_ST_LOOP = 18,            /* too many symbolic links */
    TBS_ST_NOT_EMPTY = 19,
    TBS_ST_BAD_DATA = 20         /* malformed or not authentic input */
};

/* A system error number (errno) as a status; 0 gives TBS_ST_OK, an errno
 * without a status of its own TBS_ST_ERR. */
tbs_status_t tbs_errno2status(int err);

/* The text of a status ("Unknown status %d" texts for others are kept per
 * thread until the next call on that thread). Never null. */
const char* tbs_strerror(tbs_status_t status);

/* File modes of the base services: the permission bits have the classic
 * octal values (0777 read/write/execute for owner, group, others), plus
 * 04000 set-user-id, 02000 set-group-id and 01000 sticky. Other bits are
 * ignored by the calls below. */
typedef unsigned int tbs_fmode_t;

#define TBS_FMODE_SETUID 04000u
#define TBS_FMODE_SETGID 02000u
#define TBS_FMODE_STICKY 01000u
#define TBS_FMODE_PERMS  07777u

/* The mode narrowed by the process's file-creation mask. */
tbs_fmode_t tbs_umask_fmode(tbs_fmode_t mode);

/* The mode as a system mode_t (permission and special bits only). */
mode_t tbs_fmode_t_to_mode_t(tbs_fmode_t mode);

/* Account id record: fixed size, opaque to callers. */
#define TBS_SID_SIZE 34
typedef struct tbs_sid {
    unsigned char bytes[TBS_SID_SIZE];
} tbs_sid_t;

/* Writes an internal error: the catalogue's text at the 0-based index,
 * formatted with the further arguments, with the component, the reporting
 * source file and line. The record is appended to the internal-error log
 * (vdbase/<uid>/int_error.log in the site: TLVD_SITE, default $HOME/.tlvd/site;
 * the standard error stream when the file cannot be written) and the text is
 * printed as an error (kind IMSG_K_ERROR) through the message library, so a
 * capture sees it. flags is reserved (pass 0). */
void tbs_log_int_error(const char* component, const msg_table* catalogue, int index,
                       const char* file, int line, int flags, ...);

/* The basic-types library's catalogue. Callers print two of its texts:
 * TBS_MSG_CALL_FAILED (a named call failed: the call's name and the reason)
 * and TBS_MSG_CALL_FAILED_FOR (the call's name, the id or name it was called
 * for, and the reason). The texts below them are empty on this platform. */
#define TBS_MSG_CALL_FAILED 46
#define TBS_MSG_CALL_FAILED_FOR 47
const msg_table* tbs_msg_table(void);

/* Object ids and UUIDs: 16 bytes each, the same representation (converting
 * one into the other copies the bytes). The plain text form is 32 lower-case
 * hex digits of the bytes in order, grouped 8-4-4-4-12 by '-'
 * ("0f3a2b1c-...-..."), as the VOB store prints them; the display form is the
 * plain form in braces ("{0f3a2b1c-...}"). */
typedef struct tbs_oid {
    unsigned char bytes[16];
} tbs_oid_t;
typedef struct tbs_uuid {
    unsigned char bytes[16];
} tbs_uuid_t;

extern const tbs_oid_t TBS_OID_NULL;   /* all zero */
extern const tbs_uuid_t TBS_UUID_NULL; /* all zero */

#define TBS_ID_STR_SIZE 37  /* plain form with its terminator */
#define TBS_ID_DSTR_SIZE 39 /* display form with its terminator */

/* Non-zero when equal; order by the bytes in turn (negative, 0, positive). A
 * null pointer stands for the null id. */
int tbs_oid_eq(const tbs_oid_t* a, const tbs_oid_t* b);
int tbs_oid_cmp(const tbs_oid_t* a, const tbs_oid_t* b);
int tbs_uuid_eq(const tbs_uuid_t* a, const tbs_uuid_t* b);
int tbs_uuid_cmp(const tbs_uuid_t* a, const tbs_uuid_t* b);

/* A 32-bit hash of the 16 bytes; equal ids hash equal. Null: the null id's. */
uint32_t tbs_oid_to_hash32(const tbs_oid_t* oid);
uint32_t tbs_uuid_to_hash32(const tbs_uuid_t* uuid);

/* A new random UUID (version 4). Answers 0, TBS_ST_INVALID for null. */
tbs_status_t tbs_uuid_gen(tbs_uuid_t* uuid);

/* Texts of an id into buf of size bytes (TBS_ID_STR_SIZE for the plain form,
 * TBS_ID_DSTR_SIZE for the display form). Answers 0, TBS_ST_INVALID for a
 * null argument, TBS_ST_TOO_BIG for a smaller buffer (buf then empty). */
tbs_status_t tbs_oid_to_str(const tbs_oid_t* oid, char* buf, size_t size);
tbs_status_t tbs_oid_to_dstr(const tbs_oid_t* oid, char* buf, size_t size);
tbs_status_t tbs_uuid_to_str(const tbs_uuid_t* uuid, char* buf, size_t size);
tbs_status_t tbs_uuid_to_dstr(const tbs_uuid_t* uuid, char* buf, size_t size);

/* Parsing. tbs_str_to_oid and tbs_str_to_uuid take the plain form only;
 * tbs_dstr_to_oid and tbs_dstr_to_uuid take the display form and the plain
 * form. Hex digits in either case, nothing around. Answers 0 with *out set; TBS_ST_INVALID for a
 * null argument, TBS_ST_BAD_DATA for another text (*out unchanged). */
tbs_status_t tbs_str_to_oid(const char* text, tbs_oid_t* out);
tbs_status_t tbs_dstr_to_oid(const char* text, tbs_oid_t* out);
tbs_status_t tbs_str_to_uuid(const char* text, tbs_uuid_t* out);
tbs_status_t tbs_dstr_to_uuid(const char* text, tbs_uuid_t* out);

/* The root directory of the view with the tag (a leading "/" or "\" of the
 * tag ignored), as the site's tag registry holds it, into buf of size bytes.
 * Answers 0; TBS_ST_INVALID for a null or empty argument or a text that is
 * no tag, TBS_ST_NOT_FOUND when no view has the tag, TBS_ST_TOO_BIG when buf is too small, TBS_ST_IO
 * when the registry cannot be read. It reaches the store, so the client
 * library (tlvd_vdclient) serves it. */
tbs_status_t tbs_view_root(char* buf, size_t size, const char* tag);

/* Removes, in place, the version extensions of an extended path name: each
 * "@@" with the branch path after it up to and including the version
 * (a number or CHECKEDOUT), "/" and "\" both separating ("a.c@@/main/3"
 * gives "a.c", "d@@\main\1\a.c@@\main\2" gives "d\a.c"). A path
 * without "@@" stays as it is. Answers 0, TBS_ST_INVALID for null. */
tbs_status_t tbs_strip_ver_ext_chars(char* path);

#ifdef __cplusplus
}
#endif
