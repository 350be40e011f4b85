/* System utilities: accounts of the local system. Texts answered by these
 * calls stay valid for the life of the process. */
#pragma once

#include <stddef.h>

#include "tbs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Login name of the process's real user; null when it has no account. */
const char* sysutl_myloginname(void);

/* Name of the process's real group; null when it has no group entry. */
const char* sysutl_mygroupname(void);

/* Name to id. Answer 0 and *sid filled; 2 (TBS_ST_NOT_FOUND) when no account
 * has the name; another status for a null or empty argument or a failing
 * lookup. flags is reserved (pass 0). sysutl_user_to_gsid gives the id of
 * the user's primary group. */
tbs_status_t sysutl_user_to_usid(const char* name, int flags, tbs_sid_t* sid);
tbs_status_t sysutl_group_to_gsid(const char* name, int flags, tbs_sid_t* sid);
tbs_status_t sysutl_user_to_gsid(const char* name, int flags, tbs_sid_t* sid);

/* Id to name: the account's name, or null when the record is not a user
 * (group) id or no account has it. flags and reserved are reserved (the
 * callers pass 1 and 0). */
const char* sysutl_usid_to_user(const tbs_sid_t* sid, int flags, int reserved);
const char* sysutl_gsid_to_group(const tbs_sid_t* sid, int flags, int reserved);

/* The numeric id in a record made above; answers 0, or TBS_ST_INVALID when
 * the record is not of that kind. */
tbs_status_t sysutl_usid_to_uid(const tbs_sid_t* sid, uid_t* uid);
tbs_status_t sysutl_gsid_to_gid(const tbs_sid_t* sid, gid_t* gid);

/* Full name of the account (its comment field up to the first comma); null
 * when the account is unknown or has none. */
const char* sysutl_user_to_fullname(const char* name);

/* Home directory of the account into buf (NUL-terminated). Answers non-zero
 * on success; 0 when the account is unknown, has no home directory or the
 * buffer is too small. */
int sysutl_get_homedir(const char* name, size_t size, char* buf);

/* Groups of the account, its primary group first: at most *count ids are
 * written to gids; *count becomes the number of groups. Answers 0, 2 for an
 * unknown account, TBS_ST_TOO_BIG when the array was too small (the first
 * ones written), another status otherwise. */
tbs_status_t sysutl_user_groups(const char* name, tbs_sid_t* gids, int* count);

/* Host name of this machine; null on failure. */
const char* sysutl_myhostname(void);

#ifdef __cplusplus
}
#endif
