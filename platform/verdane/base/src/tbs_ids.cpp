// Basic types: object ids and UUIDs, view roots, version extensions.
#include "tbs.h"

#include "internal.h"

#include "core/site.h"

#include <cstring>
#include <string>

#include <sodium.h>

extern "C" {
const tbs_oid_t TBS_OID_NULL = {};
const tbs_uuid_t TBS_UUID_NULL = {};
}

namespace {

const unsigned char kZero[16] = {};

const unsigned char* bytes_of(const unsigned char* p) { return p ? p : kZero; }

int cmp16(const unsigned char* a, const unsigned char* b) {
    int c = std::memcmp(bytes_of(a), bytes_of(b), 16);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// FNV-1a over the bytes.
uint32_t hash16(const unsigned char* p) {
    uint32_t h = 2166136261u;
    for (int i = 0; i < 16; ++i) h = (h ^ bytes_of(p)[i]) * 16777619u;
    return h;
}

std::string plain_text(const unsigned char* b) {
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += hex[b[i] >> 4];
        s += hex[b[i] & 15];
    }
    return s;
}

tbs_status_t to_text(const char* call, const unsigned char* b, bool display, char* buf, size_t size) {
    int code = 0;
    if (vdbase::enter(call, &code)) return code;
    if (!b || !buf) return TBS_ST_INVALID;
    std::string text = plain_text(b);
    if (display) text = "{" + text + "}";
    return vdbase::copy_out(text, buf, size);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The plain form of exactly n characters at t into out.
bool parse_plain(const char* t, size_t n, unsigned char out[16]) {
    if (n != 36) return false;
    unsigned char b[16];
    size_t digits = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (t[i] != '-') return false;
            continue;
        }
        int v = hex_value(t[i]);
        if (v < 0) return false;
        if (digits % 2 == 0) b[digits / 2] = static_cast<unsigned char>(v << 4);
        else b[digits / 2] |= static_cast<unsigned char>(v);
        ++digits;
    }
    std::memcpy(out, b, 16);
    return true;
}

tbs_status_t from_text(const char* call, const char* text, bool display_too, unsigned char* out) {
    int code = 0;
    if (vdbase::enter(call, &code)) return code;
    if (!text || !out) return TBS_ST_INVALID;
    size_t n = std::strlen(text);
    if (parse_plain(text, n, out)) return TBS_ST_OK;
    if (display_too && n == 38 && text[0] == '{' && text[37] == '}' && parse_plain(text + 1, 36, out))
        return TBS_ST_OK;
    return TBS_ST_BAD_DATA;
}

// A version of an extended name: digits only, or CHECKEDOUT.
bool is_version(const std::string& part) {
    if (part == "CHECKEDOUT") return true;
    if (part.empty()) return false;
    for (char c : part)
        if (c < '0' || c > '9') return false;
    return true;
}

bool is_sep(char c) { return c == '/' || c == '\\'; }

}  // namespace

extern "C" {

int tbs_oid_eq(const tbs_oid_t* a, const tbs_oid_t* b) {
    vdbase::enter("verdane.tbs.oid_eq");
    return cmp16(a ? a->bytes : nullptr, b ? b->bytes : nullptr) == 0;
}

int tbs_oid_cmp(const tbs_oid_t* a, const tbs_oid_t* b) {
    vdbase::enter("verdane.tbs.oid_cmp");
    return cmp16(a ? a->bytes : nullptr, b ? b->bytes : nullptr);
}

int tbs_uuid_eq(const tbs_uuid_t* a, const tbs_uuid_t* b) {
    vdbase::enter("verdane.tbs.uuid_eq");
    return cmp16(a ? a->bytes : nullptr, b ? b->bytes : nullptr) == 0;
}

int tbs_uuid_cmp(const tbs_uuid_t* a, const tbs_uuid_t* b) {
    vdbase::enter("verdane.tbs.uuid_cmp");
    return cmp16(a ? a->bytes : nullptr, b ? b->bytes : nullptr);
}

uint32_t tbs_oid_to_hash32(const tbs_oid_t* oid) {
    vdbase::enter("verdane.tbs.oid_to_hash32");
    return hash16(oid ? oid->bytes : nullptr);
}

uint32_t tbs_uuid_to_hash32(const tbs_uuid_t* uuid) {
    vdbase::enter("verdane.tbs.uuid_to_hash32");
    return hash16(uuid ? uuid->bytes : nullptr);
}

tbs_status_t tbs_uuid_gen(tbs_uuid_t* uuid) {
    int code = 0;
    if (vdbase::enter("verdane.tbs.uuid_gen", &code)) return code;
    if (!uuid) return TBS_ST_INVALID;
    if (sodium_init() < 0) return TBS_ST_ERR;
    randombytes_buf(uuid->bytes, 16);
    uuid->bytes[6] = static_cast<unsigned char>((uuid->bytes[6] & 0x0f) | 0x40);
    uuid->bytes[8] = static_cast<unsigned char>((uuid->bytes[8] & 0x3f) | 0x80);
    return TBS_ST_OK;
}

tbs_status_t tbs_oid_to_str(const tbs_oid_t* oid, char* buf, size_t size) {
    return to_text("verdane.tbs.oid_to_str", oid ? oid->bytes : nullptr, false, buf, size);
}

tbs_status_t tbs_oid_to_dstr(const tbs_oid_t* oid, char* buf, size_t size) {
    return to_text("verdane.tbs.oid_to_dstr", oid ? oid->bytes : nullptr, true, buf, size);
}

tbs_status_t tbs_uuid_to_str(const tbs_uuid_t* uuid, char* buf, size_t size) {
    return to_text("verdane.tbs.uuid_to_str", uuid ? uuid->bytes : nullptr, false, buf, size);
}

tbs_status_t tbs_uuid_to_dstr(const tbs_uuid_t* uuid, char* buf, size_t size) {
    return to_text("verdane.tbs.uuid_to_dstr", uuid ? uuid->bytes : nullptr, true, buf, size);
}

tbs_status_t tbs_str_to_oid(const char* text, tbs_oid_t* out) {
    return from_text("verdane.tbs.str_to_oid", text, false, out ? out->bytes : nullptr);
}

tbs_status_t tbs_dstr_to_oid(const char* text, tbs_oid_t* out) {
    return from_text("verdane.tbs.dstr_to_oid", text, true, out ? out->bytes : nullptr);
}

tbs_status_t tbs_str_to_uuid(const char* text, tbs_uuid_t* out) {
    return from_text("verdane.tbs.str_to_uuid", text, false, out ? out->bytes : nullptr);
}

tbs_status_t tbs_dstr_to_uuid(const char* text, tbs_uuid_t* out) {
    return from_text("verdane.tbs.dstr_to_uuid", text, true, out ? out->bytes : nullptr);
}

tbs_status_t tbs_strip_ver_ext_chars(char* path) {
    int code = 0;
    if (vdbase::enter("verdane.tbs.strip_ver_ext_chars", &code)) return code;
    if (!path) return TBS_ST_INVALID;
    std::string in = path, out;
    size_t i = 0;
    while (i < in.size()) {
        size_t at = in.find("@@", i);
        if (at == std::string::npos) {
            out += in.substr(i);
            break;
        }
        out += in.substr(i, at - i);
        // Skip the branch path up to and including the version.
        size_t j = at + 2;
        while (j < in.size() && is_sep(in[j])) {
            size_t end = j + 1;
            while (end < in.size() && !is_sep(in[end])) ++end;
            std::string part = in.substr(j + 1, end - j - 1);
            j = end;
            if (is_version(part)) break;
        }
        i = j;
    }
    std::memcpy(path, out.c_str(), out.size() + 1);
    return TBS_ST_OK;
}

}  // extern "C"
