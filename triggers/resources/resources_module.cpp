// The resource object of a trigger program: the class Resources serving the
// program's own string table, pictures and custom resources, by id. Compiled
// into each program's resource module with TRIGGER_IDL_HEADER (the program's
// interface header) and TRIGGER_LIBID (its library id) defined.
#include TRIGGER_IDL_HEADER

#include "atl/atlbase.h"
#include "atl/atlcom.h"
#include "win/resource.h"

#include <cstring>
#include <string>

// The ATL headers expect the module object under this name. It keeps the lock count, the object
// map and the instance whose resources are read below.
CComModule _Module;

namespace {

// The resource type argument, narrowed to a 16-bit integer id; a text names
// the type.
bool resource_type(const VARIANT& v, std::u16string& name, LPCWSTR& type) {
    VARIANT copy;
    VariantInit(&copy);
    // Numeric text converts as well: "10" becomes the integer type 10, while "PNG" fails here and
    // is used as a name below. A number beyond 16 bits, such as 40000, fails too and is refused
    // unless it came as text.
    if (SUCCEEDED(VariantChangeType(&copy, &v, 0, VT_I2))) {
        type = MAKEINTRESOURCEW(static_cast<WORD>(copy.iVal));
        VariantClear(&copy);
        return true;
    }
    if (v.vt == VT_BSTR && v.bstrVal) {
        name = v.bstrVal;
        type = name.c_str();
        return true;
    }
    return false;
}

}  // namespace

// Each lookup goes to the module's own resources through _Module, so DllMain must have run Init
// first. The object keeps no state between calls, and failed lookups leave COM error information
// behind through missing.
class ATL_NO_VTABLE CResources : public CComObjectRootEx<CComSingleThreadModel>,
                                 public CComCoClass<CResources, &CLSID_Resources>,
                                 public ISupportErrorInfo,
                                 public IDispatchImpl<_Resources, &IID__Resources, &TRIGGER_LIBID>,
                                 public IVDVBResources {
public:
    DECLARE_REGISTRY_RESOURCEID(101)
    DECLARE_NOT_AGGREGATABLE(CResources)

    BEGIN_COM_MAP(CResources)
        COM_INTERFACE_ENTRY(_Resources)
        COM_INTERFACE_ENTRY2(IDispatch, _Resources)
        COM_INTERFACE_ENTRY(IVDVBResources)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override {
        // S_OK tells callers that error information set by Error belongs to these interfaces and
        // may be read after a failure.
        return riid == IID__Resources || riid == IID_IVDVBResources ? S_OK : S_FALSE;
    }

    // IVDVBResources has the members and ids of _Resources, so both
    // dispatch through the type information of _Resources.
    typedef IDispatchImpl<_Resources, &IID__Resources, &TRIGGER_LIBID> Dispatch;
    // Both base interfaces bring their own IDispatch methods. These four overrides serve both, so
    // a late-bound call gives the same result whichever pointer it came through.
    STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override { return Dispatch::GetTypeInfoCount(pctinfo); }
    STDMETHOD(GetTypeInfo)(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) override {
        return Dispatch::GetTypeInfo(itinfo, lcid, pptinfo);
    }
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
        return Dispatch::GetIDsOfNames(riid, names, count, lcid, ids);
    }
    STDMETHOD(Invoke)(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep, UINT* argErr) override {
        return Dispatch::Invoke(id, riid, lcid, flags, params, result, excep, argErr);
    }

    // The caller owns the returned string and frees it.
    STDMETHOD(ResString)(LONG id, BSTR* pRetVal) override {
        if (!pRetVal) return E_POINTER;
        *pRetVal = nullptr;
        LPCWSTR text = nullptr;
        // With a buffer size of 0, LoadStringW stores a pointer to the text inside the resource
        // instead of copying it, and returns its length. That text has no terminator, so n must go
        // along with it.
        int n = id >= 0 && id <= 0xFFFF
                    ? LoadStringW(_Module.GetResourceInstance(), static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&text), 0)
                    : 0;
        // An empty string has length 0 and is therefore reported as missing too.
        if (n <= 0 || !text) return missing(u"string", id);
        *pRetVal = SysAllocStringLen(text, static_cast<UINT>(n));
        return *pRetVal ? S_OK : E_OUTOFMEMORY;
    }

    // The result stays null in every case. The return code tells a bad type, a missing resource
    // and an existing picture apart.
    STDMETHOD(ResPicture)(LONG id, VARIANT resType, IDispatch** pRetVal) override {
        if (!pRetVal) return E_POINTER;
        *pRetVal = nullptr;
        std::u16string name;
        LPCWSTR type = nullptr;
        if (!resource_type(resType, name, type)) return E_INVALIDARG;
        if (!find(id, type)) return missing(u"picture", id);
        // Pictures are kept as data; no picture objects are made here.
        return Error(u"Pictures are not served by this program.", IID_IVDVBResources, E_NOTIMPL);
    }

    // Returns the raw bytes as a zero-based byte array, so 3 bytes have the indexes 0 to 2. The
    // caller owns the variant and clears it.
    STDMETHOD(ResData)(LONG id, VARIANT resType, VARIANT* pRetVal) override {
        if (!pRetVal) return E_POINTER;
        // Done before the checks, so that a failure leaves an empty variant rather than an
        // undefined one.
        VariantInit(pRetVal);
        std::u16string name;
        LPCWSTR type = nullptr;
        if (!resource_type(resType, name, type)) return E_INVALIDARG;
        HRSRC found = find(id, type);
        if (!found) return missing(u"data", id);
        HMODULE module = _Module.GetResourceInstance();
        DWORD size = SizeofResource(module, found);
        // The pointer refers to memory of the loaded module and is not freed; the copy below makes
        // the result independent of it.
        const void* bytes = LockResource(LoadResource(module, found));
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, size);
        if (!array) return E_OUTOFMEMORY;
        // An empty resource skips the copy and yields an array without elements.
        if (size) {
            void* data = nullptr;
            SafeArrayAccessData(array, &data);
            std::memcpy(data, bytes, size);
            SafeArrayUnaccessData(array);
        }
        pRetVal->vt = VT_ARRAY | VT_UI1;
        pRetVal->parray = array;
        return S_OK;
    }

private:
    static HRSRC find(LONG id, LPCWSTR type) {
        // The cast to WORD would otherwise turn 65537 into 1 and find a different resource.
        if (id < 1 || id > 0xFFFF) return nullptr;
        return FindResourceW(_Module.GetResourceInstance(), MAKEINTRESOURCEW(static_cast<WORD>(id)), type);
    }
    // Records the message as COM error information and returns DISP_E_EXCEPTION, so callers get a
    // readable description.
    static HRESULT missing(const std::u16string& kind, LONG id) {
        std::u16string text = u"The " + kind + u" resource " + to_text(id) + u" does not exist.";
        return Error(text.c_str(), IID_IVDVBResources, DISP_E_EXCEPTION);
    }
    static std::u16string to_text(LONG id) {
        std::string s = std::to_string(id);
        // Digits and a minus sign are ASCII, so widening each char gives valid UTF-16.
        return std::u16string(s.begin(), s.end());
    }
};

// DllGetClassObject and the registration calls find the class through this map.
BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_Resources, CResources)
END_OBJECT_MAP()

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        _Module.Init(ObjectMap, instance, &TRIGGER_LIBID);
        // Only process attach and detach are handled, so thread notifications are switched off.
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        _Module.Term();
    }
    return TRUE;
}

STDAPI DllCanUnloadNow() { return _Module.DllCanUnloadNow(); }
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return _Module.DllGetClassObject(rclsid, riid, ppv); }
// TRUE includes the type library in the registration, which the dispatch calls depend on.
STDAPI DllRegisterServer() { return _Module.DllRegisterServer(TRUE); }
STDAPI DllUnregisterServer() { return _Module.DllUnregisterServer(TRUE); }
