// The tracker's automation module: entry points and the object map.
#include "application.h"

// Serves the creatable classes CApplication2 and CLogin from an in-process COM server: DllMain
// ties the object map to _Module when the process attaches, and the four exports hand their work
// to it.
CComModule _Module;

using tlauto::CApplication2;
using tlauto::CLogin;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_Application2, CApplication2)
OBJECT_ENTRY(CLSID_Login, CLogin)
END_OBJECT_MAP()

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        _Module.Init(ObjectMap, instance, &LIBID_TracklowLib);
        // DllMain ignores thread attach and detach, so those calls are switched off.
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        _Module.Term();
    }
    return TRUE;
}

STDAPI DllCanUnloadNow() { return _Module.DllCanUnloadNow(); }
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return _Module.DllGetClassObject(rclsid, riid, ppv); }
// TRUE registers the type library along with the classes.
STDAPI DllRegisterServer() { return _Module.DllRegisterServer(TRUE); }
STDAPI DllUnregisterServer() { return _Module.DllUnregisterServer(TRUE); }
