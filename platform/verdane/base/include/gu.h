/* The help service. The stand-in's help viewer is a log: every request is
 * appended as one line "<command> <topic>\n" ("-" for no topic) to
 * vdbase/<uid>/help.log in the site (TLVD_SITE, default $HOME/.tlvd/site). */
#pragma once

#include "tbs.h"

#ifdef __cplusplus
extern "C" {
#endif

struct HWND__;

#define GU_HELP_CONTEXT 1 /* show the topic */
#define GU_HELP_TOPIC 3   /* show the topic */
#define GU_HELP_FINDER 11 /* show the help's contents; the topic is not read */

/* Shows help for the window (may be null; not read). data is reserved.
 * Answers 0; TBS_ST_INVALID for another command or a null or empty topic of
 * a topic command; the status of the failure when the log cannot be
 * written. */
tbs_status_t gu_help(struct HWND__* window, const char* topic, int command, unsigned long data);

#ifdef __cplusplus
}
#endif
