// GUIDs and their "{8-4-4-4-12}" text form.
#pragma once

#include "win/types.h"

#include <cstring>
#include <string>

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return IsEqualGUID(a, b); }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }
inline bool operator<(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Text form with braces and upper-case hex digits.
std::string guid_to_string(REFGUID g);
std::u16string guid_to_string16(REFGUID g);
// Parses "{8-4-4-4-12}" (braces required, hex digits in either case).
bool guid_from_string(const std::string& text, GUID* out);
bool guid_from_string16(const std::u16string& text, GUID* out);
// A new random GUID (version 4).
GUID new_guid();

// Wide-text entry points of the same conversions. StringFromGUID2 answers the
// number of characters written with the terminator, or 0 when cb is too small.
int StringFromGUID2(REFGUID g, LPOLESTR buf, int cch);
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID out);  // CO_E_CLASSSTRING when malformed
HRESULT IIDFromString(LPCOLESTR text, LPIID out);
HRESULT CoCreateGuid(GUID* out);
