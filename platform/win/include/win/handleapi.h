// Kernel object handles: files and processes share one handle table.
#pragma once

#include "win/types.h"

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* PSECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

// Closes a file, process or thread handle. FALSE with ERROR_INVALID_HANDLE
// for a handle that is not open; a file whose close reports an error is
// closed all the same and answers FALSE with that error.
BOOL CloseHandle(HANDLE hObject);
