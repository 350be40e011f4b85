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

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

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

// An anonymous pipe: a read handle and a write handle (ReadFile answers 0
// bytes once every write handle is closed; WriteFile on a pipe without a
// reader fails with ERROR_BROKEN_PIPE). Attributes and size are ignored; the
// handles are not inherited by programs started, except as their standard
// handles (see CreateProcessW).
typedef HANDLE* PHANDLE;
BOOL CreatePipe(PHANDLE hReadPipe, PHANDLE hWritePipe, LPSECURITY_ATTRIBUTES lpPipeAttributes, DWORD nSize);

// Removes the name; a symbolic link is removed itself, never its target.
BOOL DeleteFileW(LPCWSTR lpFileName);

// The per-user temporary folder (see win/tempdir.h).
DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);

// Narrow (UTF-8) path texts, "\" and "/" both separating; a relative path is
// taken from the current directory.

// FILE_ATTRIBUTE_DIRECTORY for a directory; for a file FILE_ATTRIBUTE_READONLY
// when the caller may not write it, else FILE_ATTRIBUTE_NORMAL. Symbolic
// links are followed. INVALID_FILE_ATTRIBUTES with ERROR_FILE_NOT_FOUND or
// ERROR_PATH_NOT_FOUND for a missing name, or another error.
DWORD GetFileAttributesA(LPCSTR lpFileName);

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;  // as GetFileAttributesA
    FILETIME ftCreationTime;  // the status-change time here
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];  // always empty
};
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;

// Lists the entries of a folder whose names match the last component of
// lpFileName: "*" any run of characters, "?" one character, other characters
// themselves ignoring letter case; "*.*" matches every name. The folder's
// "." and ".." are entries like the others. Entries come in byte order of
// their names; names longer than MAX_PATH - 1 bytes are left out. The first
// entry fills *lpFindFileData; the handle (close it with FindClose) gives the
// others. INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when nothing
// matches, ERROR_PATH_NOT_FOUND when the folder is missing, or another error.
HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
// The next entry; FALSE with ERROR_NO_MORE_FILES after the last.
BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

// The current directory as a path of this system. With room for it and its
// terminator in nBufferLength characters: writes it and answers its length;
// otherwise writes nothing and answers the size needed, terminator included.
// 0 on failure.
DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
// Makes the folder the current directory: FALSE with ERROR_FILE_NOT_FOUND or
// ERROR_PATH_NOT_FOUND for a missing one, ERROR_DIRECTORY for a file.
BOOL SetCurrentDirectoryA(LPCSTR lpPathName);
