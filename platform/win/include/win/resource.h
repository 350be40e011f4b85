// Resources of a module: a string table (LoadStringW) and typed resources
// (FindResourceW, LoadResource, LockResource, SizeofResource). A module gets
// them from a resource script compiled by tlvdrc (CMake: tlvd_resources); a
// resource data file (tlvd_resource_datafile) carries the same contents and is
// opened with LoadLibraryExW(path, NULL, LOAD_LIBRARY_AS_DATAFILE).
//
// Resource script format (UTF-8):
//   // comment (also #)
//   STRINGTABLE {
//       115 "Index out of range."      (ids 0..65535; escapes \" \\ \n \t \r \0)
//   }
//   REGISTRY 101 "tlvdint.rgs"          TYPE NAME "file": the file's bytes unchanged
//   TYPELIB 1 "tlvdint.tlb"             TYPE and NAME: an identifier or a number (1..65535)
//   151 DIALOG 0, 0, 200, 100           a dialog template (RT_DIALOG), see formats/dialog_format.h:
//   CAPTION "Title"  FONT 8, "Face"     STYLE, CAPTION and FONT lines, then { controls } as
//   { LTEXT "Name", 1000, 7, 7, 40, 8   LTEXT/GROUPBOX/PUSHBUTTON/AUTORADIOBUTTON/AUTOCHECKBOX "text", id,
//     EDITTEXT 1001, 50, 7, 80, 12 }    rect[, style]; EDITTEXT/LISTBOX/COMBOBOX id, rect[, style];
//                                       CONTROL "text", id, "class", style, rect
// Files are looked up beside the script, then in the -I directories.
#pragma once

#include "win/types.h"

struct HRSRC__;
typedef HRSRC__* HRSRC;
typedef HANDLE HGLOBAL;

#define MAKEINTRESOURCEW(i) ((LPWSTR)(ULONG_PTR)(WORD)(i))
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_BITMAP MAKEINTRESOURCEW(2)

// instance null: the program. Copies at most cch - 1 characters and a
// terminator and answers the characters copied; cch == 0 stores a read-only
// pointer to the text (not terminated) in *(LPCWSTR*)buffer and answers its
// length. 0 when the string is missing (ERROR_RESOURCE_NAME_NOT_FOUND).
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int cch);
// name and type: MAKEINTRESOURCEW ids, "#123", or names compared case-insensitively.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// Nothing to free; answers FALSE.
BOOL FreeResource(HGLOBAL data);

#define LoadString LoadStringW
#define FindResource FindResourceW

namespace win {

// Called by the code tlvdrc generates: the compiled image of a resource script
// becomes the resources of the module (program or shared library) that holds
// it, from its load until its unload.
void register_module_resources(const void* image, size_t size);
void unregister_module_resources(const void* image);

}  // namespace win
