// Modules: shared libraries loaded by absolute path, with instance handles,
// process attach/detach through the module's exported DllMain, and resource
// data files that are opened as data, never as code.
//
// An HMODULE of a loaded module is the address the module is mapped at; a data
// file's handle is an address with the low bit set. Failures set the thread's
// last error.
#pragma once

#include "win/types.h"

#include <string>

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

typedef INT_PTR (*FARPROC)();

// A module's entry point for process and thread notifications. Declared here
// with C linkage and default visibility so that a module defining it exports it.
extern "C" __attribute__((visibility("default"))) BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason,
                                                                      LPVOID reserved);

// path must be absolute: a relative path gives ERROR_BAD_PATHNAME, a bare file
// name ERROR_MOD_NOT_FOUND (no directory is ever searched). A missing file is
// ERROR_MOD_NOT_FOUND, a file that is no loadable module ERROR_BAD_EXE_FORMAT,
// a DllMain that refuses the attach ERROR_DLL_INIT_FAILED.
HMODULE LoadLibraryW(LPCWSTR path);
// flags LOAD_LIBRARY_AS_DATAFILE (or _EXCLUSIVE, or LOAD_LIBRARY_AS_IMAGE_RESOURCE):
// opens a resource data file made by tlvdrc; a damaged one gives ERROR_BAD_EXE_FORMAT.
// Other flags load the module as LoadLibraryW does. file must be null.
HMODULE LoadLibraryExW(LPCWSTR path, HANDLE file, DWORD flags);
// The last FreeLibrary of a module calls its DllMain with DLL_PROCESS_DETACH and
// unloads it. Modules the program was linked with stay loaded (TRUE).
BOOL FreeLibrary(HMODULE module);
// Only symbols defined by the module itself; an ordinal gives ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// module null: the program. Answers the characters copied without the
// terminator; a short buffer is filled with a truncated, terminated name and
// answers size with ERROR_INSUFFICIENT_BUFFER. 0 on failure.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR name, DWORD size);
// name null: the program. Otherwise a loaded module by its full path or file name.
HMODULE GetModuleHandleW(LPCWSTR name);
// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, name is an address inside the
// module. Without GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT the module's
// count is raised, to be matched by FreeLibrary.
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module);
// Thread notifications are never sent; answers TRUE.
BOOL DisableThreadLibraryCalls(HMODULE module);

#define LoadLibrary LoadLibraryW
#define LoadLibraryEx LoadLibraryExW
#define GetModuleFileName GetModuleFileNameW
#define GetModuleHandle GetModuleHandleW
#define GetModuleHandleEx GetModuleHandleExW

namespace win {

// Why the calling thread's last LoadLibraryW/LoadLibraryExW failed, for
// messages (for example the loader's text about a missing symbol).
std::string module_load_error();

}  // namespace win
