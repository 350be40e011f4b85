/* The frame of the client library: the status codes of its own, the 16-byte
 * uuid of its calls, and the storage-area convention of its results.
 *
 * Every call answers a status: 0 success, a code of the base services
 * (tbs.h) passed through from the store, a code the callers react to (1001,
 * 1002, 1003, named by the family that answers it), or one of the library's
 * own codes below, whose texts vdcl_strerror gives.
 *
 * Results allocated in a caller's storage area live until the area is
 * emptied or deleted; in the heap area (VDCL_HEAP_AREA) they are one heap
 * block, released with stg_free. */
#pragma once

#include "stg.h"
#include "tbs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Storage area 1: results are heap blocks. */
#define VDCL_HEAP_AREA ((stg_area_t)1)

enum {
    VDCL_ST_BASE = 7000,
    VDCL_ST_BAD_HANDLE = 7001,    /* not a handle of this kind, or freed */
    VDCL_ST_BAD_BATCH = 7002,     /* a batch size outside the cursor's range */
    VDCL_ST_BAD_ARGUMENT = 7003,  /* a null or malformed argument */
    VDCL_ST_TOO_SMALL = 7004,     /* the caller's buffer cannot hold the answer */
    VDCL_ST_NO_ENTRY = 7005,      /* no registry entry has the key */
    VDCL_ST_NO_PARAM = 7006,      /* the registry parameter is not set */
    VDCL_ST_UNKNOWN_HOST = 7007,  /* a host the installation does not know */
    VDCL_ST_NOT_SNAPSHOT = 7008,  /* the view is not a snapshot view */
    VDCL_ST_NOT_MAPPED = 7009,    /* no registered prefix covers the path */
    VDCL_ST_BAD_MAP = 7010,       /* a storage-pool map text that does not parse */
    VDCL_ST_NO_MEMORY = 7011,     /* the storage area has no room */
    VDCL_ST_FOREIGN = 7012,       /* an object another VOB keeps */
    VDCL_ST_LAST = 7012
};

/* The text of a status: the library's own codes here, any other code
 * through tbs_strerror. Never null. */
const char* vdcl_strerror(int status);

#ifdef __cplusplus
}
#endif
