/* Fault plan and call counters of the base services, for tests.
 *
 * Every public call of the base services counts itself under its own name
 * ("sysutl_myloginname", "stg_create_area", ...). A fault makes the named call
 * fail with the given code, without side effects, for the next `times` calls
 * (a negative count: every call). A call that answers a pointer answers null,
 * one that answers a success flag answers 0, a status call answers the code.
 *
 * The plan also comes from the environment: TLVD_VDBASE_FAULTS holds
 * "name=code[xN],name=code[xN],..." (decimal code; without xN the fault fires on every
 * call). It is read at the first call of the process and by
 * vdbase_fault_reset. */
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

/* Drops every fault and counter, then reads TLVD_VDBASE_FAULTS again.
 * Answers 0, or 1 when the variable held a malformed entry (the well-formed
 * entries are planned all the same). */
int vdbase_fault_reset(void);

#ifdef __cplusplus
}
#endif
