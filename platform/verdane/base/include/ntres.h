/* The platform library's resource-library loader. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct HINSTANCE__;

/* The resource library of a module: the resource data file beside the
 * module, named as the module with the extension ".res" (for
 * "/x/lib/TLVDInt.so", "/x/lib/TLVDInt.res"), opened as data with
 * LoadLibraryExW. flags is reserved and must be 0. Answers the library's
 * handle (free it with FreeLibrary), or null when the module has no path,
 * the file is missing or is no resource data file, or flags is not 0.
 * Counted as "nt_load_resource_dll"; a planned fault answers null. */
struct HINSTANCE__* nt_load_resource_dll(struct HINSTANCE__* module, int flags);

#ifdef __cplusplus
}
#endif
