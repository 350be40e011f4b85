/* Fault plan and call counters of the Verdane stand-in, kept in the site so
 * that they hold across processes (a test plans a fault, a `vd` process it
 * starts meets it, the test reads the counters afterwards).
 *
 * The plan lives in <site>/verdane/faults.db. While that file is missing
 * nothing is counted and nothing fails; vdstore_fault_reset or
 * vdstore_fault_set creates it. Names:
 *   "cmd:<command>"  a command of the interpreter ("cmd:checkin", ...):
 *                    the command fails with the code before doing anything;
 *   "vob_<call>"     a store call (vob_open, vob_mkelem, vob_checkout,
 *                    vob_checkin, vob_uncheckout, vob_mktype, vob_rmtype,
 *                    vob_apply_hlink, vob_remove_hlink): the call fails with
 *                    the code (a vdstore::Error carrying it), changing nothing;
 *   "trigger:<name>" the run of the named trigger type: it fails as if its
 *                    program had exited with the code;
 *   any other name   for later users of the site (automation members give
 *                    their HRESULT as the code) through vdstore_fault_enter.
 * A fault fires on the next `times` calls of its name (negative: every call). */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Plans a fault; times 0 removes it. Answers 0, or 1 for a null or empty
 * name or when the plan cannot be written. */
int vdstore_fault_set(const char* name, int code, int times);

/* Empties the plan and the counters and switches counting on. Answers 0, or
 * 1 when the plan cannot be written. */
int vdstore_fault_reset(void);

/* Removes the plan file: nothing is counted or failed any more. */
void vdstore_fault_off(void);

/* Counts a call of `name`; answers 1 with *code set when a planned fault
 * fires, else 0. */
int vdstore_fault_enter(const char* name, int* code);

/* Calls of the name, and fired faults of the name, since the last reset. */
long vdstore_call_count(const char* name);
long vdstore_fault_fired(const char* name);

#ifdef __cplusplus
}
#endif
