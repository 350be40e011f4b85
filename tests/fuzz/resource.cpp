// Resource data files: LoadLibraryExW(..., LOAD_LIBRARY_AS_DATAFILE) over the
// input, then every entry its table names looked up and read through the
// resource calls, and its strings through LoadStringW. The header's size and
// checksum are set to the input, so the fuzzer's changes reach the table.
#include "fuzz_support.h"
#include "resource_format.h"
#include "win/module.h"
#include "win/resource.h"
#include "core/utf.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using tlvd::fuzz::expect;

// Reads four bytes as a little-endian number: 2C 01 00 00 gives 300. An offset without four bytes
// behind it answers 0. The size is tested before the subtraction, which would otherwise wrap.
uint32_t get32(const std::vector<uint8_t>& b, size_t off) {
    if (off > b.size() || b.size() - off < 4) return 0;
    return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 | uint32_t(b[off + 3]) << 24;
}

// Little-endian like get32, but without a bounds check: the caller must know that off + 4 lies
// inside b.
void put32(std::vector<uint8_t>& b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = uint8_t(v >> (8 * i));
}

// The name an entry's offset points at (empty when it cannot be read).
std::u16string key_of(const std::vector<uint8_t>& b, uint32_t off) {
    // Offset 0 marks an entry that is keyed by number, so there is no name to read.
    if (!off || off > b.size() || b.size() - off < 4) return {};
    const uint32_t n = get32(b, off);
    // n counts UTF-16 units. Dividing the bytes left, rather than doubling n, keeps a huge n from
    // overflowing: with 10 bytes from off on, (10 - 4) / 2 allows up to 3 units.
    if ((b.size() - off - 4) / 2 < n || n > 256) return {};
    std::u16string s(n, u'\0');
    for (uint32_t i = 0; i < n; ++i) s[i] = char16_t(b[off + 4 + 2 * i] | b[off + 5 + 2 * i] << 8);
    return s;
}

// A lookup that finds nothing is a valid outcome for fuzzed input; once found, every byte that
// SizeofResource promises must be readable.
void read_all(HMODULE module, LPCWSTR name, LPCWSTR type) {
    HRSRC r = FindResourceW(module, name, type);
    if (!r) return;
    const DWORD size = SizeofResource(module, r);
    // volatile keeps the compiler from dropping reads whose sum nobody uses.
    const auto* p = static_cast<const volatile unsigned char*>(LockResource(LoadResource(module, r)));
    expect(p || size == 0, "a found resource has no data");
    unsigned sum = 0;
    for (DWORD i = 0; i < size; ++i) sum += p[i];
    (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = (tlvd::fuzz::scratch() / "input.res").string();
    std::vector<uint8_t> file(data, data + size);
    if (file.size() >= tlvd_rc::kHeaderSize) {
        put32(file, 16, uint32_t(file.size()));
        // The checksum covers the bytes after the header alone, so writing it into the header does
        // not change it.
        put32(file, 20, tlvd_rc::checksum(file.data() + tlvd_rc::kHeaderSize, file.size() - tlvd_rc::kHeaderSize));
    }
    tlvd::fuzz::write_file(path, file.data(), file.size());
    HMODULE m = LoadLibraryExW(core::to_utf16(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!m) return 0;
    // The count comes from the input, so the cap bounds the work. Entries past the end of the file
    // read as zeros through get32.
    const uint32_t count = std::min<uint32_t>(get32(file, 12), 256);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t e = tlvd_rc::kHeaderSize + size_t(i) * tlvd_rc::kEntrySize;
        const uint32_t type_id = get32(file, e), type_off = get32(file, e + 4);
        const uint32_t name_id = get32(file, e + 8), name_off = get32(file, e + 12);
        const std::u16string type_name = key_of(file, type_off);
        const std::u16string name = key_of(file, name_off);
        // Both keys may point into type_name and name, which therefore have to outlive the calls
        // below.
        LPCWSTR type_key = type_off ? type_name.c_str() : MAKEINTRESOURCEW(type_id);
        LPCWSTR name_key = name_off ? name.c_str() : MAKEINTRESOURCEW(name_id);
        if (type_off && type_name.empty()) continue;
        if (name_off && name.empty()) continue;
        read_all(m, name_key, type_key);
        // A numeric name can also be asked for as decimal text. The mask keeps the 16 bits that
        // MAKEINTRESOURCEW keeps: 65543 becomes "#7".
        const std::u16string numbered = u"#" + core::to_utf16(std::to_string(name_id & 0xFFFF));
        if (!name_off) read_all(m, numbered.c_str(), type_key);
        if (!type_off && type_id == tlvd_rc::kStringType && !name_off) {
            char16_t buf[64];
            const int n = LoadStringW(m, name_id, buf, 64);
            expect(n >= 0 && n < 64 && buf[n] == 0, "LoadStringW wrote past what it answered");
            const char16_t* direct = nullptr;
            // With a buffer size of 0, LoadStringW stores a pointer to the string inside the
            // resource instead of copying it. That text need not end in a zero, so len alone
            // bounds the loop.
            const int len = LoadStringW(m, name_id, reinterpret_cast<LPWSTR>(&direct), 0);
            volatile char16_t last = 0;
            for (int k = 0; k < len; ++k) last = direct[k];
            (void)last;
        }
    }
    expect(FreeLibrary(m), "a data file handle could not be freed");
    return 0;
}
