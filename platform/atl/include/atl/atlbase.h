// The server frame, base part: threading models, the module object with its
// lock count and object map, the registrar that runs registry scripts, error
// reports, and the holders CComPtr, CComQIPtr, CComBSTR, CComVariant and
// CComDispatchDriver.
//
// A server module (CMake: a MODULE library linking tlvd_atl and its
// interface targets, with tlvd_interface_glue for their dispatch glue and
// tlvd_resources for its string table and scripts)
// defines the one module object of its own and its entry points, which are
// the only symbols it exports (tlvd_atl builds its users with hidden symbols):
//
//     CComModule _Module;
//     BEGIN_OBJECT_MAP(ObjectMap)
//     OBJECT_ENTRY(CLSID_Thing, CThing)
//     END_OBJECT_MAP()
//     BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID) {
//         if (reason == DLL_PROCESS_ATTACH) _Module.Init(ObjectMap, h, &LIBID_ThingLib);
//         else if (reason == DLL_PROCESS_DETACH) _Module.Term();
//         return TRUE;
//     }
//     STDAPI DllCanUnloadNow() { return _Module.DllCanUnloadNow(); }
//     STDAPI DllGetClassObject(REFCLSID c, REFIID i, LPVOID* p) { return _Module.DllGetClassObject(c, i, p); }
//     STDAPI DllRegisterServer() { return _Module.DllRegisterServer(TRUE); }
//     STDAPI DllUnregisterServer() { return _Module.DllUnregisterServer(TRUE); }
//
// platform/atl/tests/sample/sample_server.cpp is a complete example.
#pragma once

#include "win/module.h"
#include "win/objbase.h"
#include "win/oleauto.h"
#include "win/registry.h"
#include "win/resource.h"
#include "win/typelib.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#define ATL_NO_VTABLE
#define ATLASSERT(x) ((void)0)
#define _ATL_PACKING 8

// ---- Threading models.
class CComFakeCriticalSection {
public:
    void Lock() {}
    void Unlock() {}
    void Init() {}
    void Term() {}
};

class CComAutoCriticalSection {
public:
    void Lock() { m_.lock(); }
    void Unlock() { m_.unlock(); }
    void Init() {}
    void Term() {}

private:
    std::recursive_mutex m_;
};
typedef CComAutoCriticalSection CComCriticalSection;

class CComSingleThreadModel {
public:
    static ULONG Increment(LONG* p) { return ++(*p); }
    static ULONG Decrement(LONG* p) { return --(*p); }
    typedef CComFakeCriticalSection AutoCriticalSection;
    typedef CComFakeCriticalSection CriticalSection;
    typedef CComSingleThreadModel ThreadModelNoCS;
};

class CComMultiThreadModelNoCS {
public:
    static ULONG Increment(LONG* p) { return InterlockedIncrement(p); }
    static ULONG Decrement(LONG* p) { return InterlockedDecrement(p); }
    typedef CComFakeCriticalSection AutoCriticalSection;
    typedef CComFakeCriticalSection CriticalSection;
    typedef CComMultiThreadModelNoCS ThreadModelNoCS;
};

class CComMultiThreadModel {
public:
    static ULONG Increment(LONG* p) { return InterlockedIncrement(p); }
    static ULONG Decrement(LONG* p) { return InterlockedDecrement(p); }
    typedef CComAutoCriticalSection AutoCriticalSection;
    typedef CComCriticalSection CriticalSection;
    typedef CComMultiThreadModelNoCS ThreadModelNoCS;
};

typedef CComMultiThreadModel CComGlobalsThreadModel;
typedef CComSingleThreadModel CComObjectThreadModel;

// ---- The object map.
struct _ATL_REGMAP_ENTRY {
    LPCOLESTR szKey;
    LPCOLESTR szData;
};

typedef HRESULT(WINAPI _ATL_CREATORFUNC)(void* pv, REFIID riid, LPVOID* ppv);
typedef const OLECHAR*(WINAPI _ATL_DESCRIPTIONFUNC)();
typedef void(WINAPI _ATL_OBJECTMAINFUNC)(bool starting);
typedef void(WINAPI _ATL_TERMFUNC)(DWORD_PTR dw);

struct _ATL_OBJMAP_ENTRY {
    const CLSID* pclsid;
    HRESULT(WINAPI* pfnUpdateRegistry)(BOOL bRegister);
    _ATL_CREATORFUNC* pfnGetClassObject;  // makes the class factory
    _ATL_CREATORFUNC* pfnCreateInstance;  // makes an object (given to the factory)
    IUnknown* pCF;                        // the class factory, made on first request
    DWORD dwRegister;
    _ATL_DESCRIPTIONFUNC* pfnGetObjectDescription;
    _ATL_OBJECTMAINFUNC* pfnObjectMain;
};

#define BEGIN_OBJECT_MAP(x) static _ATL_OBJMAP_ENTRY x[] = {
#define END_OBJECT_MAP() {nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr}};
#define OBJECT_ENTRY(clsid, class)                                                                       \
    {&clsid, class ::UpdateRegistry, class ::_ClassFactoryCreatorClass::CreateInstance,                  \
     class ::_CreatorClass::CreateInstance, nullptr, 0, class ::GetObjectDescription, class ::ObjectMain},
// A class that is registered but made only by the module itself.
#define OBJECT_ENTRY_NON_CREATEABLE(class)                                                                  \
    {&CLSID_NULL, class ::UpdateRegistry, nullptr, nullptr, nullptr, 0, nullptr, class ::ObjectMain},

inline constexpr CLSID CLSID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// ---- The module.
class CComModule {
public:
    CComModule() = default;
    CComModule(const CComModule&) = delete;
    CComModule& operator=(const CComModule&) = delete;

    // Called at process attach with the module's object map and instance;
    // plibid names the module's type library when there is one.
    HRESULT Init(_ATL_OBJMAP_ENTRY* p, HINSTANCE h, const GUID* plibid = nullptr);
    // Called at process detach: releases the class factories and cached type
    // information and runs the termination functions.
    void Term();

    // Every live object, every enumerator and every LockServer(TRUE) holds a
    // lock; the module may be unloaded only at a count of 0.
    LONG Lock() { return InterlockedIncrement(&m_nLockCnt); }
    LONG Unlock() { return InterlockedDecrement(&m_nLockCnt); }
    LONG GetLockCount() const { return m_nLockCnt; }

    HINSTANCE GetModuleInstance() const { return m_hInst; }
    HINSTANCE GetResourceInstance() const { return __atomic_load_n(&m_hInstResource, __ATOMIC_SEQ_CST); }
    HINSTANCE GetTypeLibInstance() const { return m_hInstTypeLib; }
    // Atomic exchange; answers the resource instance it replaced.
    HINSTANCE SetResourceInstance(HINSTANCE h) { return __atomic_exchange_n(&m_hInstResource, h, __ATOMIC_SEQ_CST); }
    HINSTANCE SetModuleInstance(HINSTANCE h) { return std::exchange(m_hInst, h); }
    HINSTANCE SetTypeLibInstance(HINSTANCE h) { return std::exchange(m_hInstTypeLib, h); }

    // The class factory of an object-map entry; CLASS_E_CLASSNOTAVAILABLE for
    // a class the map does not make.
    HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
    // Runs the registry script of every map entry (or of pCLSID's only); the
    // HRESULT of the first failing script ends it. Then, when asked,
    // registers the type library.
    HRESULT RegisterServer(BOOL bRegTypeLib = FALSE, const CLSID* pCLSID = nullptr);
    HRESULT UnregisterServer(BOOL bUnRegTypeLib = FALSE, const CLSID* pCLSID = nullptr);

    // The module's type library: from its resources (TYPELIB 1) when it
    // carries one, else the file beside the module with the extension ".tlb".
    // Answers the loader's HRESULT when neither loads.
    HRESULT LoadTypeLib(ITypeLib** pptlib, std::u16string* path = nullptr);
    HRESULT RegisterTypeLib();
    HRESULT UnRegisterTypeLib();

    // Runs the registry script REGISTRY nResID (the module's own, else the
    // resource instance's) with %MODULE% set to the module's path and the
    // given replacements.
    HRESULT UpdateRegistryFromResource(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = nullptr);
    HRESULT UpdateRegistryFromResource(LPCOLESTR lpszRes, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = nullptr);

    // Called by Term, last added first.
    void AddTermFunc(_ATL_TERMFUNC* pFunc, DWORD_PTR dw);

    // The module's path (from its instance).
    std::u16string ModulePath() const;

    // Bodies for the module's exported entry points.
    HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return GetClassObject(rclsid, riid, ppv); }
    HRESULT DllCanUnloadNow() const { return GetLockCount() == 0 ? S_OK : S_FALSE; }
    HRESULT DllRegisterServer(BOOL bRegTypeLib = TRUE) { return RegisterServer(bRegTypeLib); }
    HRESULT DllUnregisterServer(BOOL bUnRegTypeLib = TRUE) { return UnregisterServer(bUnRegTypeLib); }

    HINSTANCE m_hInst = nullptr;
    HINSTANCE m_hInstResource = nullptr;
    HINSTANCE m_hInstTypeLib = nullptr;
    _ATL_OBJMAP_ENTRY* m_pObjMap = nullptr;
    LONG m_nLockCnt = 0;
    const GUID* m_plibid = nullptr;

private:
    std::mutex m_csObjMap;
    std::vector<std::pair<_ATL_TERMFUNC*, DWORD_PTR>> m_termFuncs;
};

extern CComModule _Module;

// ---- The registrar: runs registry scripts.
//
//   HKCR
//   {
//       NoRemove CLSID
//       {
//           ForceRemove {clsid} = s 'Text %NAME%'
//           {
//               InprocServer32 = s '%MODULE%'
//               val Flags = d '1'
//           }
//       }
//   }
//
// Roots HKCR, HKCU, HKLM (or their long names). A key is a name (quoted in
// '...' when it has blanks) with an optional default value and a block of
// subkeys and values. Values: s 'text', e 'text' (REG_EXPAND_SZ), d 'number'
// (decimal or 0x hex), b 'hex bytes', m 'text' (REG_MULTI_SZ, one string).
// In quotes '' stands for ' ; %NAME% is a replacement parameter and %% a %.
// Marks: ForceRemove (the key's tree is deleted before it is written, and on
// removal), NoRemove (kept on removal), Delete (the key's tree is deleted on
// registration). Registration creates or updates; removal deletes the script's
// values and keys from the bottom up, a key only when nothing else is left in
// it, keeping NoRemove keys. The script is checked whole before anything is
// written: a syntax error or an unknown parameter answers DISP_E_EXCEPTION
// with a description in the thread's error info. A failing registry step
// answers its HRESULT (HRESULT_FROM_WIN32) and ends the run.
class CRegObject {
public:
    HRESULT AddReplacement(LPCOLESTR key, LPCOLESTR item);
    HRESULT ClearReplacements();
    HRESULT StringRegister(LPCOLESTR script) { return Run(script, true); }
    HRESULT StringUnregister(LPCOLESTR script) { return Run(script, false); }
    // A script stored as a resource (UTF-8 or UTF-16 with a byte-order mark).
    HRESULT ResourceRegister(HINSTANCE module, LPCOLESTR name, LPCOLESTR type = u"REGISTRY") {
        return RunResource(module, name, type, true);
    }
    HRESULT ResourceUnregister(HINSTANCE module, LPCOLESTR name, LPCOLESTR type = u"REGISTRY") {
        return RunResource(module, name, type, false);
    }
    // The text of the last syntax error, empty after a run without one.
    const std::u16string& LastError() const { return error_; }

private:
    HRESULT Run(LPCOLESTR script, bool do_register);
    HRESULT RunResource(HINSTANCE module, LPCOLESTR name, LPCOLESTR type, bool do_register);
    std::vector<std::pair<std::u16string, std::u16string>> replacements_;
    std::u16string error_;
};

// ---- Error reports: set the thread's error info (description, interface id,
// source: the class's ProgID, else the class id in text form) and answer
// hRes, or DISP_E_EXCEPTION when hRes is 0. The resource-id forms take the
// text from hInst's string table ("" when it has none) and, when hRes is 0,
// answer MAKE_HRESULT(3, FACILITY_ITF, nID).
HRESULT AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0);
HRESULT AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, DWORD dwHelpID, LPCOLESTR lpszHelpFile,
                       const IID& iid = GUID_NULL, HRESULT hRes = 0);
HRESULT AtlReportError(const CLSID& clsid, LPCSTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0);
HRESULT AtlReportError(const CLSID& clsid, UINT nID, const IID& iid = GUID_NULL, HRESULT hRes = 0,
                       HINSTANCE hInst = _Module.GetResourceInstance());
HRESULT AtlReportError(const CLSID& clsid, UINT nID, DWORD dwHelpID, LPCOLESTR lpszHelpFile,
                       const IID& iid = GUID_NULL, HRESULT hRes = 0, HINSTANCE hInst = _Module.GetResourceInstance());

// ---- CComPtr, CComQIPtr.
template <class T>
class CComPtr {
public:
    typedef T _PtrClass;
    CComPtr() noexcept : p(nullptr) {}
    CComPtr(std::nullptr_t) noexcept : p(nullptr) {}
    CComPtr(T* lp) noexcept : p(lp) { if (p) p->AddRef(); }
    CComPtr(const CComPtr& lp) noexcept : p(lp.p) { if (p) p->AddRef(); }
    CComPtr(CComPtr&& lp) noexcept : p(lp.p) { lp.p = nullptr; }
    ~CComPtr() { if (p) p->Release(); }

    void Release() noexcept {
        T* t = p;
        if (t) {
            p = nullptr;
            t->Release();
        }
    }
    operator T*() const noexcept { return p; }
    T& operator*() const { return *p; }
    T** operator&() noexcept { return &p; }  // for out parameters: must be empty
    // The pointer itself: casting it to a class that hides AddRef/Release would name a type
    // the object is not of (undefined behaviour, reported by the sanitizer build).
    T* operator->() const noexcept { return p; }
    T* operator=(T* lp) noexcept {
        if (lp) lp->AddRef();
        T* old = p;
        p = lp;
        if (old) old->Release();
        return p;
    }
    T* operator=(const CComPtr& lp) noexcept { return *this = lp.p; }
    T* operator=(CComPtr&& lp) noexcept {
        if (this != &lp) {
            T* old = p;
            p = lp.p;
            lp.p = nullptr;
            if (old) old->Release();
        }
        return p;
    }
    bool operator!() const noexcept { return p == nullptr; }
    bool operator==(T* pT) const noexcept { return p == pT; }
    bool operator==(std::nullptr_t) const noexcept { return p == nullptr; }
    bool IsEqualObject(IUnknown* other) const {
        if (!p && !other) return true;
        if (!p || !other) return false;
        CComPtr<IUnknown> a, b;
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
        other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
        return a == b;
    }
    void Attach(T* p2) noexcept {
        if (p) p->Release();
        p = p2;
    }
    T* Detach() noexcept {
        T* pt = p;
        p = nullptr;
        return pt;
    }
    HRESULT CopyTo(T** ppT) const noexcept {
        if (!ppT) return E_POINTER;
        *ppT = p;
        if (p) p->AddRef();
        return S_OK;
    }
    HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN outer = nullptr, DWORD ctx = CLSCTX_ALL) {
        Release();
        return ::CoCreateInstance(rclsid, outer, ctx, __uuidof(T), reinterpret_cast<void**>(&p));
    }
    HRESULT CoCreateInstance(LPCOLESTR progid, LPUNKNOWN outer = nullptr, DWORD ctx = CLSCTX_ALL) {
        CLSID clsid;
        HRESULT hr = CLSIDFromProgID(progid, &clsid);
        if (FAILED(hr)) return hr;
        return CoCreateInstance(clsid, outer, ctx);
    }
    template <class Q>
    HRESULT QueryInterface(Q** pp) const {
        if (!p) return E_POINTER;
        return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
    }

    T* p;
};

template <class T, const IID* piid = nullptr>
class CComQIPtr : public CComPtr<T> {
public:
    static const IID& iid() { return piid ? *piid : __uuidof(T); }
    CComQIPtr() noexcept = default;
    CComQIPtr(T* lp) noexcept : CComPtr<T>(lp) {}
    CComQIPtr(const CComQIPtr& lp) noexcept : CComPtr<T>(lp.p) {}
    CComQIPtr(IUnknown* lp) noexcept { if (lp) lp->QueryInterface(iid(), reinterpret_cast<void**>(&this->p)); }
    template <class U, class = std::enable_if_t<!std::is_same_v<U, T> && !std::is_same_v<U, IUnknown>>>
    CComQIPtr(U* lp) noexcept : CComQIPtr(static_cast<IUnknown*>(lp)) {}
    T* operator=(T* lp) noexcept { return CComPtr<T>::operator=(lp); }
    T* operator=(const CComQIPtr& lp) noexcept { return CComPtr<T>::operator=(lp.p); }
    T* operator=(IUnknown* lp) noexcept {
        T* q = nullptr;
        if (lp) lp->QueryInterface(iid(), reinterpret_cast<void**>(&q));
        this->Attach(q);
        return this->p;
    }
};

// ---- CComBSTR: an owned BSTR.
class CComBSTR {
public:
    BSTR m_str;
    CComBSTR() noexcept : m_str(nullptr) {}
    explicit CComBSTR(int nSize) : m_str(SysAllocStringLen(nullptr, static_cast<UINT>(nSize))) {}
    CComBSTR(int nSize, LPCOLESTR sz) : m_str(SysAllocStringLen(sz, static_cast<UINT>(nSize))) {}
    CComBSTR(LPCOLESTR psz) : m_str(SysAllocString(psz)) {}
    CComBSTR(LPCSTR psz);  // UTF-8
    CComBSTR(const std::u16string& s) : m_str(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
    CComBSTR(const CComBSTR& src) : m_str(src.Copy()) {}
    CComBSTR(CComBSTR&& src) noexcept : m_str(src.m_str) { src.m_str = nullptr; }
    CComBSTR(REFGUID g);
    ~CComBSTR() { SysFreeString(m_str); }

    CComBSTR& operator=(const CComBSTR& src) {
        if (m_str != src.m_str) {
            SysFreeString(m_str);
            m_str = src.Copy();
        }
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& src) noexcept {
        std::swap(m_str, src.m_str);
        return *this;
    }
    CComBSTR& operator=(LPCOLESTR psz) {
        if (psz != m_str) {
            SysFreeString(m_str);
            m_str = SysAllocString(psz);
        }
        return *this;
    }
    unsigned int Length() const { return SysStringLen(m_str); }
    operator BSTR() const { return m_str; }
    BSTR* operator&() { return &m_str; }
    BSTR Copy() const { return m_str ? SysAllocStringLen(m_str, SysStringLen(m_str)) : nullptr; }
    HRESULT CopyTo(BSTR* pbstr) const {
        if (!pbstr) return E_POINTER;
        *pbstr = Copy();
        return (*pbstr || !m_str) ? S_OK : E_OUTOFMEMORY;
    }
    void Attach(BSTR src) {
        SysFreeString(m_str);
        m_str = src;
    }
    BSTR Detach() { return std::exchange(m_str, nullptr); }
    void Empty() {
        SysFreeString(m_str);
        m_str = nullptr;
    }
    bool operator!() const { return m_str == nullptr; }
    HRESULT Append(const CComBSTR& s) { return AppendBSTR(s.m_str); }
    HRESULT Append(LPCOLESTR s) { return Append(s, s ? static_cast<int>(std::char_traits<char16_t>::length(s)) : 0); }
    HRESULT Append(LPCSTR s);
    HRESULT Append(LPCOLESTR s, int n);
    HRESULT AppendBSTR(BSTR s) { return Append(s, static_cast<int>(SysStringLen(s))); }
    CComBSTR& operator+=(const CComBSTR& s) {
        AppendBSTR(s.m_str);
        return *this;
    }
    CComBSTR& operator+=(LPCOLESTR s) {
        Append(s);
        return *this;
    }
    // Text of string nID in hInst's string table; false when there is none.
    bool LoadString(HINSTANCE hInst, UINT nID);
    bool LoadString(UINT nID) { return LoadString(_Module.GetResourceInstance(), nID); }
    HRESULT ToLower();
    HRESULT ToUpper();
    bool operator==(const CComBSTR& s) const;
    bool operator==(LPCOLESTR s) const;
    bool operator!=(LPCOLESTR s) const { return !(*this == s); }
    bool operator<(const CComBSTR& s) const;
};

// ---- CComVariant: a VARIANT that frees what it holds.
class CComVariant : public VARIANT {
public:
    CComVariant() noexcept { VariantInit(this); }
    ~CComVariant() { Clear(); }
    CComVariant(const VARIANT& v) {
        VariantInit(this);
        InternalCopy(&v);
    }
    CComVariant(const CComVariant& v) : CComVariant(static_cast<const VARIANT&>(v)) {}
    CComVariant(CComVariant&& v) noexcept {
        *static_cast<VARIANT*>(this) = v;
        VariantInit(&v);
    }
    CComVariant(LPCOLESTR s) {
        VariantInit(this);
        *this = s;
    }
    CComVariant(LPCSTR s);
    CComVariant(const CComBSTR& s) : CComVariant(static_cast<LPCOLESTR>(s.m_str)) {}
    CComVariant(bool b) noexcept {
        VariantInit(this);
        vt = VT_BOOL;
        boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    }
    CComVariant(int n, VARTYPE t = VT_I4) noexcept {
        VariantInit(this);
        vt = t == VT_ERROR ? VT_ERROR : VT_I4;
        lVal = n;
    }
    CComVariant(long n, VARTYPE t = VT_I4) noexcept : CComVariant(static_cast<int>(n), t) {}
    CComVariant(short n) noexcept {
        VariantInit(this);
        vt = VT_I2;
        iVal = n;
    }
    CComVariant(double d) noexcept {
        VariantInit(this);
        vt = VT_R8;
        dblVal = d;
    }
    CComVariant(IDispatch* p) noexcept {
        VariantInit(this);
        vt = VT_DISPATCH;
        pdispVal = p;
        if (p) p->AddRef();
    }
    CComVariant(IUnknown* p) noexcept {
        VariantInit(this);
        vt = VT_UNKNOWN;
        punkVal = p;
        if (p) p->AddRef();
    }
    template <class I, class = std::enable_if_t<std::is_base_of_v<IDispatch, I> && !std::is_same_v<I, IDispatch>>>
    CComVariant(I* p) noexcept : CComVariant(static_cast<IDispatch*>(p)) {}

    CComVariant& operator=(const CComVariant& v) {
        if (this != &v) {
            Clear();
            InternalCopy(&v);
        }
        return *this;
    }
    CComVariant& operator=(CComVariant&& v) noexcept {
        std::swap(*static_cast<VARIANT*>(this), *static_cast<VARIANT*>(&v));
        return *this;
    }
    CComVariant& operator=(const VARIANT& v) {
        if (static_cast<const VARIANT*>(this) != &v) {
            Clear();
            InternalCopy(&v);
        }
        return *this;
    }
    CComVariant& operator=(LPCOLESTR s) {
        Clear();
        vt = VT_BSTR;
        bstrVal = SysAllocString(s);
        if (!bstrVal && s) {
            vt = VT_ERROR;
            scode = E_OUTOFMEMORY;
        }
        return *this;
    }
    bool operator==(const VARIANT& v) const;
    bool operator!=(const VARIANT& v) const { return !(*this == v); }

    HRESULT Clear() { return VariantClear(this); }
    HRESULT Copy(const VARIANT* src) {
        Clear();
        return VariantCopy(this, src);
    }
    HRESULT Attach(VARIANT* src) {
        if (!src) return E_INVALIDARG;
        HRESULT hr = Clear();
        if (FAILED(hr)) return hr;
        *static_cast<VARIANT*>(this) = *src;
        src->vt = VT_EMPTY;
        return S_OK;
    }
    HRESULT Detach(VARIANT* dest) {
        if (!dest) return E_POINTER;
        HRESULT hr = VariantClear(dest);
        if (FAILED(hr)) return hr;
        *dest = *static_cast<VARIANT*>(this);
        vt = VT_EMPTY;
        return S_OK;
    }
    HRESULT ChangeType(VARTYPE vtNew, const VARIANT* src = nullptr) {
        return VariantChangeType(this, src ? src : this, 0, vtNew);
    }

private:
    void InternalCopy(const VARIANT* src) {
        HRESULT hr = VariantCopy(this, src);
        if (FAILED(hr)) {
            vt = VT_ERROR;
            scode = hr;
        }
    }
};

// ---- CComDispatchDriver: late binding with HRESULTs.
class CComDispatchDriver : public CComPtr<IDispatch> {
public:
    CComDispatchDriver() = default;
    CComDispatchDriver(IDispatch* lp) : CComPtr<IDispatch>(lp) {}
    CComDispatchDriver(IUnknown* lp) {
        if (lp) lp->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&p));
    }
    IDispatch* operator=(IDispatch* lp) { return CComPtr<IDispatch>::operator=(lp); }

    HRESULT GetIDOfName(LPCOLESTR name, DISPID* pid) { return GetIDOfName(p, name, pid); }
    HRESULT GetProperty(DISPID id, VARIANT* pVar) { return GetProperty(p, id, pVar); }
    HRESULT GetPropertyByName(LPCOLESTR name, VARIANT* pVar);
    HRESULT PutProperty(DISPID id, VARIANT* pVar) { return PutProperty(p, id, pVar); }
    HRESULT PutPropertyByName(LPCOLESTR name, VARIANT* pVar);
    // Arguments in natural order.
    HRESULT Invoke0(DISPID id, VARIANT* pvarRet = nullptr) { return InvokeN(id, nullptr, 0, pvarRet); }
    HRESULT Invoke0(LPCOLESTR name, VARIANT* pvarRet = nullptr) { return InvokeN(name, nullptr, 0, pvarRet); }
    HRESULT Invoke1(DISPID id, VARIANT* p1, VARIANT* pvarRet = nullptr) { return InvokeN(id, p1, 1, pvarRet); }
    HRESULT Invoke1(LPCOLESTR name, VARIANT* p1, VARIANT* pvarRet = nullptr) { return InvokeN(name, p1, 1, pvarRet); }
    HRESULT Invoke2(DISPID id, VARIANT* p1, VARIANT* p2, VARIANT* pvarRet = nullptr);
    HRESULT Invoke2(LPCOLESTR name, VARIANT* p1, VARIANT* p2, VARIANT* pvarRet = nullptr);
    HRESULT InvokeN(DISPID id, VARIANT* pvarParams, int nParams, VARIANT* pvarRet = nullptr);
    HRESULT InvokeN(LPCOLESTR name, VARIANT* pvarParams, int nParams, VARIANT* pvarRet = nullptr);

    static HRESULT GetIDOfName(IDispatch* disp, LPCOLESTR name, DISPID* pid);
    static HRESULT GetProperty(IDispatch* disp, DISPID id, VARIANT* pVar);
    static HRESULT PutProperty(IDispatch* disp, DISPID id, VARIANT* pVar);
};

// UTF-16 <-> UTF-8 helpers for frame users.
std::string AtlW2A(LPCOLESTR s);
std::u16string AtlA2W(LPCSTR s);
