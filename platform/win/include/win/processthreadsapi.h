// Starting programs by absolute path with a Windows command line, and their
// exit codes. No shell is involved.
#pragma once

#include "win/handleapi.h"
#include "win/synchapi.h"
#include "win/types.h"

#define STILL_ACTIVE 259u
#define CREATE_UNICODE_ENVIRONMENT 0x00000400u
#define STARTF_USESTDHANDLES 0x00000100u

struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
typedef STARTUPINFOW* LPSTARTUPINFOW;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

// lpApplicationName: the program's absolute path (never searched).
// lpCommandLine is split by the Windows rules (blanks separate, quotes group,
// 2n backslashes before a quote give n and the quote delimits, 2n+1 give n
// and a literal quote, "" inside quotes a literal quote); its first token is
// the program's own name, the rest its arguments. lpEnvironment, when given,
// is the whole environment: "name=value" entries each ending in NUL and the
// block in one more, of WCHAR with CREATE_UNICODE_ENVIRONMENT, else of CHAR.
// lpCurrentDirectory, when given, is the child's working folder.
// With STARTF_USESTDHANDLES, hStdInput, hStdOutput and hStdError are file or
// pipe handles (ERROR_INVALID_HANDLE otherwise) that become the child's
// standard input, output and error; without it the child shares this
// process's. The handles answered must be closed.
BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                    LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                    LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation);

// STILL_ACTIVE while the process runs, then its exit code (128 + signal
// when a signal ended it).
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
