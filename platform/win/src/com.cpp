// Activation: per-thread initialisation, in-process servers found through the
// registry and loaded from their absolute paths, ProgIDs, unloading of unused
// modules, the running-object table and task memory.
#include "win/objbase.h"

#include "win/module.h"
#include "win/registry.h"
#include "core/utf.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Per-thread nesting count and the model chosen by the first successful initialisation. The model
// only means something while count is above 0.
struct ThreadState {
    ULONG count = 0;
    DWORD model = 0;
};
thread_local ThreadState t_state;

bool initialised() { return t_state.count > 0; }

// Server modules loaded by activation, by path. Each holds one load of the
// module until CoFreeUnusedLibraries finds it unused.
struct Server {
    HMODULE module = nullptr;
    LPFNGETCLASSOBJECT get_class_object = nullptr;
    LPFNCANUNLOADNOW can_unload_now = nullptr;
};
// Recursive: a module's DllMain or DllCanUnloadNow may itself call activation.
std::recursive_mutex g_serversLock;
// Allocated once and never destroyed, so the table stays usable while other static objects are
// being torn down at exit. Callers must hold g_serversLock.
std::map<std::string, Server>& servers() {
    static auto* s = new std::map<std::string, Server>;
    return *s;
}

std::u16string clsid_key(REFCLSID clsid) { return u"CLSID\\" + guid_to_string16(clsid); }

// The default value of an HKEY_CLASSES_ROOT key, REG_SZ or REG_EXPAND_SZ
// (taken as it stands). ERROR_FILE_NOT_FOUND when the key is missing,
// ERROR_INVALID_DATA for a value of another type.
LONG default_string(const std::u16string& path, std::u16string* out) {
    HKEY key = nullptr;
    LONG err = RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key);
    if (err != ERROR_SUCCESS) return err;
    DWORD type = 0, size = 0;
    err = RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size);
    if (err == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ) err = ERROR_INVALID_DATA;
    if (err == ERROR_SUCCESS) {
        std::u16string buf(size / sizeof(char16_t) + 1, u'\0');
        err = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(buf.data()), &size);
        if (err == ERROR_SUCCESS) {
            buf.resize(size / sizeof(char16_t));
            while (!buf.empty() && buf.back() == 0) buf.pop_back();
            *out = buf;
        }
    }
    RegCloseKey(key);
    // A key without a default value has no server path.
    return err == ERROR_FILE_NOT_FOUND ? ERROR_INVALID_DATA : err;
}

HRESULT load_server(const std::u16string& path16, Server* out) {
    if (path16.empty()) return CO_E_DLLNOTFOUND;
    std::string path = core::to_utf8(path16);
    // Only absolute paths: nothing is ever searched for.
    if (path.front() != '/') return CO_E_DLLNOTFOUND;
    std::lock_guard<std::recursive_mutex> lock(g_serversLock);
    auto it = servers().find(path);
    if (it != servers().end()) {
        *out = it->second;
        return S_OK;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return CO_E_DLLNOTFOUND;
    HMODULE m = LoadLibraryW(path16.c_str());
    if (!m) return GetLastError() == ERROR_MOD_NOT_FOUND ? CO_E_DLLNOTFOUND : CO_E_ERRORINDLL;
    Server s;
    s.module = m;
    s.get_class_object = reinterpret_cast<LPFNGETCLASSOBJECT>(reinterpret_cast<void*>(GetProcAddress(m, "DllGetClassObject")));
    s.can_unload_now = reinterpret_cast<LPFNCANUNLOADNOW>(reinterpret_cast<void*>(GetProcAddress(m, "DllCanUnloadNow")));
    if (!s.get_class_object) {
        FreeLibrary(m);
        return CO_E_ERRORINDLL;
    }
    servers()[path] = s;
    *out = s;
    return S_OK;
}

void free_unused() {
    std::vector<HMODULE> unload;
    {
        std::lock_guard<std::recursive_mutex> lock(g_serversLock);
        for (auto it = servers().begin(); it != servers().end();) {
            if (it->second.can_unload_now && it->second.can_unload_now() == S_OK) {
                unload.push_back(it->second.module);
                it = servers().erase(it);
            } else {
                ++it;
            }
        }
    }
    for (HMODULE m : unload) FreeLibrary(m);
}

LPOLESTR task_string(const std::u16string& s) {
    auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(OLECHAR)));
    if (!p) return nullptr;
    s.copy(p, s.size());
    p[s.size()] = 0;
    return p;
}

// ---- The running-object table.
struct ActiveEntry {
    CLSID clsid;
    // A counted reference, taken by RegisterActiveObject and given back by RevokeActiveObject.
    IUnknown* object;
};
std::mutex g_activeLock;
// Keyed by token. Tokens are handed out in rising order, so walking the map meets older
// registrations first, which GetActiveObject relies on.
std::map<DWORD, ActiveEntry>& active() {
    static auto* a = new std::map<DWORD, ActiveEntry>;
    return *a;
}
// Guarded by g_activeLock. Counting starts at 1, as RegisterActiveObject stores 0 for "no
// registration".
DWORD g_nextToken = 1;

}  // namespace

// Only the apartment-threaded bit of coinit is compared. S_OK and S_FALSE each add one to the
// count and need a matching CoUninitialize; RPC_E_CHANGED_MODE adds nothing and must not be
// balanced.
HRESULT CoInitializeEx(LPVOID, DWORD coinit) {
    DWORD model = coinit & COINIT_APARTMENTTHREADED;
    if (t_state.count > 0) {
        if (t_state.model != model) return RPC_E_CHANGED_MODE;
        ++t_state.count;
        return S_FALSE;
    }
    t_state.model = model;
    t_state.count = 1;
    return S_OK;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
    if (t_state.count == 0) return;
    if (--t_state.count == 0) free_unused();
}

HRESULT OleInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }
void OleUninitialize() { CoUninitialize(); }

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD clsctx, LPVOID, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!initialised()) return CO_E_NOTINITIALIZED;
    if ((clsctx & CLSCTX_ALL) == 0) return E_INVALIDARG;
    if (!(clsctx & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    std::u16string key = clsid_key(rclsid);
    if (!win::reg_key_exists(HKEY_CLASSES_ROOT, key)) return REGDB_E_CLASSNOTREG;
    std::u16string path;
    LONG err = default_string(key + u"\\InprocServer32", &path);
    if (err == ERROR_FILE_NOT_FOUND) return REGDB_E_CLASSNOTREG;
    if (err != ERROR_SUCCESS) return CO_E_DLLNOTFOUND;
    Server s;
    HRESULT hr = load_server(path, &s);
    if (FAILED(hr)) return hr;
    return s.get_class_object(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN outer, DWORD clsctx, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!initialised()) return CO_E_NOTINITIALIZED;
    // An aggregating outer object must first receive the inner object's own IUnknown, so any other
    // interface is refused.
    if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    IClassFactory* cf = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, clsctx, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&cf));
    if (FAILED(hr)) return hr;
    // Guards against a server that reports success without handing out a factory.
    if (!cf) return E_UNEXPECTED;
    hr = cf->CreateInstance(outer, riid, ppv);
    // The factory is only needed for this one call and is released whether or not creation worked.
    cf->Release();
    return hr;
}

void CoFreeUnusedLibraries() { free_unused(); }
void CoFreeUnusedLibrariesEx(DWORD, DWORD) { free_unused(); }

HRESULT CLSIDFromProgID(LPCOLESTR progid, LPCLSID clsid) {
    if (!progid || !clsid) return E_INVALIDARG;
    *clsid = GUID_NULL;
    std::u16string name(progid);
    // Follows CurVer when the ProgID has no CLSID of its own; a chain is cut
    // after a few steps so that a loop in the registry cannot hang us.
    for (int depth = 0; depth < 8 && !name.empty(); ++depth) {
        if (name.find(u'\\') != std::u16string::npos) return CO_E_CLASSSTRING;
        if (auto text = win::reg_get_string(HKEY_CLASSES_ROOT, name + u"\\CLSID", u"")) {
            GUID g;
            if (!guid_from_string16(*text, &g)) return CO_E_CLASSSTRING;
            *clsid = g;
            return S_OK;
        }
        auto cur = win::reg_get_string(HKEY_CLASSES_ROOT, name + u"\\CurVer", u"");
        if (!cur || core::iequals(*cur, name)) break;
        name = *cur;
    }
    return CO_E_CLASSSTRING;
}

HRESULT CLSIDFromProgIDEx(LPCOLESTR progid, LPCLSID clsid) { return CLSIDFromProgID(progid, clsid); }

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progid) {
    if (!progid) return E_INVALIDARG;
    *progid = nullptr;
    auto text = win::reg_get_string(HKEY_CLASSES_ROOT, clsid_key(clsid) + u"\\ProgID", u"");
    if (!text || text->empty()) return REGDB_E_CLASSNOTREG;
    *progid = task_string(*text);
    return *progid ? S_OK : E_OUTOFMEMORY;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) {
    if (!text) return E_INVALIDARG;
    *text = task_string(guid_to_string16(clsid));
    return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT StringFromIID(REFIID iid, LPOLESTR* text) { return StringFromCLSID(iid, text); }

HRESULT RegisterActiveObject(IUnknown* punk, REFCLSID rclsid, DWORD, DWORD* token) {
    if (!punk || !token) return E_INVALIDARG;
    *token = 0;
    if (!initialised()) return CO_E_NOTINITIALIZED;
    // Taken before the lock, so the object's own code does not run under the non-recursive mutex.
    punk->AddRef();
    std::lock_guard<std::mutex> lock(g_activeLock);
    DWORD t = g_nextToken++;
    active()[t] = ActiveEntry{rclsid, punk};
    *token = t;
    return S_OK;
}

HRESULT RevokeActiveObject(DWORD token, LPVOID) {
    if (!initialised()) return CO_E_NOTINITIALIZED;
    IUnknown* object = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_activeLock);
        auto it = active().find(token);
        if (it == active().end()) return E_INVALIDARG;
        object = it->second.object;
        active().erase(it);
    }
    // Released outside the lock, since the last Release may run a destructor that calls back into
    // this table. A second revoke of the same token gets E_INVALIDARG.
    object->Release();
    return S_OK;
}

HRESULT GetActiveObject(REFCLSID rclsid, LPVOID, IUnknown** ppunk) {
    if (!ppunk) return E_POINTER;
    *ppunk = nullptr;
    if (!initialised()) return CO_E_NOTINITIALIZED;
    std::lock_guard<std::mutex> lock(g_activeLock);
    // The earliest registration of the class.
    for (auto& [token, e] : active()) {
        if (e.clsid == rclsid) {
            // Must happen under the lock: otherwise a concurrent revoke could drop the last
            // reference between lookup and AddRef.
            e.object->AddRef();
            *ppunk = e.object;
            return S_OK;
        }
    }
    return MK_E_UNAVAILABLE;
}

// A size of 0 becomes 1, so null always means failure. In CoTaskMemRealloc the same step keeps a
// zero size from freeing the block.
LPVOID CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) { return std::realloc(pv, cb ? cb : 1); }
void CoTaskMemFree(LPVOID pv) { std::free(pv); }
