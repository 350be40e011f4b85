// Files: creation and opening by Windows path text ("\" and "/" both
// separate), reading, writing and deletion. Failures answer
// INVALID_HANDLE_VALUE or FALSE and set GetLastError.
#pragma once

#include "win/handleapi.h"
#include "win/types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3

#define FILE_ATTRIBUTE_NORMAL 0x00000080u

struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

// dwDesiredAccess: GENERIC_READ and/or GENERIC_WRITE. Share modes are
// accepted and not enforced; security attributes and the template are
// ignored. Dispositions:
//   CREATE_NEW     a new file (mode 0600); ERROR_FILE_EXISTS when the name
//                  exists, a symbolic link included, which is never followed;
//   CREATE_ALWAYS  a new file, or the existing one emptied;
//   OPEN_EXISTING  the existing file, without following a final symbolic
//                  link, only when it is a regular file owned by the
//                  caller: ERROR_ACCESS_DENIED for a link or another's file.
// Missing names answer ERROR_FILE_NOT_FOUND, a missing folder
// ERROR_PATH_NOT_FOUND.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);

// Synchronous only: lpOverlapped must be null. ReadFile answers TRUE with
// 0 bytes at the end of the file; WriteFile writes everything or fails.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped);

// Removes the name; a symbolic link is removed itself, never its target.
BOOL DeleteFileW(LPCWSTR lpFileName);

// The per-user temporary folder (see win/tempdir.h).
DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
