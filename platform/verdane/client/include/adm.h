/* Administration calls of the version file system. The installation has no
 * version file system of its own: its tunables are the defaults, which the
 * block gives as zero words. */
#pragma once

#include "vdclient.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The 96-byte tunables block of a view-root mount. */
typedef struct adm_verfs_tunables {
    uint32_t word[24];
} adm_verfs_tunables_t;

/* Fills *tunables with the version file system's tunables. */
int adm_verfs_get_tunables(adm_verfs_tunables_t* tunables);

#ifdef __cplusplus
}
#endif
