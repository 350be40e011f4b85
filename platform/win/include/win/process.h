// The current process in Windows shape.
#pragma once

#include "win/types.h"

DWORD GetCurrentProcessId();
void Sleep(DWORD ms);
