/* Numbered parameters of the installation, REG_SZ values under
 * HKEY_LOCAL_MACHINE\Software\Norva\Verdane\CurrentVersion:
 *   20  DefaultViewList   the default views, view tags separated by "," */
#pragma once

#include "vdclient.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NTREGY_PARAM_DEFAULT_VIEWS 20
#define NTREGY_DEFAULT_VIEWS_VALUE "DefaultViewList"

/* The parameter's text into buf of size bytes; VDCL_ST_NO_PARAM when it is
 * not set, VDCL_ST_BAD_ARGUMENT for an unknown parameter. flags: 0. */
int ntregy_get_param(int param, size_t size, char* buf, int flags);

#ifdef __cplusplus
}
#endif
