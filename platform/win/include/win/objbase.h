// Activation of in-process servers: apartment initialisation, class objects
// found through HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 (an absolute
// module path, never searched for), ProgID lookups, unloading of unused
// modules, the running-object table and task memory.
#pragma once

#include "win/oleauto.h"

// ---- Class contexts. Only in-process servers exist here: a request whose
// context admits CLSCTX_INPROC_SERVER finds them, any other answers
// REGDB_E_CLASSNOTREG.
enum CLSCTX : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_NO_CODE_DOWNLOAD = 0x400,
    CLSCTX_NO_CUSTOM_MARSHAL = 0x1000,
    CLSCTX_ENABLE_CODE_DOWNLOAD = 0x2000,
    CLSCTX_NO_FAILURE_LOG = 0x4000,
    CLSCTX_DISABLE_AAA = 0x8000,
    CLSCTX_ENABLE_AAA = 0x10000,
    CLSCTX_FROM_DEFAULT_CONTEXT = 0x20000,
};
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

enum COINIT : DWORD {
    COINIT_APARTMENTTHREADED = 0x2,
    COINIT_MULTITHREADED = 0x0,
    COINIT_DISABLE_OLE1DDE = 0x4,
    COINIT_SPEED_OVER_MEMORY = 0x8,
};

#define ACTIVEOBJECT_STRONG 0x0
#define ACTIVEOBJECT_WEAK 0x1

#ifndef RPC_E_CHANGED_MODE
#define RPC_E_CHANGED_MODE _HR(0x80010106)
#endif
#ifndef CO_E_OBJNOTREG
#define CO_E_OBJNOTREG _HR(0x800401FB)
#endif

// ---- Initialisation, counted per thread. The first call of a thread answers
// S_OK, later ones S_FALSE; a call asking for the other threading model than
// the thread already has answers RPC_E_CHANGED_MODE. Activation and the
// running-object table answer CO_E_NOTINITIALIZED on a thread that is not
// initialised. The thread's last CoUninitialize frees the modules that
// answer DllCanUnloadNow with S_OK.
HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD coinit);
void CoUninitialize();
// The same count, apartment-threaded.
HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize();

// ---- Activation. outer non-null asks for an aggregated object, which the
// class factory refuses with CLASS_E_NOAGGREGATION unless riid is IUnknown.
// Errors: REGDB_E_CLASSNOTREG (no class key or no InprocServer32, or a
// context without in-process servers), CO_E_DLLNOTFOUND (path empty,
// relative, or no such file), CO_E_ERRORINDLL (the file is no module, or it
// has no DllGetClassObject), and whatever the module answers.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD clsctx, LPVOID server_info, REFIID riid, LPVOID* ppv);
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN outer, DWORD clsctx, REFIID riid, LPVOID* ppv);
// Asks every loaded server module's DllCanUnloadNow and unloads those that
// answer S_OK.
void CoFreeUnusedLibraries();
void CoFreeUnusedLibrariesEx(DWORD unload_delay, DWORD reserved);

// ---- ProgIDs. CLSIDFromProgID reads HKCR\<progid>\CLSID, else follows
// HKCR\<progid>\CurVer; CO_E_CLASSSTRING when the ProgID is not registered
// or its CLSID text is malformed. ProgIDFromCLSID reads
// HKCR\CLSID\{clsid}\ProgID into task memory (free with CoTaskMemFree);
// REGDB_E_CLASSNOTREG when there is none.
HRESULT CLSIDFromProgID(LPCOLESTR progid, LPCLSID clsid);
HRESULT CLSIDFromProgIDEx(LPCOLESTR progid, LPCLSID clsid);
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progid);
// The "{8-4-4-4-12}" text in task memory.
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);
HRESULT StringFromIID(REFIID iid, LPOLESTR* text);

// ---- The running-object table of this process. Registration keeps a
// reference (strong or weak alike) until revoked.
HRESULT RegisterActiveObject(IUnknown* punk, REFCLSID rclsid, DWORD flags, DWORD* token);
HRESULT RevokeActiveObject(DWORD token, LPVOID reserved);  // E_INVALIDARG for an unknown token
HRESULT GetActiveObject(REFCLSID rclsid, LPVOID reserved, IUnknown** ppunk);  // MK_E_UNAVAILABLE

// ---- Task memory.
LPVOID CoTaskMemAlloc(SIZE_T cb);
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
void CoTaskMemFree(LPVOID pv);

// ---- Interlocked operations on shared words.
inline LONG InterlockedIncrement(LONG volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(LONG volatile* p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
inline PVOID InterlockedExchangePointer(PVOID volatile* p, PVOID v) {
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

// ---- Entry points of an in-process server module, exported with C linkage.
// A module that defines them exports them; everything else of a server
// module stays hidden.
#define TLVD_EXPORT extern "C" __attribute__((visibility("default")))
TLVD_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
TLVD_EXPORT HRESULT DllCanUnloadNow();
TLVD_EXPORT HRESULT DllRegisterServer();
TLVD_EXPORT HRESULT DllUnregisterServer();

typedef HRESULT (*LPFNGETCLASSOBJECT)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT (*LPFNCANUNLOADNOW)();
typedef HRESULT (*LPFNREGISTERSERVER)();
