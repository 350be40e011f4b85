// The module frame of TLVDInt: entry points, registration, load and unload,
// the resource library.
#include "errors.h"
#include "integration_object.h"
#include "module.h"
#include "ntres.h"
#include "verid.h"
#include "win/module.h"

// Ties the module's shared state to its time in the process: attaching sets up _Module, the error
// source, the resources and the hyperlink type name, and detaching undoes this. The exported COM
// entry points mostly forward to _Module and rely on the attach having run.
CComModule _Module;
BSTR g_hlinkTypeName = nullptr;

namespace {

// The resource instance that the resource library replaced at load.
HINSTANCE g_keptResource = nullptr;
// Kept apart from the handle itself, so that a null previous instance is still restored.
bool g_haveKept = false;

}  // namespace

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_TLVDIntegration, CTLVDIntegration)
END_OBJECT_MAP()

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        _Module.Init(ObjectMap, instance, &LIBID_TLVDINT);
        DisableThreadLibraryCalls(instance);
        g_errorSource = u"TLVDINT_PROGID";
        if (HINSTANCE library = nt_load_resource_dll(instance, 0)) {
            g_keptResource = _Module.SetResourceInstance(library);
            g_haveKept = true;
        }
        g_hlinkTypeName = SysAllocString(u"CrmRequest");
    } else if (reason == DLL_PROCESS_DETACH) {
        if (g_haveKept) {
            // The old instance goes back first, so _Module never refers to a library that has been
            // freed.
            HINSTANCE library = _Module.SetResourceInstance(g_keptResource);
            g_haveKept = false;
            FreeLibrary(library);
        }
        SysFreeString(g_hlinkTypeName);
        g_hlinkTypeName = nullptr;
        _Module.Term();
    }
    return TRUE;
}

STDAPI DllCanUnloadNow() { return _Module.DllCanUnloadNow(); }

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return _Module.DllGetClassObject(rclsid, riid, ppv);
}

STDAPI DllRegisterServer() { return _Module.RegisterServer(TRUE); }

STDAPI DllUnregisterServer() {
    // Both results are ignored, so the answer is S_OK even when nothing was registered.
    _Module.UnregisterServer(FALSE);
    UnRegisterTypeLib(LIBID_TLVDINT, 1, 0, 0, SYS_WIN32);
    return S_OK;
}
