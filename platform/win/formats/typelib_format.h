// The type-library file, shared by the generator (writer) and the loader.
//
//   header:  8 bytes magic "TLVDTLB\x1A", u16 format version, u16 reserved,
//            u32 payload size, u32 FNV-1a checksum of the payload
//   payload: library: str name, str doc, guid libid, u16 major, u16 minor,
//                     u32 lcid, u16 flags
//            u32 type count, then per type u8 kind and
//              interface: str name, str doc, guid iid, u16 type flags,
//                         str base name, guid base iid, u8 base kind,
//                         u64 layout fingerprint, u32 member count, members in
//                         slot order (inherited described members first):
//                           str name, str doc, i32 dispid, u8 invoke kind,
//                           u16 slot, u16 param count, params:
//                             str name, u16 vartype, u16 param flags, guid iid
//              coclass:   str name, str doc, guid clsid, u16 type flags,
//                         u32 count, per interface: str name, guid iid, u16 flags
// Integers are little-endian; str is u32 byte length and UTF-8 bytes; guid
// is Data1 (u32), Data2, Data3 (u16) and the 8 bytes of Data4.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "win/guid.h"

namespace tlvd_tlb {

inline constexpr char kMagic[8] = {'T', 'L', 'V', 'D', 'T', 'L', 'B', '\x1A'};
inline constexpr uint16_t kFormatVersion = 1;
inline constexpr size_t kHeaderSize = 20;

inline constexpr uint8_t kTypeInterface = 3;  // TKIND_INTERFACE
inline constexpr uint8_t kTypeCoclass = 5;    // TKIND_COCLASS

inline constexpr uint8_t kBaseUnknown = 0;
inline constexpr uint8_t kBaseDispatch = 1;
inline constexpr uint8_t kBaseDescribed = 2;

inline uint64_t fnv1a64(const void* data, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

inline uint32_t fnv1a32(const void* data, size_t n) {
    uint32_t h = 0x811c9dc5u;
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x01000193u;
    }
    return h;
}

struct Writer {
    std::vector<uint8_t> bytes;
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void u64(uint64_t v) {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    }
    void str(const std::string& s) {
        u32(static_cast<uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    void guid(const GUID& g) {
        u32(g.Data1);
        u16(g.Data2);
        u16(g.Data3);
        for (uint8_t b : g.Data4) u8(b);
    }
};

// The layout fingerprint of an interface, over what the file says of it:
// whether it derives from IDispatch, then for every slot the invoke kind,
// the member name and, per parameter, its vartype, flags and interface id.
// The generator puts the same value into the glue, and the loader refuses a
// file whose members do not give the value it records.
struct LayoutHash {
    Writer w;
    explicit LayoutHash(bool dispatchable) { w.u8(dispatchable ? 1 : 0); }
    void member(uint8_t invkind, const std::string& name, uint16_t nparams) {
        w.u8(invkind);
        w.str(name);
        w.u16(nparams);
    }
    void param(uint16_t vt, uint16_t flags, const GUID& iid) {
        w.u16(vt);
        w.u16(flags);
        w.guid(iid);
    }
    uint64_t value() const { return fnv1a64(w.bytes.data(), w.bytes.size()); }
};

// Header and payload of a whole file.
inline std::vector<uint8_t> seal(const std::vector<uint8_t>& payload) {
    Writer w;
    for (char c : kMagic) w.u8(static_cast<uint8_t>(c));
    w.u16(kFormatVersion);
    w.u16(0);
    w.u32(static_cast<uint32_t>(payload.size()));
    w.u32(fnv1a32(payload.data(), payload.size()));
    w.bytes.insert(w.bytes.end(), payload.begin(), payload.end());
    return w.bytes;
}

// Bounds-checked reading: every read past the end sets ok to false and
// answers zero values.
struct Reader {
    const uint8_t* p;
    size_t n;
    size_t pos = 0;
    bool ok = true;

    Reader(const uint8_t* data, size_t size) : p(data), n(size) {}

    bool need(size_t k) {
        if (!ok || n - pos < k) {
            ok = false;
            return false;
        }
        return true;
    }
    uint8_t u8() { return need(1) ? p[pos++] : 0; }
    uint16_t u16() {
        if (!need(2)) return 0;
        uint16_t v = static_cast<uint16_t>(p[pos] | (p[pos + 1] << 8));
        pos += 2;
        return v;
    }
    uint32_t u32() {
        uint32_t lo = u16();
        uint32_t hi = u16();
        return lo | (hi << 16);
    }
    uint64_t u64() {
        uint64_t lo = u32();
        uint64_t hi = u32();
        return lo | (hi << 32);
    }
    std::string str() {
        uint32_t len = u32();
        if (!need(len)) return {};
        std::string s(reinterpret_cast<const char*>(p + pos), len);
        pos += len;
        return s;
    }
    GUID guid() {
        GUID g{};
        g.Data1 = u32();
        g.Data2 = u16();
        g.Data3 = u16();
        for (auto& b : g.Data4) b = u8();
        return g;
    }
    // A count of items each at least min_size bytes long, refused when the
    // rest of the data cannot hold them.
    uint32_t count(size_t min_size) {
        uint32_t c = u32();
        if (ok && min_size && c > (n - pos) / min_size) ok = false;
        return ok ? c : 0;
    }
};

}  // namespace tlvd_tlb
