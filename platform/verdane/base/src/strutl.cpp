// String utilities: character search and the user-bound text tokens.
#include "strutl.h"

#include "internal.h"

#include "core/tempdir.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Length of the UTF-8 character at s (1 for a stray or truncated byte).
size_t char_len(const unsigned char* s, size_t avail) {
    unsigned char c = s[0];
    // The top bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is
    // 0xe, so three; 0xF0 >> 3 is 0x1e, so four. A continuation byte such as 0x80 matches none of
    // these and counts as one.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 1;
    // Tested before the loop looks at s[i], so no byte past avail is read. The caller must pass
    // avail of at least 1, because s[0] is read without a test.
    if (n > avail) return 1;
    for (size_t i = 1; i < n; ++i)
        if ((s[i] & 0xc0) != 0x80) return 1;
    return n;
}

constexpr char kTokenPrefix[] = "vd1:";
constexpr size_t kPrefixLen = sizeof kTokenPrefix - 1;
constexpr int kB64 = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

// The user's sealing key: <site>/vdbase/<uid>/keys/<uid>.key, made on first
// use when `make` is set; TBS_ST_NOT_FOUND when it is missing and not to be made.
tbs_status_t user_key(unsigned char key[crypto_secretbox_KEYBYTES], bool make) {
    if (sodium_init() < 0) return TBS_ST_ERR;
    std::string dir = vdbase::private_dir();
    if (dir.empty()) return TBS_ST_ACCESS;
    dir += "/keys";
    if (make && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return vdbase::errno_status(errno);
    struct stat st{};
    if (::lstat(dir.c_str(), &st) != 0) return !make && errno == ENOENT ? TBS_ST_NOT_FOUND : TBS_ST_ACCESS;
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077)) return TBS_ST_ACCESS;
    std::string path = dir + "/" + std::to_string(geteuid()) + ".key";

    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = core::open_owned_nofollow(path, O_RDONLY);
        if (fd >= 0) {
            struct stat fs{};
            ssize_t got = -1;
            if (::fstat(fd, &fs) == 0 && S_ISREG(fs.st_mode) && fs.st_uid == geteuid() &&
                !(fs.st_mode & 077) && fs.st_size == crypto_secretbox_KEYBYTES)
                got = ::read(fd, key, crypto_secretbox_KEYBYTES);
            ::close(fd);
            return got == crypto_secretbox_KEYBYTES ? TBS_ST_OK : TBS_ST_ACCESS;
        }
        if (errno != ENOENT) return vdbase::errno_status(errno);
        if (!make) return TBS_ST_NOT_FOUND;
        // Write a new key beside, then link it into place: a reader never sees
        // a partial key, and of two racing writers one key wins.
        std::string tmp = path + ".XXXXXX";
        int tfd = ::mkostemp(tmp.data(), O_CLOEXEC);
        if (tfd < 0) return vdbase::errno_status(errno);
        unsigned char fresh[crypto_secretbox_KEYBYTES];
        crypto_secretbox_keygen(fresh);
        bool ok = ::fchmod(tfd, 0600) == 0 &&
                  ::write(tfd, fresh, sizeof fresh) == static_cast<ssize_t>(sizeof fresh) &&
                  ::fsync(tfd) == 0;
        sodium_memzero(fresh, sizeof fresh);
        ::close(tfd);
        int linked = ok ? ::link(tmp.c_str(), path.c_str()) : -1;
        int link_err = errno;
        ::unlink(tmp.c_str());
        if (!ok) return TBS_ST_IO;
        if (linked != 0 && link_err != EEXIST) return vdbase::errno_status(link_err);
    }
    return TBS_ST_ERR;
}

}  // namespace

// Only the first character of ch is sought. The walk goes by whole characters, so a match cannot
// begin inside one, and *pos is a byte offset: "b" in "aéb" is found at 3. When nothing is found
// *pos stays as it was.
static int find_char(const char* text, size_t start, const char* ch, size_t* pos) {
    if (!text || !ch || !*ch) return 0;
    size_t len = std::strlen(text);
    if (start >= len) return 0;
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    const auto* c = reinterpret_cast<const unsigned char*>(ch);
    size_t clen = char_len(c, std::strlen(ch));
    for (size_t i = start; i < len;) {
        size_t n = char_len(t + i, len - i);
        if (n == clen && std::memcmp(t + i, c, n) == 0) {
            if (pos) *pos = i;
            return 1;
        }
        i += n;
    }
    return 0;
}

extern "C" {

int strutl_find_char_from(const char* text, size_t start, const char* ch, size_t* pos) {
    if (vdbase::enter("verdane.strutl.find_char_from")) return 0;
    return find_char(text, start, ch, pos);
}

int strutl_find_char(const char* text, int flags, const char* ch, size_t* pos) {
    if (vdbase::enter("verdane.strutl.find_char")) return 0;
    return find_char(text, 0, ch, pos);
}

tbs_status_t strutl_extract_head(const char* text, char* out, size_t out_size) {
    int code = 0;
    if (vdbase::enter("verdane.strutl.extract_head", &code)) return code;
    if (!text || !out) return TBS_ST_INVALID;
    if (out_size) out[0] = '\0';
    size_t len = std::strlen(text);
    size_t sealed_len = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + len;
    size_t need = kPrefixLen + sodium_base64_ENCODED_LEN(sealed_len, kB64);
    if (out_size < need) return TBS_ST_TOO_BIG;
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (tbs_status_t st = user_key(key, true)) return st;
    std::string sealed(sealed_len, '\0');
    auto* s = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(s, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(s + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(text), len, s, key);
    sodium_memzero(key, sizeof key);
    std::memcpy(out, kTokenPrefix, kPrefixLen);
    sodium_bin2base64(out + kPrefixLen, out_size - kPrefixLen, s, sealed_len, kB64);
    return TBS_ST_OK;
}

tbs_status_t strutl_extract_tail(const char* token, char* out, size_t out_size) {
    int code = 0;
    if (vdbase::enter("verdane.strutl.extract_tail", &code)) return code;
    if (!token || !out) return TBS_ST_INVALID;
    if (out_size) out[0] = '\0';
    size_t len = std::strlen(token);
    if (len < kPrefixLen || std::memcmp(token, kTokenPrefix, kPrefixLen) != 0)
        return TBS_ST_BAD_DATA;
    if (sodium_init() < 0) return TBS_ST_ERR;
    std::string sealed(len, '\0');
    size_t sealed_len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(sealed.data()), sealed.size(),
                          token + kPrefixLen, len - kPrefixLen, nullptr, &sealed_len, &end, kB64) != 0 ||
        end != token + len ||
        sealed_len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return TBS_ST_BAD_DATA;
    size_t plain_len = sealed_len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES;
    if (out_size < plain_len + 1) return TBS_ST_TOO_BIG;
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (tbs_status_t st = user_key(key, false)) return st;
    auto* s = reinterpret_cast<const unsigned char*>(sealed.data());
    int bad = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out),
                                         s + crypto_secretbox_NONCEBYTES,
                                         sealed_len - crypto_secretbox_NONCEBYTES, s, key);
    sodium_memzero(key, sizeof key);
    if (bad) {
        out[0] = '\0';
        return TBS_ST_BAD_DATA;
    }
    out[plain_len] = '\0';
    if (std::memchr(out, '\0', plain_len)) {  // cannot come from a sealed C text
        sodium_memzero(out, plain_len);
        out[0] = '\0';
        return TBS_ST_BAD_DATA;
    }
    return TBS_ST_OK;
}

}  // extern "C"
