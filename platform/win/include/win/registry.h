// The registry: HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER and HKEY_CLASSES_ROOT,
// kept in the site, persistent and safe across processes. Key and value names
// compare case-insensitively. Every call answers a Win32 error code.
#pragma once

#include "win/types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

#define REG_OPTION_NON_VOLATILE 0
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

struct SECURITY_ATTRIBUTES;

LONG RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM sam, PHKEY result);
LONG RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved, LPWSTR key_class, DWORD options, REGSAM sam,
                     SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition);
LONG RegCloseKey(HKEY key);
// name null or empty: the key's default value. data null: only type and size.
// A buffer that is too small gives ERROR_MORE_DATA and the needed size.
// Sizes are in bytes; strings are stored and answered with their terminator.
LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cbData);
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData);
LONG RegDeleteValueW(HKEY key, LPCWSTR name);
// Deletes a key that has no subkeys.
LONG RegDeleteKeyW(HKEY key, LPCWSTR sub_key);
// Deletes sub_key (or, when sub_key is null, the contents of key) with everything beneath.
LONG RegDeleteTreeW(HKEY key, LPCWSTR sub_key);
// cchName counts characters with the terminator on input, without it on output.
// A name buffer that is too short gives ERROR_MORE_DATA and sets *cchName to the
// characters needed with the terminator. Entries come in case-insensitive name order.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD reserved, LPWSTR key_class,
                   LPDWORD cchClass, FILETIME* last_write);
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD reserved, LPDWORD type,
                   LPBYTE data, LPDWORD cbData);
LONG RegQueryInfoKeyW(HKEY key, LPWSTR key_class, LPDWORD cchClass, LPDWORD reserved, LPDWORD sub_keys,
                      LPDWORD max_sub_key_len, LPDWORD max_class_len, LPDWORD values, LPDWORD max_value_name_len,
                      LPDWORD max_value_len, LPDWORD security_descriptor, FILETIME* last_write);

#define RegOpenKeyEx RegOpenKeyExW
#define RegCreateKeyEx RegCreateKeyExW
#define RegQueryValueEx RegQueryValueExW
#define RegSetValueEx RegSetValueExW
#define RegDeleteValue RegDeleteValueW
#define RegDeleteKey RegDeleteKeyW
#define RegDeleteTree RegDeleteTreeW
#define RegEnumKeyEx RegEnumKeyExW
#define RegEnumValue RegEnumValueW
#define RegQueryInfoKey RegQueryInfoKeyW

// Narrow helpers for C++ callers. path is relative to root ("Software\\X").
// The getters answer nullopt when the key or value is missing or has another
// type; the setters create the key when missing and answer a Win32 code.
namespace win {

std::optional<std::u16string> reg_get_string(HKEY root, std::u16string_view path, std::u16string_view name);
LONG reg_set_string(HKEY root, std::u16string_view path, std::u16string_view name, std::u16string_view value,
                    DWORD type = REG_SZ);
std::optional<DWORD> reg_get_dword(HKEY root, std::u16string_view path, std::u16string_view name);
LONG reg_set_dword(HKEY root, std::u16string_view path, std::u16string_view name, DWORD value);
std::optional<std::vector<std::u16string>> reg_get_multi_string(HKEY root, std::u16string_view path,
                                                                std::u16string_view name);
LONG reg_set_multi_string(HKEY root, std::u16string_view path, std::u16string_view name,
                          const std::vector<std::u16string>& values);
bool reg_key_exists(HKEY root, std::u16string_view path);
// Deletes path with everything beneath; a missing key is no error.
LONG reg_delete_tree(HKEY root, std::u16string_view path);

// The hive files of the current site.
std::string reg_machine_hive_path();
std::string reg_user_hive_path();

}  // namespace win
