// Waiting for kernel objects (process and thread handles).
#pragma once

#include "win/types.h"

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

// WAIT_OBJECT_0 once the process has ended, WAIT_TIMEOUT when it runs
// beyond dwMilliseconds, WAIT_FAILED with ERROR_INVALID_HANDLE for a handle
// that is not a process or thread.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
