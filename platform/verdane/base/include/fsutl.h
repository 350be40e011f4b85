/* File-system objects: presence and access checks, creation with given
 * credentials, streams and removal. The calls answering an int answer a
 * system error number (errno), 0 for success. Paths take "\" as "/". */
#pragma once

#include <stdio.h>
#include <sys/types.h>
#include <unistd.h> /* the amode values F_OK, R_OK, W_OK, X_OK; getopt */

#include "credutl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of server_create_fsobj. */
#define SERVER_FSOBJ_FILE 0
#define SERVER_FSOBJ_DIR 1

/* Whether the path may be used so: amode is F_OK (present: the path names
 * something, a symbolic link included, which is not followed) or a
 * combination of R_OK, W_OK and X_OK, checked for the effective ids.
 * Answers 0 when granted, else the error number (ENOENT: absent, EACCES,
 * ENOTDIR, EINVAL for a null or empty path or another amode, ...). */
int unix_nt_access(const char* path, int amode);

/* Creates a new empty regular file (SERVER_FSOBJ_FILE) or directory
 * (SERVER_FSOBJ_DIR) at path with the permission bits of mode (07777),
 * narrowed by the process's file-creation mask as the system does. Never
 * replaces or follows anything already at path: an existing path, a
 * symbolic link included, gives EEXIST. When creds->set_owner is non-zero
 * the object then gets creds->euid and creds->egid as owner and group;
 * should that fail, the object is removed again and the error answered.
 * Answers 0 or the error number (EINVAL for a null argument or another
 * kind). */
int server_create_fsobj(const char* path, const credutl_sid_credentials_t* creds, mode_t mode,
                        int kind);

/* Opens a stream as fopen does (mode "r", "w", "a", "r+", ... with "b"
 * accepted), never following a final symbolic link. Null with errno set on
 * failure (EINVAL for a null argument, the code of a planned fault). */
FILE* unix_nt_fopen(const char* path, const char* mode);

/* Closes a stream of unix_nt_fopen or fileutl_tmpfile_ext: 0, or the error
 * number of the failing flush or close (the stream is closed either way,
 * also when a planned fault answers its code; EINVAL for null). */
int unix_nt_fclose(FILE* stream);

/* Removes the name (a symbolic link itself, never a directory): 0 or the
 * error number. */
int unix_nt_unlink(const char* path);

#ifdef __cplusplus
}
#endif
