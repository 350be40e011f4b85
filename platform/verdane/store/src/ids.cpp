// Object ids, names and the helpers every part of the store shares.
#include "vdstore/store.h"

#include <grp.h>
#include <unistd.h>

#include "internal.h"

#include "sysutl.h"
#include "tbs.h"
#include "win/guid.h"
#include "core/site.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace fs = std::filesystem;

namespace vdstore {

// Turns ids and typed names into the spellings the store compares and prints. Oid::text writes the
// 16 bytes in memory order and Oid::parse reads them back in the same order, so the two
// round-trip. Tags and element paths are reduced to one form or refused with TBS_ST_INVALID, which
// lets callers compare them as plain strings. The user, group and host lookups return a substitute
// where the system gives no name, while verdane_dir throws when its folder cannot be made.
Oid Oid::make() {
    GUID g = new_guid();
    Oid o;
    static_assert(sizeof g == 16);
    std::memcpy(o.bytes.data(), &g, 16);
    return o;
}

std::string Oid::text() const {
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits, the layout parse()
        // expects.
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += hex[bytes[i] >> 4];
        s += hex[bytes[i] & 15];
    }
    return s;
}

std::optional<Oid> Oid::parse(const std::string& text) {
    std::string t = text;
    if (t.size() >= 2 && t.front() == '{' && t.back() == '}') t = t.substr(1, t.size() - 2);
    if (t.size() != 36) return std::nullopt;
    Oid o;
    size_t n = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return std::nullopt;
            continue;
        }
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else return std::nullopt;
        // n counts digits without the dashes. For text starting "a7", n = 0 stores 0xa0 and n = 1
        // adds 7, giving 0xa7; the high half has to come first because it overwrites the byte.
        if (n % 2 == 0) o.bytes[n / 2] = uint8_t(v << 4);
        else o.bytes[n / 2] |= uint8_t(v);
        ++n;
    }
    return o;
}

bool Oid::null() const {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

std::string VersionRec::version_path() const {
    return branch_path + "/" + (checked_out ? std::string("CHECKEDOUT") : std::to_string(number));
}

fs::path verdane_dir() {
    fs::path d = core::site_dir() / "verdane";
    if (!core::make_folder(d, -1)) throw Error(TBS_ST_IO, "The site directory cannot be used: " + d.string());
    return d;
}

std::string normalize_tag(const std::string& tag) {
    std::string t = tag;
    // One leading separator is dropped, so "/proj" and "proj" are the same tag; in "//proj" a
    // slash remains and the tag is refused.
    if (!t.empty() && (t[0] == '/' || t[0] == '\\')) t.erase(0, 1);
    bool ok = !t.empty() && t[0] != '.' && t.size() <= 128;
    for (char c : t)
        ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.');
    if (!ok) throw Error(TBS_ST_INVALID, "Invalid tag \"" + tag + "\"");
    return t;
}

std::string current_user() {
    const char* u = sysutl_myloginname();
    return u ? u : "unknown";
}

std::string current_group() {
    if (const struct group* g = ::getgrgid(::getegid())) return g->gr_name;
    return std::to_string(::getegid());
}

std::string current_host() {
    const char* h = sysutl_myhostname();
    return h ? h : "localhost";
}

std::string norm_path(const std::string& p) {
    std::string out;
    std::stringstream ss(p);
    std::string part;
    while (std::getline(ss, part, '/')) {
        if (part.empty() || part == ".") continue;
        if (part == "..") throw Error(TBS_ST_INVALID, "Invalid element path \"" + p + "\"");
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

}  // namespace vdstore
