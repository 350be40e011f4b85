/* Dates: times as signed 64-bit seconds since 1970-01-01 00:00:00 UTC.
 * Local times follow the process's time zone (TZ) at each call. Month and
 * day names are English whatever the locale. */
#pragma once

#include <stdint.h>

#include "tbs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Now; also stored in *out when out is not null. */
int64_t unix_nt_time(int64_t* out);

/* Parses a date into *seconds. Accepted texts (blanks around are ignored):
 *   "now"
 *   dd-Mon-yyyy[.HH:MM[:SS]]   the token forms (also dd-Mon-yy: 69-99 are
 *                              19xx, 00-68 are 20xx); Mon in any letter case
 *   yyyy-mm-dd[(T| )HH:MM[:SS]][Z|(+|-)HH[[:]MM]]
 * A time without a zone is local time, or UTC when utc is non-zero; a
 * missing time of day is 00:00:00. Answers 0; TBS_ST_INVALID for a null
 * argument or a text that does not parse (*seconds is then unchanged),
 * TBS_ST_TOO_BIG for a date out of range. */
tbs_status_t date_str_to_time2(const char* text, int utc, int64_t* seconds);

/* Formatting. Each answers a NUL-terminated text kept per thread until the
 * next call of the same form on that thread, or null when the time cannot be
 * broken down. Examples for 2026-12-19 03:54:04 in UTC:
 *   long_date_time          "Saturday, 19 December 2026 03:54:04 UTC"
 *   short_date_time         "19-Dec-26.03:54"
 *   short_date              "19-Dec-26"
 *   short_time              "03:54:04"
 *   ls_date_time            "Dec 19 03:54" within six months of now,
 *                           "Dec 19  2026" otherwise
 *   token_date_time         "19-Dec-2026.03:54:04"
 *   token_short_date_time   "19-Dec-2026.03:54"
 *   token_date              "19-Dec-2026"
 * The token forms parse back with date_str_to_time2. */
const char* date_fmt_long_date_time(int64_t seconds);
const char* date_fmt_short_date_time(int64_t seconds);
const char* date_fmt_short_date(int64_t seconds);
const char* date_fmt_short_time(int64_t seconds);
const char* date_fmt_ls_date_time(int64_t seconds);
const char* date_fmt_token_date_time(int64_t seconds);
const char* date_fmt_token_short_date_time(int64_t seconds);
const char* date_fmt_token_date(int64_t seconds);

#ifdef __cplusplus
}
#endif
