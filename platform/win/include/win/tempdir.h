// The temporary path in Windows shape: the per-user temporary folder of the
// runtime (core/tempdir.h).
#pragma once

#include "win/types.h"

// Writes the folder with a trailing '/' and answers its length without the
// terminator; when cch is too small, answers the size needed with the
// terminator and writes nothing. A folder that is a symbolic link, is not a
// directory, belongs to someone else or grants any group/other permission is
// refused: 0 with ERROR_ACCESS_DENIED. Other failures answer 0 with
// ERROR_PATH_NOT_FOUND.
DWORD GetTempPathW(DWORD cch, LPWSTR buf);
