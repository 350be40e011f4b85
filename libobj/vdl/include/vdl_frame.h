// What every class of the object library shares: the status codes, the
// message catalogues and their getters, and the reports through the message
// library and the internal-error log.
#pragma once

#include <cstdint>

#include "gcl_handle.h"
#include "gcl_status.h"
#include "gcl_string.h"
#include "imsg.h"
#include "tbs.h"
#include "vdl_fwd.h"

// The library's own status codes; codes of the outside services pass
// through unchanged.
enum {
    VDL_ST_OK = 0,
    VDL_ST_OUT_OF_RANGE = 1,
    VDL_ST_FAILURE = 1001,
    VDL_ST_NOT_FOUND = 1002,
    VDL_ST_NO_VIEW = 1003,
    VDL_ST_NOT_DIRECTORY = 1051,
    VDL_ST_INVAL_TAKEN = 1052,
    VDL_ST_WRONG_KIND = 1055,
    VDL_ST_NO_EVENT = 1056,
    VDL_ST_DUPLICATE = 1067,
    VDL_ST_NOTHING_TO_APPLY = 1068,
    VDL_ST_BAD_KIND = 1072,
    VDL_ST_PFXMAP = 1078,
    VDL_ST_NOT_CONVERTIBLE = 1084,
    VDL_ST_OID_SET = 1085
};

// Message kinds the library prints with.
enum { VDL_MSG_FAILURE = IMSG_K_ERROR, VDL_MSG_NOTICE = IMSG_K_WARNING };

extern "C" {
const msg_table* _vdl_vdl_msg_table_adr(void);
const msg_table* _vdl_view_vdl_msg_table_adr(void);
const msg_table* _vdl_registry_vdl_msg_table_adr(void);
}

// Indexes into the "libobj/vdl" catalogue.
enum {
    VDL_MSG_DEFAULT_REGION_VIEW = 4,
    VDL_MSG_DEFAULT_REGION_VOB = 5,
    VDL_MSG_NO_VIEW_TAG_FOR_OID = 6,
    VDL_MSG_NO_VIEW_TAGS = 9,
    VDL_MSG_NO_VIEW_OBJECT = 13,
    VDL_MSG_VIEW_CURSOR_CLOSE = 14,
    VDL_MSG_VIEW_ENTRY_DELETE = 15,
    VDL_MSG_NO_VIEW_TAG = 16,
    VDL_MSG_NO_VOB_FOR_FAMILY = 17,
    VDL_MSG_VOB_CURSOR_CLOSE = 18,
    VDL_MSG_VOB_ENTRY_DELETE = 19,
    VDL_MSG_NO_VOB_FOR_REPLICA = 20,
    VDL_MSG_NO_VOB_TAG = 21
};

// Indexes into the "vdl/view" catalogue.
enum {
    VDL_VIEW_MSG_READ_SPEC = 1,
    VDL_VIEW_MSG_INFO_CURRENT = 2,
    VDL_VIEW_MSG_INFO_CWD = 3,
    VDL_VIEW_MSG_INFO_SET = 4,
    VDL_VIEW_MSG_NO_VIEW = 5,
    VDL_VIEW_MSG_CWD_NOT_IN_VIEW = 6,
    VDL_VIEW_MSG_NO_SET_VIEW = 7,
    VDL_VIEW_MSG_UNREGISTER = 8,
    VDL_VIEW_MSG_HANDLE = 9,
    VDL_VIEW_MSG_SERVER_EXIT = 10,
    VDL_VIEW_MSG_MULTIPLE_TAGS = 11,
    VDL_VIEW_MSG_MULTIPLE_OBJECTS = 12,
    VDL_VIEW_MSG_DUPLICATE_TAG = 13,
    VDL_VIEW_MSG_INVAL = 14,
    VDL_VIEW_MSG_GET_SPEC = 15
};

// Index into the registry catalogue.
enum { VDL_RGY_MSG_INFO_DELETE = 1 };

// Prints one text of a catalogue as a failure report.
void vdl_print(const msg_table* catalogue, int index, ...);
// Prints one text of a catalogue with the given kind.
void vdl_print_kind(int kind, const msg_table* catalogue, int index, ...);

// Logs a failed clean-up call of an operation as an internal error of
// "libobj/vdl": the text's arguments are the call's code and the messages
// captured in the status so far. The status itself is left as it is.
void vdl_log_cleanup_error(const char* file, int line, int index, int32_t code, const GCL_Status& status);
