// The module object, type information of dual interfaces and error reports.
#include "atl/atlcom.h"

#include "core/utf.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <type_traits>

// Holds a server module's state from Init to Term and uses it to hand out class objects, write
// registry entries, find type libraries and record error info. The object map is an array ended by
// an entry with a null pclsid, and Init must set it and the instance handles before the other
// methods can use them. Class factories and type information are made on first request and then
// kept. Type information and shared libraries queue their release with AddTermFunc, and Term runs
// that queue last in, first out.
HRESULT CComModule::Init(_ATL_OBJMAP_ENTRY* p, HINSTANCE h, const GUID* plibid) {
    m_pObjMap = p;
    m_hInst = h;
    SetResourceInstance(h);
    m_hInstTypeLib = h;
    m_plibid = plibid;
    m_nLockCnt = 0;
    if (m_pObjMap) {
        for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e->pclsid; ++e) {
            if (e->pfnObjectMain) e->pfnObjectMain(true);
        }
    }
    return S_OK;
}

// Factories go first, then the queued functions. The queue is emptied by the swap, so a second
// Term does not run them again.
void CComModule::Term() {
    if (m_pObjMap) {
        for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e->pclsid; ++e) {
            if (e->pCF) {
                IUnknown* cf = e->pCF;
                // Cleared before the release, so that code run by Release finds no dying factory
                // in the map.
                e->pCF = nullptr;
                cf->Release();
            }
            if (e->pfnObjectMain) e->pfnObjectMain(false);
        }
    }
    std::vector<std::pair<_ATL_TERMFUNC*, DWORD_PTR>> funcs;
    {
        // The lock covers the swap only: a queued function may take other locks or call
        // AddTermFunc, which would deadlock on m_csObjMap if it were still held.
        std::lock_guard<std::mutex> lock(m_csObjMap);
        funcs.swap(m_termFuncs);
    }
    for (auto it = funcs.rbegin(); it != funcs.rend(); ++it) it->first(it->second);
}

void CComModule::AddTermFunc(_ATL_TERMFUNC* pFunc, DWORD_PTR dw) {
    std::lock_guard<std::mutex> lock(m_csObjMap);
    m_termFuncs.emplace_back(pFunc, dw);
}

// The first entry with this clsid and a creator function decides the result. Its factory is made
// once, as IUnknown, and the map keeps that reference until Term; the caller gets its own through
// QueryInterface.
HRESULT CComModule::GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!m_pObjMap) return CLASS_E_CLASSNOTAVAILABLE;
    for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e->pclsid; ++e) {
        if (!e->pfnGetClassObject || *e->pclsid != rclsid) continue;
        {
            // The creator function runs under this lock, so it must not call AddTermFunc, which
            // takes the same mutex.
            std::lock_guard<std::mutex> lock(m_csObjMap);
            if (!e->pCF) {
                HRESULT hr = e->pfnGetClassObject(reinterpret_cast<void*>(e->pfnCreateInstance), IID_IUnknown,
                                                  reinterpret_cast<void**>(&e->pCF));
                if (FAILED(hr)) return hr;
            }
        }
        return e->pCF->QueryInterface(riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// Stops at the first failure and leaves earlier entries registered. A null pCLSID selects all
// entries; one that matches none is no error. The type library step does not depend on pCLSID.
HRESULT CComModule::RegisterServer(BOOL bRegTypeLib, const CLSID* pCLSID) {
    if (m_pObjMap) {
        for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e->pclsid; ++e) {
            if (pCLSID && *pCLSID != *e->pclsid) continue;
            if (!e->pfnUpdateRegistry) continue;
            HRESULT hr = e->pfnUpdateRegistry(TRUE);
            if (FAILED(hr)) return hr;
        }
    }
    if (bRegTypeLib) return RegisterTypeLib();
    return S_OK;
}

// Unlike RegisterServer, goes on after a failure so that as much as possible is removed, and
// returns the first failure.
HRESULT CComModule::UnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID) {
    HRESULT result = S_OK;
    if (m_pObjMap) {
        for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e->pclsid; ++e) {
            if (pCLSID && *pCLSID != *e->pclsid) continue;
            if (!e->pfnUpdateRegistry) continue;
            HRESULT hr = e->pfnUpdateRegistry(FALSE);
            if (FAILED(hr) && SUCCEEDED(result)) result = hr;
        }
    }
    if (bUnRegTypeLib) {
        HRESULT hr = UnRegisterTypeLib();
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    return result;
}

std::u16string CComModule::ModulePath() const {
    std::u16string buf(4096, u'\0');
    DWORD n = GetModuleFileNameW(m_hInstTypeLib ? m_hInstTypeLib : m_hInst, buf.data(), static_cast<DWORD>(buf.size()));
    // A result that fills the buffer means the path was cut off, so it counts as a failure and
    // gives an empty string.
    if (n == 0 || n >= buf.size()) return std::u16string();
    buf.resize(n);
    return buf;
}

// On success the caller owns the library, and path, when given, names the file that it came from,
// which RegisterTypeLib records. A resource that fails to load falls through to the file.
HRESULT CComModule::LoadTypeLib(ITypeLib** pptlib, std::u16string* path) {
    if (!pptlib) return E_POINTER;
    *pptlib = nullptr;
    std::u16string module = ModulePath();
    if (module.empty()) return TYPE_E_CANTLOADLIBRARY;
    HRESULT hr = TYPE_E_CANTLOADLIBRARY;
    // A library carried in the module's resources.
    if (m_hInstTypeLib && FindResourceW(m_hInstTypeLib, MAKEINTRESOURCEW(1), u"TYPELIB")) {
        hr = ::LoadTypeLib(module.c_str(), pptlib);
        if (SUCCEEDED(hr)) {
            if (path) *path = module;
            return hr;
        }
    }
    // Else the file beside the module: its path with ".tlb" for the extension.
    std::u16string tlb = module;
    size_t slash = tlb.rfind(u'/');
    size_t dot = tlb.rfind(u'.');
    // Only a dot after the last slash starts an extension: "/opt/app/srv.so" gives
    // "/opt/app/srv.tlb", while "/opt/a.b/srv" keeps its whole path and gives "/opt/a.b/srv.tlb".
    if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) tlb.resize(dot);
    tlb += u".tlb";
    hr = ::LoadTypeLib(tlb.c_str(), pptlib);
    if (SUCCEEDED(hr) && path) *path = tlb;
    return hr;
}

HRESULT CComModule::RegisterTypeLib() {
    ITypeLib* lib = nullptr;
    std::u16string path;
    HRESULT hr = LoadTypeLib(&lib, &path);
    if (FAILED(hr)) return hr;
    // The help directory is the path up to its last slash: "/opt/app/srv.tlb" gives "/opt/app".
    // Without a directory part, null is passed instead.
    std::u16string dir = path.substr(0, path.rfind(u'/') == std::u16string::npos ? 0 : path.rfind(u'/'));
    hr = ::RegisterTypeLib(lib, path.c_str(), dir.empty() ? nullptr : dir.c_str());
    lib->Release();
    return hr;
}

HRESULT CComModule::UnRegisterTypeLib() {
    ITypeLib* lib = nullptr;
    HRESULT hr = LoadTypeLib(&lib);
    if (FAILED(hr)) return hr;
    TLIBATTR* attr = nullptr;
    hr = lib->GetLibAttr(&attr);
    if (SUCCEEDED(hr)) {
        // attr belongs to lib, so it is used and given back before lib is released.
        hr = ::UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
        lib->ReleaseTLibAttr(attr);
    }
    lib->Release();
    return hr;
}

namespace {

// Both UpdateRegistryFromResource forms end here. MODULE is replaced by the module's path, then
// the entries are added up to the first with a null key; a null value counts as empty text.
HRESULT run_script(CComModule& m, LPCOLESTR name, BOOL bRegister, _ATL_REGMAP_ENTRY* entries) {
    CRegObject ro;
    std::u16string module(4096, u'\0');
    DWORD n = GetModuleFileNameW(m.GetModuleInstance(), module.data(), static_cast<DWORD>(module.size()));
    if (n == 0 || n >= module.size()) return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_BAD_PATHNAME);
    module.resize(n);
    ro.AddReplacement(u"MODULE", module.c_str());
    for (_ATL_REGMAP_ENTRY* e = entries; e && e->szKey; ++e) ro.AddReplacement(e->szKey, e->szData ? e->szData : u"");
    // The script is the module's own; a replaced resource instance is asked
    // only when the module has none.
    HINSTANCE where = m.GetModuleInstance();
    if (!FindResourceW(where, name, u"REGISTRY") && m.GetResourceInstance()) where = m.GetResourceInstance();
    return bRegister ? ro.ResourceRegister(where, name) : ro.ResourceUnregister(where, name);
}

}  // namespace

HRESULT CComModule::UpdateRegistryFromResource(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries) {
    return run_script(*this, MAKEINTRESOURCEW(nResID), bRegister, pMapEntries);
}

HRESULT CComModule::UpdateRegistryFromResource(LPCOLESTR lpszRes, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries) {
    return run_script(*this, lpszRes, bRegister, pMapEntries);
}

// ---- Type information.
namespace {

// Registered libraries this module has loaded for its interfaces, so that
// the holders of one library share one load. Released at the module's Term.
struct LoadedLib {
    GUID libid;
    WORD major, minor;
    LCID lcid;
    ITypeLib* lib;
};
// Trivially destructible, so it outlives static destruction (the module's
// Term may come later) and leaves nothing behind when the module goes.
struct Loaded {
    std::mutex mutex;
    LoadedLib libs[8];
    size_t count = 0;
};
Loaded loaded;
static_assert(std::is_trivially_destructible_v<Loaded>);

// Copies the list out and releases the libraries after unlocking, so no foreign Release runs under
// the mutex. Setting count to 0 makes the next load queue this function again.
void WINAPI ReleaseLoaded(DWORD_PTR) {
    LoadedLib libs[8];
    size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(loaded.mutex);
        count = loaded.count;
        std::copy(loaded.libs, loaded.libs + count, libs);
        loaded.count = 0;
    }
    for (size_t i = 0; i < count; ++i) libs[i].lib->Release();
}

// Gives the caller its own reference, from the list or from a fresh load. The mutex is held during
// the load, so two threads asking for the same library do not both load it.
HRESULT LoadRegistered(const GUID& libid, WORD major, WORD minor, LCID lcid, ITypeLib** lib) {
    std::lock_guard<std::mutex> lock(loaded.mutex);
    for (size_t i = 0; i < loaded.count; ++i) {
        const LoadedLib& l = loaded.libs[i];
        if (l.libid == libid && l.major == major && l.minor == minor && l.lcid == lcid) {
            l.lib->AddRef();
            *lib = l.lib;
            return S_OK;
        }
    }
    HRESULT hr = LoadRegTypeLib(libid, major, minor, lcid, lib);
    // A full list is no error: the library is returned without being shared.
    if (FAILED(hr) || loaded.count == std::size(loaded.libs)) return hr;
    // Queued once, with the first entry. AddTermFunc takes m_csObjMap while loaded.mutex is held;
    // Term lets go of m_csObjMap before it calls ReleaseLoaded, so the two locks are never taken
    // in opposite order.
    if (loaded.count == 0) _Module.AddTermFunc(ReleaseLoaded, 0);
    (*lib)->AddRef();
    loaded.libs[loaded.count++] = {libid, major, minor, lcid, *lib};
    return hr;
}

}  // namespace

// The first success fixes m_pInfo, so the lcid of later calls has no effect until Cleanup. A
// failure keeps nothing, and the next call tries again.
HRESULT CComTypeInfoHolder::GetTI(LCID lcid) {
    if (m_pInfo) return S_OK;
    const GUID* libid = m_plibid ? m_plibid : _Module.m_plibid;
    ITypeLib* lib = nullptr;
    HRESULT hr = E_FAIL;
    if (libid) hr = LoadRegistered(*libid, m_wMajor, m_wMinor, lcid, &lib);
    // Reached without a libid as well as after a failed registry load; the module's own library
    // then serves.
    if (FAILED(hr)) hr = _Module.LoadTypeLib(&lib);
    if (FAILED(hr)) return hr;
    ITypeInfo* info = nullptr;
    hr = lib->GetTypeInfoOfGuid(*m_pguid, &info);
    lib->Release();
    if (FAILED(hr)) return hr;
    m_pInfo = info;
    // The queue keeps a bare pointer, so this holder must still exist when Term runs.
    _Module.AddTermFunc(Cleanup, reinterpret_cast<DWORD_PTR>(this));
    return S_OK;
}

HRESULT CComTypeInfoHolder::GetTI(LCID lcid, ITypeInfo** ppInfo) {
    if (!ppInfo) return E_POINTER;
    *ppInfo = nullptr;
    HRESULT hr = GetTI(lcid);
    if (FAILED(hr)) return hr;
    m_pInfo->AddRef();
    *ppInfo = m_pInfo;
    return S_OK;
}

HRESULT CComTypeInfoHolder::GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) {
    if (!pptinfo) return E_POINTER;
    *pptinfo = nullptr;
    // There is one type description, at index 0.
    if (itinfo != 0) return DISP_E_BADINDEX;
    return GetTI(lcid, pptinfo);
}

// Nulling m_pInfo lets a later GetTI load the information again.
void WINAPI CComTypeInfoHolder::Cleanup(DWORD_PTR dw) {
    auto* h = reinterpret_cast<CComTypeInfoHolder*>(dw);
    if (h->m_pInfo) {
        h->m_pInfo->Release();
        h->m_pInfo = nullptr;
    }
}

// ---- Error reports.
namespace {

// Builds an error object and makes it the calling thread's current one. The source is the class's
// ProgID, or the clsid as text when it has none.
HRESULT set_error(const CLSID& clsid, const std::u16string& desc, DWORD help_id, LPCOLESTR help_file, const IID& iid) {
    ICreateErrorInfo* cei = nullptr;
    HRESULT hr = CreateErrorInfo(&cei);
    if (FAILED(hr)) return hr;
    cei->SetGUID(iid);
    LPOLESTR progid = nullptr;
    if (SUCCEEDED(ProgIDFromCLSID(clsid, &progid)) && progid) {
        cei->SetSource(progid);
        CoTaskMemFree(progid);
    } else {
        std::u16string text = guid_to_string16(clsid);
        cei->SetSource(text.data());
    }
    std::u16string d = desc;
    cei->SetDescription(d.data());
    if (help_file) {
        std::u16string f = help_file;
        cei->SetHelpFile(f.data());
    }
    cei->SetHelpContext(help_id);
    IErrorInfo* ei = nullptr;
    hr = cei->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&ei));
    if (SUCCEEDED(hr)) {
        SetErrorInfo(0, ei);
        // SetErrorInfo holds its own reference, so this one is given up.
        ei->Release();
    }
    cei->Release();
    return hr;
}

// Copies the text by its length, as the resource string need not end in a null. A missing string
// gives empty text.
std::u16string load_text(HINSTANCE hInst, UINT nID) {
    const char16_t* text = nullptr;
    int n = LoadStringW(hInst, nID, reinterpret_cast<LPWSTR>(&text), 0);
    return n > 0 && text ? std::u16string(text, static_cast<size_t>(n)) : std::u16string();
}

}  // namespace

// An hRes of 0 becomes DISP_E_EXCEPTION, so a reported error never reads as S_OK. The result of
// set_error is dropped: the caller's code matters more than whether the text could be recorded.
HRESULT AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, DWORD dwHelpID, LPCOLESTR lpszHelpFile,
                       const IID& iid, HRESULT hRes) {
    set_error(clsid, lpszDesc ? lpszDesc : u"", dwHelpID, lpszHelpFile, iid);
    return hRes == 0 ? DISP_E_EXCEPTION : hRes;
}

HRESULT AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, const IID& iid, HRESULT hRes) {
    return AtlReportError(clsid, lpszDesc, 0, nullptr, iid, hRes);
}

HRESULT AtlReportError(const CLSID& clsid, LPCSTR lpszDesc, const IID& iid, HRESULT hRes) {
    std::u16string d = core::to_utf16(lpszDesc);
    return AtlReportError(clsid, d.c_str(), 0, nullptr, iid, hRes);
}

HRESULT AtlReportError(const CLSID& clsid, UINT nID, DWORD dwHelpID, LPCOLESTR lpszHelpFile, const IID& iid,
                       HRESULT hRes, HINSTANCE hInst) {
    set_error(clsid, load_text(hInst, nID), dwHelpID, lpszHelpFile, iid);
    // Without an hRes the string id becomes the code: an nID of 0x65 gives 0x80040065.
    return hRes == 0 ? MAKE_HRESULT(3, FACILITY_ITF, nID) : hRes;
}

HRESULT AtlReportError(const CLSID& clsid, UINT nID, const IID& iid, HRESULT hRes, HINSTANCE hInst) {
    return AtlReportError(clsid, nID, 0, nullptr, iid, hRes, hInst);
}

std::string AtlW2A(LPCOLESTR s) { return core::to_utf8(s); }
std::u16string AtlA2W(LPCSTR s) { return core::to_utf16(s); }
