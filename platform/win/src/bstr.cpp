// BSTR: a 4-byte byte-length prefix, the characters, then a 2-byte NUL.
// The pointer handed out points at the characters. All strings come from
// this one allocator, which lives once per process in the shared library.
#include "win/oleauto.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);
constexpr size_t kMaxBytes = 0x7FFFFFF0u;  // keeps the byte length in a signed 32-bit range

uint32_t* header_of(BSTR s) { return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(s) - kPrefix); }

// A string of cb bytes, copied from src when given, else zero-filled.
BSTR alloc_bytes(const void* src, size_t cb) {
    if (cb > kMaxBytes) return nullptr;
    // Prefix, payload and a 2-byte terminator; odd lengths get one padding byte.
    const size_t total = kPrefix + cb + 2 + (cb & 1);
    char* block = static_cast<char*>(std::malloc(total));
    if (!block) return nullptr;
    *reinterpret_cast<uint32_t*>(block) = static_cast<uint32_t>(cb);
    char* chars = block + kPrefix;
    if (src && cb) {
        std::memcpy(chars, src, cb);
    } else {
        std::memset(chars, 0, cb);
    }
    std::memset(chars + cb, 0, 2 + (cb & 1));
    return reinterpret_cast<BSTR>(chars);
}

size_t olestr_len(const OLECHAR* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    return alloc_bytes(psz, olestr_len(psz) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch) {
    if (cch > kMaxBytes / sizeof(OLECHAR)) return nullptr;
    return alloc_bytes(pch, size_t(cch) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* psz, UINT cb) { return alloc_bytes(psz, cb); }

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
    if (!pbstr) return FALSE;
    // The new string is built before the old one is freed: psz may point into it.
    BSTR fresh = psz ? SysAllocString(psz) : nullptr;
    if (psz && !fresh) return FALSE;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* pch, UINT cch) {
    if (!pbstr) return FALSE;
    BSTR fresh = SysAllocStringLen(pch, cch);
    if (!fresh) return FALSE;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

void SysFreeString(BSTR bstr) {
    if (bstr) std::free(header_of(bstr));
}

UINT SysStringLen(BSTR bstr) { return bstr ? *header_of(bstr) / sizeof(OLECHAR) : 0; }

UINT SysStringByteLen(BSTR bstr) { return bstr ? *header_of(bstr) : 0; }
