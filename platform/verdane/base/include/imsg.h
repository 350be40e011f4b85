/* The message library: catalogue records, printing and redirection.
 *
 * Every printed message is formatted first and then handed, as one text, to
 * the redirect procedure installed for its kind, with the one context pointer
 * installed with the procedures. The library's own procedures (in force at
 * start, and used for a kind whose installed procedure is null) write the
 * text unchanged to the standard error stream. */
#pragma once

#include <stdarg.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A message catalogue. Texts are printf formats; messages are addressed by
 * the 0-based index into texts. */
typedef struct msg_table {
    const char* facility;
    const char* component;
    uint16_t version;
    uint16_t count;
    const char* const* texts;
    const uint16_t* ids;
} msg_table;

/* Message kinds. */
enum {
    IMSG_K_INFO = 0,
    IMSG_K_INFO_CONT = 1,
    IMSG_K_VERBOSE = 2,
    IMSG_K_DEBUG = 3,
    IMSG_K_WARNING = 4,
    IMSG_K_WARNING_CONT = 5,
    IMSG_K_ERROR = 6,
    IMSG_K_ERROR_CONT = 7,
    IMSG_K_FATAL = 8,
    IMSG_K_LOG = 9,
    IMSG_K_PROMPT = 10
};
#define IMSG_KIND_COUNT 11

/* A redirect procedure: called with the installed context and the formatted
 * text of one message. The library ignores what it answers. */
typedef int (*imsg_redirect_proc_t)(void* context, const char* text);

/* Reads the procedures of kinds 0 to count-1 into procs (count 1 to 11) and
 * the context into *context (when not null). Answers 0, or 1 for a bad count
 * or a null array. */
int imsg_get_redirect_procs(int count, imsg_redirect_proc_t* procs, void** context);

/* Installs the procedures of kinds 0 to count-1 (count 1 to 11; the other
 * kinds keep theirs) and the context. A null procedure stands for the
 * library's own. Answers 0, or 1 for a bad count or a null array. */
int imsg_set_redirect_procs(const imsg_redirect_proc_t* procs, int count, void* context);

/* Prints one message of the kind (0 to 10).
 *  - index >= 0: source is a `const msg_table*`; the catalogue's text at the
 *    index is the format of the further arguments.
 *  - index == -1: source is a `const char*` holding the format itself.
 * Arguments are only ever formatted by that format, never used as one.
 * Answers 0; 1 for a bad kind, a null source or format, or an index below -1
 * or not below the catalogue's count (then a fixed error text naming the
 * catalogue and index is printed as kind IMSG_K_ERROR instead). */
int imsg_print(int kind, const void* source, int index, ...);
int imsg_vprint(int kind, const void* source, int index, va_list args);

/* Sets the program's name that the message library keeps for the services
 * that name the program (a copy of name; null gives ""). Answers 0. */
int imsg_set_app_name(const char* name);

/* The name set last; "" before. Valid until the next imsg_set_app_name. */
const char* imsg_app_name(void);

/* The verbosity the program asks of its messages (1 until set; above 1 asks
 * for verbose output) and the trace level of each facility (0, no tracing,
 * until set). Both are kept per process. */
int imsg_get_desired_verbosity(void);
int imsg_set_desired_verbosity(int verbosity);
/* Non-zero when the facility's trace level is at least level (level 1 or
 * more). A null facility has none. */
int imsg_tracing_on(const char* facility, int level);
int imsg_set_trace_level(const char* facility, int level);

#ifdef __cplusplus
}
#endif
