// Windows Sockets start-up and the local host's name: the library needs no
// preparation here, so a start-up with a version from 1.1 on succeeds.
#pragma once

#include "win/types.h"

#ifndef MAKEWORD
#define MAKEWORD(low, high) ((WORD)(((BYTE)(low)) | (((WORD)((BYTE)(high))) << 8)))
#endif
#ifndef LOBYTE
#define LOBYTE(w) ((BYTE)((w) & 0xff))
#define HIBYTE(w) ((BYTE)(((w) >> 8) & 0xff))
#endif

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
#define SOCKET_ERROR (-1)
#define WSAEFAULT 10014
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093

struct WSADATA {
    WORD wVersion;      // the version the caller will use
    WORD wHighVersion;  // the highest version offered (2.2)
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
};
typedef WSADATA* LPWSADATA;

// Answers 0 and fills *lpWSAData: wVersion is the requested version, or 2.2
// when a higher one was asked for. WSAVERNOTSUPPORTED for a version below
// 1.1, WSAEFAULT for a null lpWSAData.
int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
// Ends one start-up: 0, or SOCKET_ERROR when none is open (WSAGetLastError
// then answers WSANOTINITIALISED).
int WSACleanup();
int WSAGetLastError();
// The local host's name into name (namelen bytes, with its NUL): 0, or
// SOCKET_ERROR with WSAEFAULT for a null or too small buffer.
int gethostname(char* name, int namelen);
