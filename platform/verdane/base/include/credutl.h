/* Credentials of the calling process. */
#pragma once

#include <stdint.h>

#include "tbs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CREDUTL_MAX_GROUPS 12

/* The ids a process acts with, one 32-bit word each, in this order. */
typedef struct credutl_sid_credentials {
    uint32_t uid;                        /* word 0: real user id */
    uint32_t gid;                        /* word 1: real group id */
    uint32_t euid;                       /* word 2: effective user id */
    uint32_t egid;                       /* word 3: effective group id */
    uint32_t ngroups;                    /* word 4: entries used in groups */
    uint32_t groups[CREDUTL_MAX_GROUPS]; /* words 5-16: supplementary groups (the first ones) */
    uint32_t set_owner;                  /* word 17: non-zero makes server_create_fsobj give the
                                            new object euid and egid as its owner and group;
                                            0 leaves it as the process creates it */
} credutl_sid_credentials_t;

/* Fills *creds with the calling process's ids (set_owner 1). Answers 0,
 * TBS_ST_INVALID for null, or the status of the failing system call. */
tbs_status_t credutl_get_sid_credentials(credutl_sid_credentials_t* creds);

/* Non-zero when the calling process acts with the privileges of the system's
 * administrator (effective user id 0). */
int credutl_is_privileged(void);

/* The id record that leaves an owner or group as it is (all bytes 0). */
extern const tbs_sid_t CREDUTL_SID_DONTCARE;

#ifdef __cplusplus
}
#endif
