// Path names by their text, and the file calls over them.
#include "fileutl.h"

#include "internal.h"

#include "core/tempdir.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include <sodium.h>
#include <unistd.h>

namespace {

// A path text with its form: where its root ends and what separates.
struct PathText {
    std::string text;
    bool windows = false;
    size_t root = 0;  // length of the root ("/", "C:\", "C:", "\\srv\share", "\")

    bool sep(char c) const { return c == '/' || (windows && c == '\\'); }
};

bool has_drive(const std::string& t) {
    return t.size() >= 2 && std::isalpha(static_cast<unsigned char>(t[0])) && t[1] == ':';
}

PathText read_path(const char* path) {
    PathText p;
    p.text = path;
    const std::string& t = p.text;
    p.windows = t.find('\\') != std::string::npos || has_drive(t);
    if (p.windows && t.size() >= 2 && t[0] == '\\' && t[1] == '\\') {
        size_t i = 2;
        while (i < t.size() && !p.sep(t[i])) ++i;  // server
        if (i < t.size()) ++i;
        while (i < t.size() && !p.sep(t[i])) ++i;  // share
        p.root = i;
    } else if (p.windows && has_drive(t)) {
        p.root = t.size() > 2 && p.sep(t[2]) ? 3 : 2;
    } else {
        while (p.root < t.size() && p.sep(t[p.root])) ++p.root;
    }
    return p;
}

bool unc(const PathText& p) {
    const std::string& t = p.text;
    if (!p.windows || t.size() < 5 || t[0] != '\\' || t[1] != '\\') return false;
    size_t server_end = 2;
    while (server_end < t.size() && !p.sep(t[server_end])) ++server_end;
    return server_end > 2 && server_end + 1 < p.root;  // a server and a share
}

bool absolute(const PathText& p) {
    const std::string& t = p.text;
    if (!p.windows) return !t.empty() && t[0] == '/';
    return unc(p) || (has_drive(t) && p.root == 3);
}

// The root, then the components with "." and ".." folded, joined by sep.
std::string fold(const PathText& p, char sep) {
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&] {
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (size_t i = p.root; i < p.text.size(); ++i) {
        if (p.sep(p.text[i])) flush();
        else part += p.text[i];
    }
    flush();
    std::string out = p.text.substr(0, p.root);
    if (!p.windows) out = "/";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0 || (!out.empty() && out.back() != sep)) out += sep;
        out += parts[i];
    }
    return out;
}

std::string trimmed_scope(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

FILE* make_tmpfile(const char* call, const char* dir, const char* prefix, const char* ext, char* path,
                   size_t size, const char* mode) {
    int code = 0;
    if (vdbase::enter(call, &code)) {
        errno = code;
        return nullptr;
    }
    if (!path) {
        errno = EINVAL;
        return nullptr;
    }
    if (size) path[0] = '\0';
    std::string folder;
    if (dir) {
        folder = vdbase::native_path(dir);
    } else {
        try {
            folder = core::temp_dir().string();
        } catch (const std::system_error& e) {
            errno = e.code().value() ? e.code().value() : EACCES;
            return nullptr;
        }
    }
    if (sodium_init() < 0) {
        errno = EIO;
        return nullptr;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char rnd[6];
        randombytes_buf(rnd, sizeof rnd);
        char hex[sizeof rnd * 2 + 1];
        sodium_bin2hex(hex, sizeof hex, rnd, sizeof rnd);
        std::string name = folder + "/" + (prefix ? prefix : "vd") + hex + (ext ? ext : ".tmp");
        if (name.size() + 1 > size) {
            errno = ERANGE;
            return nullptr;
        }
        int fd = core::create_exclusive(name, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        FILE* f = ::fdopen(fd, mode);
        if (!f) {
            int err = errno;
            ::close(fd);
            ::unlink(name.c_str());
            errno = err;
            return nullptr;
        }
        std::memcpy(path, name.c_str(), name.size() + 1);
        return f;
    }
    errno = EEXIST;
    return nullptr;
}

}  // namespace

extern "C" {

int fileutl_is_unc_pn(const char* path) {
    if (vdbase::enter("verdane.fileutl.is_unc_pn")) return 0;
    return path && unc(read_path(path));
}

int fileutl_is_abspn(const char* path) {
    if (vdbase::enter("verdane.fileutl.is_abspn")) return 0;
    return path && absolute(read_path(path));
}

tbs_status_t fileutl_strip_leaf(const char* path, size_t dir_size, char* dir, size_t leaf_size,
                                char* leaf) {
    int code = 0;
    if (vdbase::enter("verdane.fileutl.strip_leaf", &code)) return code;
    if (!path || !*path || !dir || !leaf) return TBS_ST_INVALID;
    PathText p = read_path(path);
    std::string t = p.text;
    while (t.size() > p.root && p.sep(t.back())) t.pop_back();
    if (t.size() <= p.root) return TBS_ST_INVALID;
    size_t last = std::string::npos;
    for (size_t i = p.root; i < t.size(); ++i)
        if (p.sep(t[i])) last = i;
    std::string d, l;
    if (last == std::string::npos) {
        d = t.substr(0, p.root);
        l = t.substr(p.root);
    } else {
        size_t end = last;
        while (end > p.root && p.sep(t[end - 1])) --end;
        d = t.substr(0, end);
        l = t.substr(last + 1);
    }
    if (d.size() + 1 > dir_size || l.size() + 1 > leaf_size) {
        if (dir_size) dir[0] = '\0';
        if (leaf_size) leaf[0] = '\0';
        return TBS_ST_TOO_BIG;
    }
    vdbase::copy_out(d, dir, dir_size);
    vdbase::copy_out(l, leaf, leaf_size);
    return TBS_ST_OK;
}

int fileutl_pname_scoped_by_list(const char* const* scopes, int count, const char* path) {
    if (vdbase::enter("verdane.fileutl.pname_scoped_by_list")) return -1;
    if (!scopes || !path) return -1;
    const std::string p = trimmed_scope(path);
    for (int i = 0; i < count; ++i) {
        if (!scopes[i] || !*scopes[i]) continue;
        const std::string s = trimmed_scope(scopes[i]);
        if (p == s) return i;
        if (p.size() > s.size() && p.compare(0, s.size(), s) == 0 && (s.back() == '/' || p[s.size()] == '/'))
            return i;
    }
    return -1;
}

tbs_status_t fileutl_abspn(const char* path, size_t size, char* buf) {
    int code = 0;
    if (vdbase::enter("verdane.fileutl.abspn", &code)) return code;
    if (!path || !*path || !buf) return TBS_ST_INVALID;
    PathText p = read_path(path);
    if (p.windows && absolute(p)) return vdbase::copy_out(fold(p, '\\'), buf, size);
    std::string native = vdbase::native_path(path);
    if (native[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) return vdbase::errno_status(errno);
        native = std::string(cwd) + "/" + native;
    }
    return vdbase::copy_out(fold(read_path(native.c_str()), '/'), buf, size);
}

tbs_status_t fileutl_absobjpn(const char* path, size_t size, char* buf) {
    int code = 0;
    if (vdbase::enter("verdane.fileutl.absobjpn", &code)) return code;
    if (!path || !*path || !buf) return TBS_ST_INVALID;
    char* real = ::realpath(vdbase::native_path(path).c_str(), nullptr);
    if (!real) return vdbase::errno_status(errno);
    std::string out = real;
    std::free(real);
    return vdbase::copy_out(out, buf, size);
}

tbs_status_t fileutl_stat(const char* path, struct stat* st) {
    int code = 0;
    if (vdbase::enter("verdane.fileutl.stat", &code)) return code;
    if (!path || !*path || !st) return TBS_ST_INVALID;
    return ::stat(vdbase::native_path(path).c_str(), st) == 0 ? TBS_ST_OK : vdbase::errno_status(errno);
}

int fileutl_exists(const char* path, int flags) {
    if (vdbase::enter("verdane.fileutl.exists")) return 0;
    struct stat st;
    return path && *path && ::lstat(vdbase::native_path(path).c_str(), &st) == 0;
}

tbs_status_t fileutl_rm(const char* path, int flags) {
    int code = 0;
    if (vdbase::enter("verdane.fileutl.rm", &code)) return code;
    if (!path || !*path) return TBS_ST_INVALID;
    return ::unlink(vdbase::native_path(path).c_str()) == 0 ? TBS_ST_OK : vdbase::errno_status(errno);
}

FILE* fileutl_tmpfile_ext(const char* dir, const char* prefix, const char* ext, char* path, size_t size) {
    return make_tmpfile("verdane.fileutl.tmpfile_ext", dir, prefix, ext, path, size, "w+");
}

FILE* fileutl_tmpfile_ext_binary(const char* dir, const char* prefix, const char* ext, char* path,
                                 size_t size) {
    return make_tmpfile("verdane.fileutl.tmpfile_ext_binary", dir, prefix, ext, path, size, "wb+");
}

}  // extern "C"
