/*
 * Gives the process id and a millisecond sleep that carries on after a signal interrupts it.
 */
#include "win/process.h"

#include <cerrno>
#include <ctime>

#include <unistd.h>

DWORD GetCurrentProcessId() { return DWORD(::getpid()); }

void Sleep(DWORD ms) {
    timespec left{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
