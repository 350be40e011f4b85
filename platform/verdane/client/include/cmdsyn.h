/* The command-syntax library: one command line of the `vd` command tool run
 * in this process. */
#pragma once

#include "stg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Runs the command line (words separated by blanks; a double-quoted run is
 * part of a word without its quotes; no escapes), for example
 * "lstype hltype:CrmRequest@vob1". Messages go through the message library,
 * listings to the standard output. The storage area scopes the call's
 * temporary texts and may be null; nothing is kept in it after the call.
 * Answers 0 on success, else a non-zero status. */
int cmdsyn_exec(const char* command, stg_area_t area);

#ifdef __cplusplus
}
#endif
