/* The fault plan of every stand-in: planned faults and call counters kept in
 * one SQLite file of the site, <site>/faults.db, so that every process of a
 * test honours them (a test plans a fault, a process it starts meets it, the
 * test reads the counters afterwards).
 *
 * A stand-in names a call on entry; a planned fault makes that call fail with
 * the planned code, without side effects, on the next `times` calls of its
 * name (negative: every call). While the plan file is missing nothing is
 * counted and nothing fails; tlvd_fault_reset or tlvd_fault_set creates it.
 * The plan is honoured only when its file is a regular file (not a symbolic
 * link) of the process's effective user that nobody else may write; any other
 * file is ignored, with one warning line on standard error per process.
 * Code 0 is no fault: it is never planned, and an entry of code 0 never fires.
 *
 * Whether the plan exists is found out once per process (again when the site
 * changes, when this process sets, resets or removes it, and when it reads a
 * counter); while it exists, each call notices when the file was replaced or
 * removed.
 *
 * Names are <product>.<family or object>.<call>:
 *   verdane.<family>.<call>   the base services' C calls, split at their
 *                             family's underscore ("verdane.stg.create_area",
 *                             "verdane.sysutl.myloginname", "verdane.unix.nt_access",
 *                             "verdane.credutl.get_sid_credentials",
 *                             "verdane.strutl.extract_head", ...): a pointer call
 *                             answers null, a flag call 0, a status call the
 *                             code. Calls documented as never failing
 *                             (tbs_strerror, i18n_charset_name,
 *                             i18n_iconv_status_name, unix_nt_time, stg_free,
 *                             i18n_iconv_free and the file-mode conversions)
 *                             are counted but answer as usual;
 *   verdane.vob.<call>        a store call (create, open, mkelem, checkout,
 *   verdane.view.<call>       checkin, uncheckout, mktype, rmtype, mklabel,
 *                             apply_hlink, remove_hlink; view create, resolve):
 *                             the call fails with a vdstore::Error carrying
 *                             the code, changing nothing;
 *   verdane.cmd.<command>     a command of the `vd` interpreter: it fails with
 *                             the code before doing anything;
 *   verdane.trigger.<name>    the run of the named trigger type: it fails as if
 *                             its program had exited with the code;
 *   verdane.<Object>.<Member> a member of the Verdane automation server
 *                             ("verdane.Application.Version"): it fails with
 *                             the code as its HRESULT;
 *   tracklow.store.<call>     a tracker store call (open, logon, get_entity,
 *                             begin_edit, create_entity, read_field, set_field,
 *                             add_to_list, delete_from_list, validate, commit,
 *                             revert, query_execute, query_def): it throws a
 *                             tlstore::Error carrying the code, changing nothing;
 *   tracklow.<Object>.<Member> a member of the tracker's automation server
 *                             ("tracklow.OAdSession.GetEntity"), as above. */
#pragma once

#ifdef __cplusplus
#include <filesystem>
#include <string_view>

extern "C" {
#endif

/* Plans a fault; times 0 removes it. Answers 0, or 1 for a null or empty
 * name, a code of 0 (with times != 0), or when the plan cannot be written. */
int tlvd_fault_set(const char* name, int code, int times);

/* Empties the plan and the counters and switches counting on. 0, or 1. */
int tlvd_fault_reset(void);

/* Removes the plan file: nothing is counted or failed any more. */
void tlvd_fault_off(void);

/* Counts a call of `name`; answers 1 with *code set when a planned fault
 * fires, else 0. */
int tlvd_fault_enter(const char* name, int* code);

/* 1 while a plan this process honours exists (calls are counted), else 0:
 * a caller that names a call twice may skip the naming without one. */
int tlvd_fault_active(void);

/* Calls of the name, and fired faults of the name, since the last reset. */
long tlvd_fault_calls(const char* name);
long tlvd_fault_fired(const char* name);

#ifdef __cplusplus
}  // extern "C"

namespace core::faultplan {

// The plan file of the current site.
std::filesystem::path file();

// Fault names made of a fixed prefix and a name known only at run time (a
// command, a member, a trigger type), each built once for the life of the
// process: names("verdane.cmd.")("checkin") is "verdane.cmd.checkin".
class Names {
public:
    explicit Names(const char* prefix);
    const char* operator()(std::string_view name);

    struct Table;

private:
    const char* prefix_;
    Table* table_;  // never destroyed: exit-time callers still find it
};

}  // namespace core::faultplan
#endif
