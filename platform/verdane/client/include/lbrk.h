/* Host information of the location broker. The installation knows one host,
 * the local one: its record holds the host name, then texts 1 to 9 (1 the
 * machine type, 2 the system release, 3 the operating system "Windows NT",
 * 9 the host's option text, a comma-separated list of numbers, empty here;
 * the others empty). */
#pragma once

#include "vdclient.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct lbrk_hostinfo {
    char* host;
    char* text[9];  /* texts 1 to 9 */
} lbrk_hostinfo_t;

/* The parsed option text: first the option flag. */
typedef struct lbrk_hostopts {
    int32_t flag;
} lbrk_hostopts_t;

/* Fills *info (released with lbrk_hostinfo_free); VDCL_ST_UNKNOWN_HOST for
 * another host (names compare ignoring case). */
int lbrk_hostinfo(const char* host, lbrk_hostinfo_t* info);
void lbrk_hostinfo_free(lbrk_hostinfo_t info);

/* The options of a record (released with lbrk_hostinfo_free_opts): the flag
 * is the first number of text 9, 0 when it has none. */
int lbrk_hostinfo_parse_opts(const lbrk_hostinfo_t* info, lbrk_hostopts_t** opts);
void lbrk_hostinfo_free_opts(lbrk_hostopts_t* opts);

/* The port the location broker of the host listens on (LBRK_PORT for the
 * local host); VDCL_ST_UNKNOWN_HOST for another host. */
#define LBRK_PORT 371
int lbrk_get_port(const char* host, uint16_t* port);

#ifdef __cplusplus
}
#endif
