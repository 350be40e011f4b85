// Windows Sockets start-up and clean-up: a count of open start-ups.
#include "win/winsock2.h"

#include <atomic>
#include <cstring>

#include <unistd.h>

namespace {

// Shared by all threads, while the last error below is kept per thread.
std::atomic<int> g_startups{0};
thread_local int t_error = 0;

}  // namespace

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
    if (!lpWSAData) return WSAEFAULT;
    const BYTE major = LOBYTE(wVersionRequested), minor = HIBYTE(wVersionRequested);
    if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
    std::memset(lpWSAData, 0, sizeof *lpWSAData);
    // A request for 3.0 is answered with 2.2, while 1.1 comes back unchanged.
    const bool above = major > 2 || (major == 2 && minor > 2);
    lpWSAData->wVersion = above ? MAKEWORD(2, 2) : wVersionRequested;
    lpWSAData->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(lpWSAData->szDescription, "WinSock 2.0");
    std::strcpy(lpWSAData->szSystemStatus, "Running");
    ++g_startups;
    return 0;
}

int WSACleanup() {
    int open = g_startups.load();
    // A failed exchange reloads open, so the loop retries with the fresh count and stops at zero.
    // Afterwards open holds the count before the decrement, so 1 still means success.
    while (open > 0 && !g_startups.compare_exchange_weak(open, open - 1)) {
    }
    if (open > 0) return 0;
    t_error = WSANOTINITIALISED;
    return SOCKET_ERROR;
}

int WSAGetLastError() { return t_error; }

int gethostname(char* name, int namelen) {
    char host[256] = "";
    ::gethostname(host, sizeof host - 1);
    // The terminator must fit too: a five-letter host name needs namelen of at least 6.
    if (!name || namelen <= 0 || std::strlen(host) >= static_cast<size_t>(namelen)) {
        t_error = WSAEFAULT;
        return SOCKET_ERROR;
    }
    std::strcpy(name, host);
    return 0;
}
