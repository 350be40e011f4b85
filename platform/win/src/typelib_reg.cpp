// Registration of type libraries under HKEY_CLASSES_ROOT\TypeLib and
// HKEY_CLASSES_ROOT\Interface, and loading by registration.
#include "win/registry.h"
#include "core/utf.h"
#include "win/typelib.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// The automation marshaler, the proxy of every dispatchable interface.
constexpr char16_t kAutomationProxy[] = u"{00020424-0000-0000-C000-000000000046}";

std::u16string hex(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", v);
    return core::to_utf16(buf);
}

std::u16string lib_key(REFGUID libid) { return u"TypeLib\\" + guid_to_string16(libid); }

std::u16string version_name(WORD major, WORD minor) { return hex(major) + u"." + hex(minor); }

const char16_t* sys_name(SYSKIND s) {
    switch (s) {
        case SYS_WIN16: return u"win16";
        case SYS_WIN32: return u"win32";
        case SYS_MAC: return u"mac";
        case SYS_WIN64: return u"win64";
    }
    return nullptr;
}

// The names are collected before the caller acts on them, because deleting keys during an
// enumeration by index would shift the rest and skip some. A key that cannot be opened gives an
// empty list, just like one without subkeys.
std::vector<std::u16string> subkeys(const std::u16string& path) {
    std::vector<std::u16string> out;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
    for (DWORD i = 0;; ++i) {
        char16_t name[256];
        // Goes in as the buffer size with the terminator and comes back as the length without it,
        // so it has to be reset on each pass.
        DWORD cch = 256;
        LONG rc = RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) break;
        out.emplace_back(name, cch);
    }
    RegCloseKey(key);
    return out;
}

bool is_absolute_path(const std::u16string& path) { return std::filesystem::path(core::to_utf8(path)).is_absolute(); }

bool parse_version(const std::u16string& s, unsigned* major, unsigned* minor) {
    std::string a = core::to_utf8(s);
    size_t dot = a.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= a.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (i != dot && !std::isxdigit(static_cast<unsigned char>(a[i]))) return false;
    try {
        *major = static_cast<unsigned>(std::stoul(a.substr(0, dot), nullptr, 16));
        *minor = static_cast<unsigned>(std::stoul(a.substr(dot + 1), nullptr, 16));
    } catch (...) {
        return false;
    }
    return *major <= 0xFFFF && *minor <= 0xFFFF;
}

// The registered path of a library version, trying the locale, its
// language and the neutral locale.
std::optional<std::u16string> registered_path(REFGUID libid, WORD major, WORD minor, LCID lcid,
                                             std::u16string* version_key) {
    std::u16string base = lib_key(libid);
    std::optional<std::u16string> best;
    unsigned best_minor = 0;
    for (auto& name : subkeys(base)) {
        unsigned ma, mi;
        if (!parse_version(name, &ma, &mi) || ma != major || mi < minor) continue;
        if (!best || mi > best_minor) {
            best = name;
            best_minor = mi;
        }
    }
    if (!best) return std::nullopt;
    std::u16string key = base + u"\\" + *best;
    if (version_key) *version_key = key;
    for (LCID l : {lcid, static_cast<LCID>(lcid & 0x3FF), static_cast<LCID>(0)}) {
        auto path = win::reg_get_string(HKEY_CLASSES_ROOT, key + u"\\" + hex(l) + u"\\win32", u"");
        if (path) return path;
    }
    return std::nullopt;
}

}  // namespace

HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
    if (!ptlib || !szFullPath || !*szFullPath) return E_INVALIDARG;
    std::u16string path = szFullPath;
    // The path is recorded for later loads; one relative to the current
    // directory would find another file there.
    if (!is_absolute_path(path)) return E_INVALIDARG;
    TLIBATTR* attr = nullptr;
    HRESULT hr = ptlib->GetLibAttr(&attr);
    if (FAILED(hr)) return hr;
    const GUID libid = attr->guid;
    const WORD major = attr->wMajorVerNum, minor = attr->wMinorVerNum;
    const LCID lcid = attr->lcid;
    const WORD lib_flags = attr->wLibFlags;
    ptlib->ReleaseTLibAttr(attr);

    BSTR name = nullptr, doc = nullptr;
    ptlib->GetDocumentation(-1, &name, &doc, nullptr, nullptr);
    std::u16string title = doc && SysStringLen(doc) ? std::u16string(doc, SysStringLen(doc))
                                                     : std::u16string(name ? name : u"", SysStringLen(name));
    SysFreeString(name);
    SysFreeString(doc);

    std::u16string help_dir = szHelpDir && *szHelpDir
                                 ? std::u16string(szHelpDir)
                                 : core::to_utf16(std::filesystem::path(core::to_utf8(path)).parent_path().string());
    // A library whose layout differs from the glue compiled into this
    // process would be registered for objects it cannot call.
    const UINT count = ptlib->GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
        ITypeInfo* ti = nullptr;
        hr = ptlib->GetTypeInfo(i, &ti);
        if (hr == TYPE_E_TYPEMISMATCH) return hr;
        if (ti) ti->Release();
    }

    const std::u16string ver = lib_key(libid) + u"\\" + version_name(major, minor);
    LONG rc = ERROR_SUCCESS;
    auto set = [&](const std::u16string& key, const std::u16string& value, const std::u16string& value_name = u"") {
        if (rc == ERROR_SUCCESS) rc = win::reg_set_string(HKEY_CLASSES_ROOT, key, value_name, value);
    };
    set(ver, title);
    set(ver + u"\\FLAGS", hex(lib_flags));
    set(ver + u"\\HELPDIR", help_dir);
    set(ver + u"\\" + hex(lcid) + u"\\win32", path);

    const std::u16string lib_text = guid_to_string16(libid);
    const std::u16string ver_text = version_name(major, minor);
    for (UINT i = 0; i < count && rc == ERROR_SUCCESS; ++i) {
        ITypeInfo* ti = nullptr;
        if (FAILED(ptlib->GetTypeInfo(i, &ti))) continue;
        TYPEATTR* ta = nullptr;
        if (SUCCEEDED(ti->GetTypeAttr(&ta))) {
            if (ta->typekind == TKIND_INTERFACE && (ta->wTypeFlags & (TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION))) {
                BSTR iname = nullptr;
                ti->GetDocumentation(MEMBERID_NIL, &iname, nullptr, nullptr, nullptr);
                std::u16string key = u"Interface\\" + guid_to_string16(ta->guid);
                set(key, std::u16string(iname ? iname : u"", SysStringLen(iname)));
                set(key + u"\\ProxyStubClsid", kAutomationProxy);
                set(key + u"\\ProxyStubClsid32", kAutomationProxy);
                set(key + u"\\TypeLib", lib_text);
                set(key + u"\\TypeLib", ver_text, u"Version");
                SysFreeString(iname);
            }
            ti->ReleaseTypeAttr(ta);
        }
        ti->Release();
    }
    return rc == ERROR_SUCCESS ? S_OK : TYPE_E_REGISTRYACCESS;
}

HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind) {
    const char16_t* sys = sys_name(syskind);
    if (!sys) return E_INVALIDARG;
    const std::u16string lib = lib_key(libID);
    const std::u16string ver = lib + u"\\" + version_name(wVerMajor, wVerMinor);
    const std::u16string loc = ver + u"\\" + hex(lcid);
    if (!win::reg_key_exists(HKEY_CLASSES_ROOT, loc + u"\\" + sys)) return TYPE_E_LIBNOTREGISTERED;

    if (win::reg_delete_tree(HKEY_CLASSES_ROOT, loc + u"\\" + sys) != ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;
    if (subkeys(loc).empty()) win::reg_delete_tree(HKEY_CLASSES_ROOT, loc);
    bool other_locales = false;
    for (auto& k : subkeys(ver))
        if (!core::iequals(k, u"FLAGS") && !core::iequals(k, u"HELPDIR")) other_locales = true;
    if (other_locales) return S_OK;

    // The version is gone: so are the interfaces registered for it, found
    // by their TypeLib entries (the file may be gone too).
    const std::u16string lib_text = guid_to_string16(libID);
    const std::u16string ver_text = version_name(wVerMajor, wVerMinor);
    for (auto& iid : subkeys(u"Interface")) {
        const std::u16string key = u"Interface\\" + iid;
        auto owner = win::reg_get_string(HKEY_CLASSES_ROOT, key + u"\\TypeLib", u"");
        auto version = win::reg_get_string(HKEY_CLASSES_ROOT, key + u"\\TypeLib", u"Version");
        if (owner && core::iequals(*owner, lib_text) && (!version || core::iequals(*version, ver_text)))
            win::reg_delete_tree(HKEY_CLASSES_ROOT, key);
    }
    win::reg_delete_tree(HKEY_CLASSES_ROOT, ver);
    if (subkeys(lib).empty()) win::reg_delete_tree(HKEY_CLASSES_ROOT, lib);
    return S_OK;
}

HRESULT QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid, BSTR* lpbstrPathName) {
    if (!lpbstrPathName) return E_INVALIDARG;
    *lpbstrPathName = nullptr;
    auto path = registered_path(guid, wMaj, wMin, lcid, nullptr);
    if (!path) return TYPE_E_LIBNOTREGISTERED;
    *lpbstrPathName = SysAllocStringLen(path->data(), static_cast<UINT>(path->size()));
    return *lpbstrPathName ? S_OK : E_OUTOFMEMORY;
}

HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib) {
    if (!pptlib) return E_POINTER;
    *pptlib = nullptr;
    auto path = registered_path(rguid, wVerMajor, wVerMinor, lcid, nullptr);
    if (!path) return TYPE_E_LIBNOTREGISTERED;
    // Registered paths are absolute; anything else is never resolved
    // against the current directory.
    if (!is_absolute_path(*path)) return TYPE_E_CANTLOADLIBRARY;
    ITypeLib* tl = nullptr;
    HRESULT hr = LoadTypeLib(path->c_str(), &tl);
    if (FAILED(hr)) return hr;
    TLIBATTR* attr = nullptr;
    bool same = SUCCEEDED(tl->GetLibAttr(&attr)) && attr->guid == rguid && attr->wMajorVerNum == wVerMajor;
    if (attr) tl->ReleaseTLibAttr(attr);
    if (!same) {
        // The registered file holds another library.
        tl->Release();
        return TYPE_E_LIBNOTREGISTERED;
    }
    *pptlib = tl;
    return S_OK;
}

HRESULT LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib** pptlib) {
    if (!pptlib) return E_POINTER;
    HRESULT hr = LoadTypeLib(szFile, pptlib);
    if (FAILED(hr) || regkind != REGKIND_REGISTER) return hr;
    std::u16string full = core::to_utf16(std::filesystem::absolute(core::to_utf8(szFile)).lexically_normal().string());
    hr = RegisterTypeLib(*pptlib, full.c_str(), nullptr);
    if (FAILED(hr)) {
        (*pptlib)->Release();
        *pptlib = nullptr;
    }
    return hr;
}
