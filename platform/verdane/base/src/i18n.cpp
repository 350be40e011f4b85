// Character sets and conversion on the system's converters.
#include "i18n.h"

#include "internal.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct i18n_charset {
    std::string name;
};

namespace {

// The code set of the "C" locale.
constexpr const char* kCCodeset = "ANSI_X3.4-1968";
// Unit of the probe that tells an invalid input character from one the
// target cannot hold: every valid character of every set has a value here.
constexpr const char* kProbeSet = "UTF-32LE";

struct Sets {
    std::mutex mu;
    std::map<std::string, std::unique_ptr<i18n_charset>> by_name;
};

// Never destroyed: handed-out sets stay valid during static destruction.
Sets& sets() {
    static Sets* s = new Sets;
    return *s;
}

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// True when the system converts between the set and UTF-8 both ways.
bool convertible(const std::string& name) {
    Converter a("UTF-8", name.c_str()), b(name.c_str(), "UTF-8");
    return a.ok() && b.ok();
}

const i18n_charset_t* intern_set(const std::string& name) {
    if (name.empty()) return nullptr;
    Sets& s = sets();
    std::lock_guard<std::mutex> lock(s.mu);
    auto it = s.by_name.find(name);
    if (it != s.by_name.end()) return it->second.get();
    if (!convertible(name)) return nullptr;
    auto set = std::make_unique<i18n_charset>();
    set->name = name;
    const i18n_charset_t* p = set.get();
    s.by_name.emplace(name, std::move(set));
    return p;
}

std::string local_codeset() {
    std::string cur = nl_langinfo(CODESET);
    if (cur != kCCodeset) return cur;
    // Still the "C" locale: the process never chose one, so take the one the
    // environment names.
    locale_t env = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (env == static_cast<locale_t>(0)) return cur;
    std::string named = nl_langinfo_l(CODESET, env);
    freelocale(env);
    return named.empty() ? cur : named;
}

// After EILSEQ at `p`: whether the bytes there start a valid character of
// the source set (so the target could not hold it) or not.
int classify_eilseq(const char* from, const char* p, size_t left) {
    Converter probe(kProbeSet, from);
    if (!probe.ok()) return I18N_ICONVEX_INPUT_CONV_ERROR;
    char unit[4];
    char* ip = const_cast<char*>(p);
    char* op = unit;
    size_t ol = sizeof unit;
    size_t r = iconv(probe.get(), &ip, &left, &op, &ol);
    if (r != static_cast<size_t>(-1) || ol < sizeof unit || errno == E2BIG)
        return I18N_ICONVEX_OUTPUT_CONV_ERROR;
    if (errno == EINVAL) return I18N_ICONVEX_INPUT_INCOMPLETE;
    return I18N_ICONVEX_INPUT_CONV_ERROR;
}

struct Result {
    int status = I18N_ICONVEX_ERROR;
    size_t location = 0;
};

// Converts into `buf` (grown as needed, bounded by out_max when non-zero);
// *produced is the number of bytes written.
Result convert(const i18n_charset_t* from, const i18n_charset_t* to, const char* in,
               size_t in_len, size_t out_max, std::string& buf, size_t* produced) {
    Result res;
    *produced = 0;
    Converter cd(to->name.c_str(), from->name.c_str());
    if (!cd.ok()) return res;

    auto grow = [&]() -> bool {
        size_t want = buf.size() < 64 ? 64 : buf.size() * 2;
        if (out_max && want > out_max) want = out_max;
        if (want <= buf.size()) return false;
        buf.resize(want);
        return true;
    };
    size_t initial = in_len + in_len / 2 + 16;
    buf.resize(out_max && initial > out_max ? out_max : initial);

    char* ip = const_cast<char*>(in);
    size_t il = in_len;
    bool flushing = false;
    for (;;) {
        char* op = buf.data() + *produced;
        size_t ol = buf.size() - *produced;
        size_t r = flushing ? iconv(cd.get(), nullptr, nullptr, &op, &ol)
                            : iconv(cd.get(), &ip, &il, &op, &ol);
        int err = errno;
        *produced = static_cast<size_t>(op - buf.data());
        res.location = static_cast<size_t>(ip - in);
        if (r != static_cast<size_t>(-1)) {
            if (flushing) {
                res.status = I18N_ICONVEX_OK;
                return res;
            }
            flushing = true;  // all input taken: write the target's closing shift
            continue;
        }
        switch (err) {
        case E2BIG:
            if (!grow()) {
                res.status = I18N_ICONVEX_OUTPUT_FULL;
                return res;
            }
            continue;
        case EILSEQ:
            res.status = classify_eilseq(from->name.c_str(), ip, il);
            return res;
        case EINVAL:
            res.status = I18N_ICONVEX_INPUT_INCOMPLETE;
            return res;
        default:
            res.status = I18N_ICONVEX_ERROR;
            return res;
        }
    }
}

}  // namespace

extern "C" {

const i18n_charset_t* i18n_charset_open_special(int which) {
    if (vdbase::enter("verdane.i18n.charset_open_special")) return nullptr;
    switch (which) {
    case I18N_CHARSET_UTF8: return intern_set("UTF-8");
    case I18N_CHARSET_LOCAL: return intern_set(local_codeset());
    default: return nullptr;
    }
}

const i18n_charset_t* i18n_charset_open(const char* name) {
    if (vdbase::enter("verdane.i18n.charset_open")) return nullptr;
    if (!name) return nullptr;
    return intern_set(name);
}

// The two naming calls are counted but never fail.
const char* i18n_charset_name(const i18n_charset_t* set) {
    vdbase::enter("verdane.i18n.charset_name");
    return set ? set->name.c_str() : "";
}

int i18n_iconv_easy_ex(const i18n_charset_t* from, const i18n_charset_t* to, const char* in,
                       size_t in_len, size_t out_max, char** out, size_t* out_len,
                       size_t* location) {
    if (out) *out = nullptr;
    if (out_len) *out_len = 0;
    if (location) *location = 0;
    int code = 0;
    if (vdbase::enter("verdane.i18n.iconv_easy_ex", &code)) return code ? code : I18N_ICONVEX_ERROR;
    if (!from || !to || !out || (!in && in_len)) return I18N_ICONVEX_ERROR;

    size_t produced = 0;
    Result res;
    char* text = nullptr;
    try {
        std::string buf;
        res = convert(from, to, in ? in : "", in_len, out_max, buf, &produced);
        if (res.status == I18N_ICONVEX_OK) {
            text = static_cast<char*>(std::malloc(produced + 4));
            if (!text) {
                res.status = I18N_ICONVEX_ERROR;
            } else {
                std::memcpy(text, buf.data(), produced);
                std::memset(text + produced, 0, 4);
            }
        }
    } catch (const std::bad_alloc&) {
        res.status = I18N_ICONVEX_ERROR;
    }
    if (location) *location = res.location;
    if (res.status != I18N_ICONVEX_OK) return res.status;
    *out = text;
    if (out_len) *out_len = produced;
    return I18N_ICONVEX_OK;
}

void i18n_iconv_free(char* text) {
    vdbase::enter("verdane.i18n.iconv_free");
    std::free(text);
}

const char* i18n_iconv_status_name(int status) {
    vdbase::enter("verdane.i18n.iconv_status_name");
    switch (status) {
    case I18N_ICONVEX_OK: return "I18N_ICONVEX_OK";
    case I18N_ICONVEX_INPUT_INCOMPLETE: return "I18N_ICONVEX_INPUT_INCOMPLETE";
    case I18N_ICONVEX_OUTPUT_FULL: return "I18N_ICONVEX_OUTPUT_FULL";
    case I18N_ICONVEX_INPUT_CONV_ERROR: return "I18N_ICONVEX_INPUT_CONV_ERROR";
    case I18N_ICONVEX_OUTPUT_CONV_ERROR: return "I18N_ICONVEX_OUTPUT_CONV_ERROR";
    case I18N_ICONVEX_ERROR: return "I18N_ICONVEX_ERROR";
    default: return "I18N_CONVERT_UNKNOWN_ERROR";
    }
}

}  // extern "C"
