// The work of the TLVDext functions on Verdane's base services.
#include "tlvdext_core.h"

#include "credutl.h"
#include "fsutl.h"
#include "i18n.h"
#include "strutl.h"
#include "sysutl.h"
#include "tbs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kSeparator = "^^^";
constexpr const char* kEncryptError = "Error encrypting password";
constexpr const char* kDecryptError = "Error decrypting password";
constexpr const char* kDirError = "Error creating directory";
constexpr int kFailure = 1001;
// The tokens this module makes: the prefix, then the sealed bytes (nonce,
// tag, framed text) in URL-safe base64 without padding.
constexpr std::string_view kTokenPrefix = "vd1:";
constexpr size_t kSealedMin = 24 + 16;

void set_error(char* err, const char* text) {
    std::snprintf(err, TLVDEXT_ERR_SIZE, "%s", text);
}

// Heap bytes that may hold a secret: wiped before they are given back.
class SecretBuffer {
public:
    // A size of 0 becomes 1, because calloc may answer null for zero bytes and that would be taken
    // for lack of memory. Decoding an empty input asks for exactly that size.
    explicit SecretBuffer(size_t size) : size_(size ? size : 1) {
        data_ = static_cast<char*>(std::calloc(size_, 1));
        if (!data_) throw std::bad_alloc();
    }
    ~SecretBuffer() {
        if (data_) {
            // Unlike a plain memset just before free, this call is not optimised away.
            explicit_bzero(data_, size_);
            std::free(data_);
        }
    }
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;

    char* data() { return data_; }
    size_t size() const { return size_; }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
};

// A malloc'ed copy for the caller (NUL-terminated), or null.
char* hand_out(const char* text, size_t len) {
    char* copy = static_cast<char*>(std::malloc(len + 1));
    if (!copy) return nullptr;
    // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (len) std::memcpy(copy, text, len);
    copy[len] = '\0';
    return copy;
}

// The login name the password is bound to; null when there is none.
const char* login_name() {
    const char* name = sysutl_myloginname();
    // The environment is asked only when the system gives no name or an empty one.
    if (!name || !*name) name = std::getenv("USERNAME");
    return name && *name ? name : nullptr;
}

// Builds login, separator and password in one buffer and encodes that. For login "ann" and
// password "pw" the frame is "ann^^^pw", 3 + 3 + 2 bytes, plus one for the NUL that the zeroed
// buffer already supplies.
int encrypt(const char* in, size_t len, char** out, size_t* out_len) {
    if (std::memchr(in, '\0', len)) return kFailure;  // would be cut short
    const char* login = login_name();
    // A login holding the separator could never be matched when decoding.
    if (!login || std::string_view(login).find(kSeparator) != std::string_view::npos)
        return kFailure;
    size_t login_len = std::strlen(login);
    SecretBuffer framed(login_len + kSeparator.size() + len + 1);
    std::memcpy(framed.data(), login, login_len);
    std::memcpy(framed.data() + login_len, kSeparator.data(), kSeparator.size());
    std::memcpy(framed.data() + login_len + kSeparator.size(), in, len);

    // Room for ten times the framed text: 10 * (3 + 2 + 8) = 130 bytes in the same example. The 8
    // covers the separator and the NUL with four to spare.
    SecretBuffer token(10 * (login_len + len + 8));
    if (strutl_extract_head(framed.data(), token.data(), token.size()) != TBS_ST_OK)
        return kFailure;
    size_t token_len = strnlen(token.data(), token.size());
    *out = hand_out(token.data(), token_len);
    if (!*out) return kFailure;
    *out_len = token_len;
    return 0;
}

bool own_token_form(std::string_view token) {
    if (token.substr(0, kTokenPrefix.size()) != kTokenPrefix) return false;
    const std::string_view body = token.substr(kTokenPrefix.size());
    // Fewer characters than the nonce and tag need, or a length no unpadded
    // base64 text has.
    if (body.size() < (kSealedMin * 4 + 2) / 3 || body.size() % 4 == 1) return false;
    for (char c : body)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_'))
            return false;
    return true;
}

int decrypt(const char* in, size_t len, char** out, size_t* out_len) {
    if (!own_token_form(std::string_view(in, len))) return kFailure;
    const char* login = login_name();
    if (!login) return kFailure;
    SecretBuffer plain(10 * len);
    if (strutl_extract_tail(in, plain.data(), plain.size()) != TBS_ST_OK) return kFailure;
    std::string_view framed(plain.data(), strnlen(plain.data(), plain.size()));
    std::string_view result;
    size_t sep = framed.find(kSeparator);
    if (sep != std::string_view::npos) {
        if (framed.substr(0, sep) != login) return kFailure;
        result = framed.substr(sep + kSeparator.size());
    }
    *out = hand_out(result.data(), result.size());
    if (!*out) return kFailure;
    *out_len = result.size();
    return 0;
}

// Runs encrypt or decrypt: on any failure nothing is handed out and err
// holds the function's own text.
int password_call(int (*work)(const char*, size_t, char**, size_t*), const char* error_text,
                  const char* in, size_t len, char** out, size_t* out_len, char* err) {
    *out = nullptr;
    *out_len = 0;
    err[0] = '\0';
    int status = kFailure;
    // The buffers throw when memory runs out, and an exception must not escape through the C
    // interface.
    try {
        status = work(in, len, out, out_len);
    } catch (const std::bad_alloc&) {
        status = kFailure;
    }
    if (status) {
        tlvdext_free(*out, *out_len);
        *out = nullptr;
        *out_len = 0;
        set_error(err, error_text);
    }
    return status;
}

int make_dir(const char* dir, size_t len) {
    if (std::memchr(dir, '\0', len)) return kFailure;
    credutl_sid_credentials_t creds;
    if (credutl_get_sid_credentials(&creds) != TBS_ST_OK) return kFailure;
    // Clears the permission bits for others whatever the umask step returns: 0755 would become
    // 0750.
    mode_t mode = tbs_fmode_t_to_mode_t(tbs_umask_fmode(0777)) & ~static_cast<mode_t>(07);
    // An existing path is a failure, not a success with nothing to do.
    if (unix_nt_access(dir, F_OK) == 0) return kFailure;
    creds.set_owner = 0;
    if (int err = server_create_fsobj(dir, &creds, mode, SERVER_FSOBJ_DIR)) {
        tbs_status_t st = tbs_errno2status(err);
        // A status of 0 would read as success, so an error number that maps to 0 is reported as
        // kFailure.
        return st ? st : kFailure;
    }
    return 0;
}

}  // namespace

extern "C" {

// Needs a readable NUL at in[len], because len + 1 bytes are converted. The result is 0 or 1; the
// detailed status appears only in the error text.
int tlvdext_convert(int direction, const char* in, size_t len, char** out, size_t* out_len,
                    char err[TLVDEXT_ERR_SIZE]) {
    *out = nullptr;
    *out_len = 0;
    err[0] = '\0';
    int status = I18N_ICONVEX_ERROR;
    size_t location = 0;
    if (const void* nul = std::memchr(in, '\0', len)) {
        // The text would end there: refuse it as invalid input.
        status = I18N_ICONVEX_INPUT_CONV_ERROR;
        // The offset of the NUL counted from 0: for the bytes a, b, NUL, c it is 2.
        location = static_cast<size_t>(static_cast<const char*>(nul) - in);
    } else {
        const i18n_charset_t* utf8 = i18n_charset_open_special(I18N_CHARSET_UTF8);
        const i18n_charset_t* local = i18n_charset_open_special(I18N_CHARSET_LOCAL);
        if (utf8 && local) {
            const i18n_charset_t* from = direction == TLVDEXT_LOCAL_TO_UTF8 ? local : utf8;
            const i18n_charset_t* to = direction == TLVDEXT_LOCAL_TO_UTF8 ? utf8 : local;
            char* text = nullptr;
            size_t text_len = 0;
            // The terminating NUL is converted too.
            status = i18n_iconv_easy_ex(from, to, in, len + 1, 0, &text, &text_len, &location);
            if (status == I18N_ICONVEX_OK) {
                // Leaves the converted NUL out of the length: "abc" goes in as 4 bytes and comes
                // out with n = 3.
                size_t n = strnlen(text, text_len);
                *out = hand_out(text, n);
                i18n_iconv_free(text);
                if (*out) {
                    *out_len = n;
                    return 0;
                }
                // The conversion itself succeeded but the copy did not, so the status must be
                // changed or the error text would report success.
                status = I18N_ICONVEX_ERROR;
                location = 0;
            }
        }
    }
    std::snprintf(err, TLVDEXT_ERR_SIZE, "Error: %s Location: %ld", i18n_iconv_status_name(status),
                  static_cast<long>(location));
    return 1;
}

int tlvdext_encrypt_password(const char* in, size_t len, char** out, size_t* out_len,
                             char err[TLVDEXT_ERR_SIZE]) {
    return password_call(encrypt, kEncryptError, in, len, out, out_len, err);
}

int tlvdext_decrypt_password(const char* in, size_t len, char** out, size_t* out_len,
                             char err[TLVDEXT_ERR_SIZE]) {
    return password_call(decrypt, kDecryptError, in, len, out, out_len, err);
}

int tlvdext_make_vd_dir(const char* dir, size_t len, char err[TLVDEXT_ERR_SIZE]) {
    err[0] = '\0';
    int status = make_dir(dir, len);
    if (status) set_error(err, kDirError);
    return status;
}

// Expects the length that was handed out with the text, since only that many bytes are wiped. Null
// is accepted, which lets password_call clean up without checking.
void tlvdext_free(char* text, size_t len) {
    if (!text) return;
    explicit_bzero(text, len);
    std::free(text);
}

}  // extern "C"
