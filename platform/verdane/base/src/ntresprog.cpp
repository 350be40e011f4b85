// The resource-program lookup: which program serves another program's texts.
#include "ntresprog.h"

#include "internal.h"
#include "win/registry.h"
#include "core/utf.h"

#include <cstring>
#include <string>

extern "C" int nt_find_vb_resource_app_name(const char* app_name, char* buffer, int size) {
    int code = 1;
    if (vdbase::enter("verdane.nt.find_vb_resource_app_name", &code)) return code ? code : 1;
    if (!app_name || !*app_name || !buffer || size <= 0) return 1;
    std::string name = app_name;
    HKEY key = nullptr;
    std::u16string path = core::to_utf16(NTRES_REG_KEY);
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        std::u16string value_name = core::to_utf16(app_name);
        DWORD type = 0, bytes = 0;
        LONG rc = RegQueryValueExW(key, value_name.c_str(), nullptr, &type, nullptr, &bytes);
        if (rc == ERROR_SUCCESS) {
            if (type != REG_SZ) {
                RegCloseKey(key);
                return 1;
            }
            std::u16string value(bytes / sizeof(char16_t) + 1, u'\0');
            DWORD got = static_cast<DWORD>(value.size() * sizeof(char16_t));
            rc = RegQueryValueExW(key, value_name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(value.data()), &got);
            value.resize(value.find(u'\0') == std::u16string::npos ? value.size() : value.find(u'\0'));
            if (rc != ERROR_SUCCESS || value.empty()) {
                RegCloseKey(key);
                return 1;
            }
            name = core::to_utf8(value);
        }
        RegCloseKey(key);
    }
    if (name.size() + 1 > static_cast<size_t>(size)) return 1;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return 0;
}
