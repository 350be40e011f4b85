/* Fault plan and call counters of the tracker stand-in, kept in the site
 * (<site>/tracklow/faults.db) so that they hold across processes.
 *
 * While the file is missing nothing is counted and nothing fails;
 * tlstore_fault_reset or tlstore_fault_set creates it. The store counts and
 * may fail these calls (a failing call throws tlstore::Error carrying the
 * planned code and changes nothing):
 *   tl.open tl.logon tl.get_entity tl.begin_edit tl.create_entity
 *   tl.read_field tl.set_field tl.add_to_list tl.delete_from_list
 *   tl.validate tl.commit tl.revert tl.query_execute tl.query_def
 * Any other name is for later users of the site (automation members give
 * their HRESULT as the code) through tlstore_fault_enter.
 * A fault fires on the next `times` calls of its name (negative: every call). */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Plans a fault; times 0 removes it. Answers 0, or 1 for a null or empty
 * name or when the plan cannot be written. */
int tlstore_fault_set(const char* name, int code, int times);

/* Empties the plan and the counters and switches counting on. 0, or 1. */
int tlstore_fault_reset(void);

/* Removes the plan file: nothing is counted or failed any more. */
void tlstore_fault_off(void);

/* Counts a call of `name`; answers 1 with *code set when a planned fault
 * fires, else 0. */
int tlstore_fault_enter(const char* name, int* code);

/* Calls of the name, and fired faults of the name, since the last reset. */
long tlstore_call_count(const char* name);
long tlstore_fault_fired(const char* name);

#ifdef __cplusplus
}
#endif
