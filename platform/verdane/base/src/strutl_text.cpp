// String utilities: search, comparison, copies, numbers and whole files.
#include "strutl.h"

#include "internal.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The UTF-8 text as code points folded to lower case; a byte that starts no
// valid character stands for itself.
std::wstring folded(const char* s) {
    std::wstring out;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        unsigned char c = *p;
        int n = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xe ? 2 : (c >> 3) == 0x1e ? 3 : -1;
        uint32_t cp = n == 0 ? c : n == 1 ? (c & 0x1f) : n == 2 ? (c & 0x0f) : (c & 0x07);
        bool ok = n >= 0;
        for (int i = 1; ok && i <= n; ++i) {
            if ((p[i] & 0xc0) != 0x80) ok = false;
            else cp = (cp << 6) | (p[i] & 0x3f);
        }
        if (!ok) {
            cp = c;
            n = 0;
        }
        out += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(cp)));
        p += n + 1;
    }
    return out;
}

}  // namespace

extern "C" {

int strutl_find_str(const char* text, size_t start, const char* str, size_t* pos) {
    if (vdbase::enter("verdane.strutl.find_str")) return 0;
    if (!text || !str || !*str) return 0;
    if (start > std::strlen(text)) return 0;
    const char* hit = std::strstr(text + start, str);
    if (!hit) return 0;
    if (pos) *pos = static_cast<size_t>(hit - text);
    return 1;
}

int strutl_stricoll(const char* a, const char* b) {
    vdbase::enter("verdane.strutl.stricoll");
    if (!a || !b) return (a != nullptr) - (b != nullptr);
    int c = std::wcscoll(folded(a).c_str(), folded(b).c_str());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

tbs_status_t strutl_cpy_buf(char* buf, size_t size, const char* text) {
    int code = 0;
    if (vdbase::enter("verdane.strutl.cpy_buf", &code)) return code;
    if (!buf || !text || size == 0) return TBS_ST_INVALID;
    size_t len = std::strlen(text);
    if (len < size) {
        std::memcpy(buf, text, len + 1);
        return TBS_ST_OK;
    }
    size_t cut = size - 1;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
    std::memcpy(buf, text, cut);
    buf[cut] = '\0';
    return TBS_ST_TOO_BIG;
}

tbs_status_t strutl_strtol(const char* text, int base, long* out) {
    int code = 0;
    if (vdbase::enter("verdane.strutl.strtol", &code)) return code;
    if (!text || !out || base < 0 || base == 1 || base > 36) return TBS_ST_INVALID;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    const char* digits = p + (*p == '+' || *p == '-');
    if (!std::isalnum(static_cast<unsigned char>(*digits))) return TBS_ST_INVALID;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(p, &end, base);
    if (end == p || *end != '\0') return TBS_ST_INVALID;
    if (errno == ERANGE) return TBS_ST_TOO_BIG;
    *out = v;
    return TBS_ST_OK;
}

const char* strutl_u32tostr(uint32_t value, int base, int width) {
    if (vdbase::enter("verdane.strutl.u32tostr")) return nullptr;
    if (base < 2 || base > 36) return nullptr;
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    char rev[33];
    int n = 0;
    do {
        rev[n++] = digits[value % static_cast<uint32_t>(base)];
        value /= static_cast<uint32_t>(base);
    } while (value);
    thread_local std::string text;
    text.assign(width > n ? static_cast<size_t>(width - n) : 0, '0');
    while (n) text += rev[--n];
    return text.c_str();
}

char* strutl_read(int mode, const char* path, stg_area_t area, size_t* length, int reserved) {
    int code = 0;
    if (vdbase::enter("verdane.strutl.read", &code)) {
        errno = code;
        return nullptr;
    }
    if (mode != STRUTL_READ_FILE || !path || !*path || reserved != 0) {
        errno = EINVAL;
        return nullptr;
    }
    int fd = ::open(vdbase::native_path(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = err;
        return nullptr;
    }
    std::string data;
    char chunk[8192];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            errno = err;
            return nullptr;
        }
        if (n == 0) break;
        data.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    char* text = static_cast<char*>(area ? vdbase::area_alloc(area, data.size() + 1) : std::malloc(data.size() + 1));
    if (!text) {
        errno = ENOMEM;
        return nullptr;
    }
    std::memcpy(text, data.data(), data.size());
    text[data.size()] = '\0';
    if (length) *length = data.size();
    return text;
}

}  // extern "C"
