/*
 * Passes variadic message arguments on to the message library, as failure text or under a kind the
 * caller picks, and logs a status's text as an internal error with its code and source position.
 */
#include "vdl_frame.h"

#include <cstdarg>

void vdl_print(const msg_table* catalogue, int index, ...) {
    va_list args;
    va_start(args, index);
    imsg_vprint(VDL_MSG_FAILURE, catalogue, index, args);
    va_end(args);
}

void vdl_print_kind(int kind, const msg_table* catalogue, int index, ...) {
    va_list args;
    va_start(args, index);
    imsg_vprint(kind, catalogue, index, args);
    va_end(args);
}

void vdl_log_cleanup_error(const char* file, int line, int index, int32_t code, const GCL_Status& status) {
    const GCL_String text = status.message();
    tbs_log_int_error("libobj/vdl", _vdl_vdl_msg_table_adr(), index, file, line, 0, static_cast<int>(code),
                      text.chars());
}
