/* Start-up of the base library. */
#pragma once

#include "tbs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Prepares the base library for the process: its random source and its
 * private folder in the site. May be called again. Answers 0, or the status
 * of what could not be prepared (TBS_ST_ACCESS for a folder that is not
 * private to the user). */
tbs_status_t ks_system_init(void);

#ifdef __cplusplus
}
#endif
