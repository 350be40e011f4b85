// Text conversion between UTF-16 and the narrow code pages. Both CP_ACP and
// CP_UTF8 are UTF-8 here.
#pragma once

#include "win/types.h"

#define CP_ACP 0
#define CP_UTF8 65001

#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_ERR_INVALID_CHARS 0x00000080u

typedef const CHAR* LPCCH;
typedef const WCHAR* LPCWCH;
typedef BOOL* LPBOOL;

// A source length of -1 means NUL-terminated: the terminator is converted
// and counted. A destination size of 0 answers the size needed. Answers the
// units written, or 0 with GetLastError: ERROR_INSUFFICIENT_BUFFER (nothing
// useful written), ERROR_INVALID_PARAMETER, ERROR_INVALID_FLAGS, or, when
// the ERR_INVALID_CHARS flag is given, ERROR_NO_UNICODE_TRANSLATION for
// invalid input (without it, invalid input becomes U+FFFD).
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);
// lpDefaultChar and lpUsedDefaultChar must be null for these code pages.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar);
