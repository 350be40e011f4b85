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
 * (vdbase/int_error.log in the site: TLVD_SITE, default $HOME/.tlvd/site;
 * the standard error stream when the file cannot be written) and the text is
 * printed as an error (kind IMSG_K_ERROR) through the message library, so a
 * capture sees it. flags is reserved (pass 0). */
void tbs_log_int_error(const char* component, const msg_table* catalogue, int index,
                       const char* file, int line, int flags, ...);

#ifdef __cplusplus
}
#endif
