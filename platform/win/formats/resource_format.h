// The compiled resource image, shared by tlvdrc (writer) and the platform
// (reader). Little-endian, all offsets from the start of the image:
//   0   magic "TLVDRES1"
//   8   u32 format version (1)
//   12  u32 entry count
//   16  u32 image size in bytes
//   20  u32 checksum: FNV-1a of bytes [24, size)
//   24  entries, 24 bytes each:
//         u32 type id, u32 type name offset (0: the type is the id),
//         u32 name id, u32 name offset (0: the name is the id),
//         u32 data offset, u32 data size
//   then names (u32 character count, UTF-16 characters; 4-aligned) and data
//   (8-aligned), both after the entry table and inside the image. String-table texts are entries of type 6 named by their id,
//   UTF-16 without terminator, followed by two zero bytes outside the size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tlvd_rc {

constexpr char kMagic[8] = {'T', 'L', 'V', 'D', 'R', 'E', 'S', '1'};
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderSize = 24;
constexpr size_t kEntrySize = 24;
constexpr uint32_t kStringType = 6;

// Whether [off, off + len) lies inside an image of size bytes; no sum wraps.
constexpr bool fits(size_t size, size_t off, size_t len) { return off <= size && len <= size - off; }

inline uint32_t checksum(const unsigned char* p, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

}  // namespace tlvd_rc
