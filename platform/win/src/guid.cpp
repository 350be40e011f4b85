/*
 * Converts GUIDs between their binary fields and the 38-character braced text, and makes random
 * ones. One template parses both narrow and UTF-16 text, while a single formatter writes the text
 * that the wide variants widen. The COM-style functions at the end check their pointers, call
 * these helpers and turn the outcome into a length or an HRESULT.
 */
#include "win/guid.h"

#include <cstdio>
#include <random>

namespace {

int hexval(char32_t c) {
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
    return -1;
}

// Accepts exactly the braced form, in either letter case. out is written only after every digit
// has passed, so a failed parse leaves it untouched.
template <class S>
bool parse(const S& t, GUID* out) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (t.size() != 38 || t[0] != '{' || t[37] != '}') return false;
    if (t[9] != '-' || t[14] != '-' || t[19] != '-' || t[24] != '-') return false;
    auto hex = [&](size_t pos, size_t n, uint64_t& v) {
        v = 0;
        for (size_t i = 0; i < n; ++i) {
            int h = hexval(char32_t(t[pos + i]));
            if (h < 0) return false;
            // Each digit shifts in four bits: "1F" gives 1, then 1 * 16 + 15 = 31.
            v = (v << 4) | uint64_t(h);
        }
        return true;
    };
    uint64_t a, b, c, d, e;
    if (!hex(1, 8, a) || !hex(10, 4, b) || !hex(15, 4, c) || !hex(20, 4, d) || !hex(25, 12, e)) return false;
    GUID g;
    g.Data1 = uint32_t(a);
    g.Data2 = uint16_t(b);
    g.Data3 = uint16_t(c);
    g.Data4[0] = uint8_t(d >> 8);
    g.Data4[1] = uint8_t(d);
    // The 12 digits are stored in reading order, highest byte first: i = 0 shifts by 40, i = 5 by
    // 0.
    for (int i = 0; i < 6; ++i) g.Data4[2 + i] = uint8_t(e >> (8 * (5 - i)));
    *out = g;
    return true;
}

}  // namespace

std::string guid_to_string(REFGUID g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1),
                  unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

std::u16string guid_to_string16(REFGUID g) {
    std::string s = guid_to_string(g);
    // Widening character by character is enough because the text is pure ASCII.
    return std::u16string(s.begin(), s.end());
}

bool guid_from_string(const std::string& text, GUID* out) { return parse(text, out); }
bool guid_from_string16(const std::u16string& text, GUID* out) { return parse(text, out); }

GUID new_guid() {
    // One generator per thread, so no lock is needed.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    GUID g;
    uint64_t a = rng(), b = rng();
    g.Data1 = uint32_t(a);
    g.Data2 = uint16_t(a >> 32);
    // The top four bits become 4, the mark of a random GUID, leaving 12 random bits.
    g.Data3 = uint16_t(((a >> 48) & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i) g.Data4[i] = uint8_t(b >> (8 * i));
    // The top two bits become binary 10, the standard variant, so the fourth group starts with 8,
    // 9, A or B.
    g.Data4[0] = uint8_t((g.Data4[0] & 0x3F) | 0x80);
    return g;
}

int StringFromGUID2(REFGUID g, LPOLESTR buf, int cch) {
    // 38 characters and the null need 39 places; a smaller buffer is left untouched and 0
    // returned.
    if (!buf || cch < 39) return 0;
    std::u16string s = guid_to_string16(g);
    for (size_t i = 0; i < s.size(); ++i) buf[i] = s[i];
    buf[s.size()] = 0;
    return int(s.size() + 1);
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID out) {
    if (!text || !out) return E_INVALIDARG;
    if (!guid_from_string16(std::u16string(text), out)) return CO_E_CLASSSTRING;
    return S_OK;
}

HRESULT IIDFromString(LPCOLESTR text, LPIID out) {
    if (!text || !out) return E_INVALIDARG;
    // Malformed text gives E_INVALIDARG here, where CLSIDFromString answers CO_E_CLASSSTRING.
    return guid_from_string16(std::u16string(text), out) ? S_OK : E_INVALIDARG;
}

HRESULT CoCreateGuid(GUID* out) {
    if (!out) return E_INVALIDARG;
    *out = new_guid();
    return S_OK;
}
