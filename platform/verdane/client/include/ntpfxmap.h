/* The path prefix map of the site: global paths (as registry entries give
 * them, "\" or "/" separated) that this host reaches, and their conversion to
 * local paths. One host serves the site, so a registered prefix converts to
 * itself with "/" separators. The map is kept in the site's registry
 * (HKEY_LOCAL_MACHINE\Software\Norva\Verdane\CurrentVersion\PrefixMap), so
 * every process sees it. */
#pragma once

#include "vdclient.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Adds an absolute path (again: no change); VDCL_ST_BAD_ARGUMENT for a
 * null, empty or relative one. */
int ntpfxmap_register(const char* path);
/* Removes a registered path; VDCL_ST_NOT_MAPPED when it is not registered. */
int ntpfxmap_unregister(const char* path);
/* Converts the path in the buffer of size bytes in place; VDCL_ST_NOT_MAPPED
 * when no registered path holds it. */
int ntpfxmap_convert(char* path, size_t size);

#ifdef __cplusplus
}
#endif
