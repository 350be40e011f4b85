/* Fault plan and call counters of the base services, for tests.
 *
 * Every public call of the base services counts itself under its own name
 * ("sysutl_myloginname", "stg_create_area", ...). A fault makes the named call
 * fail with the given code, without side effects, for the next `times` calls
 * (a negative count: every call). A call that answers a pointer answers null,
 * one that answers a success flag answers 0, a status call answers the code.
 * Calls documented as never failing (tbs_strerror, i18n_charset_name,
 * i18n_iconv_status_name, unix_nt_time, stg_free, i18n_iconv_free and the
 * file-mode conversions) are counted but answer as usual when a fault is
 * planned for them.
 *
 * The plan also comes from the site and from the environment, as entries
 * "name=code[xN]" (decimal code; without xN the fault fires on every call):
 *  - the file <site>/faults/vdbase (the site is TLVD_SITE, default
 *    $HOME/.tlvd/site), one entry a line (commas also separate entries;
 *    blank lines and lines beginning with '#' are passed over);
 *  - TLVD_VDBASE_FAULTS, entries separated by commas; an entry here wins
 *    over the file's entry of the same name.
 * Both are read at the first call of the process and by vdbase_fault_reset.
 * When the process has moved to another site (TLVD_SITE changed), the next
 * call drops the faults the old site's file planned and reads the new
 * site's file; faults planned by the environment or by vdbase_fault_set
 * stay, and win over the file's entries of the same name. Counters are kept
 * per process. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Plans a fault; times 0 removes the fault of that name. Answers 0, or 1 for
 * a null or empty name. */
int vdbase_fault_set(const char* name, int code, int times);

/* Number of calls of the named function since start or the last reset. */
long vdbase_call_count(const char* name);

/* Number of times the named fault fired since start or the last reset. */
long vdbase_fault_fired(const char* name);

/* Drops every fault and counter, then reads the site's plan file and
 * TLVD_VDBASE_FAULTS again. Answers 0, or 1 when either held a malformed
 * entry or the file could not be read (the well-formed entries are planned
 * all the same). */
int vdbase_fault_reset(void);

#ifdef __cplusplus
}
#endif
