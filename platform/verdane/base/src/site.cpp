// Site lookup and interned texts.
#include "internal.h"

#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vdbase {
namespace {

// Locates the site directory from the environment, creates it and its private subdirectory on
// demand, and keeps interned texts. site_path only computes the path, site_dir creates what is
// missing of it, and private_dir builds on site_dir; the latter two answer an empty string on
// failure.
std::string home_dir() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    std::vector<char> buf(16384);
    passwd pw{}, *res = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_dir)
        return res->pw_dir;
    return "/tmp";
}

// mkdir -p; answers false when the path is not a directory in the end.
bool make_dirs(const std::string& path, mode_t mode) {
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // Parents come first: for "/a/b/c" with only "/a" present, the recursion makes "/a/b" before
    // "/a/b/c".
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !make_dirs(path.substr(0, slash), mode))
        return false;
    // EEXIST is accepted because another process may have made the path meanwhile; the stat below
    // settles whether it is a directory.
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return false;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string site_path() {
    std::string dir;
    if (const char* s = std::getenv("TLVD_SITE"); s && *s) dir = s;
    else dir = home_dir() + "/.tlvd/site";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string site_dir() {
    std::string dir = site_path();
    return make_dirs(dir, 0700) ? dir : std::string();
}

std::string private_dir() {
    std::string site = site_dir();
    if (site.empty()) return {};
    std::string dir = site + "/vdbase";
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st{};
    // lstat refuses a symbolic link here. A directory with any group or other permission, such as
    // 0750, is refused, not repaired.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0)
        return {};
    return dir;
}

const char* intern(const std::string& text) {
    static std::mutex* mu = new std::mutex;
    static std::set<std::string>* texts = new std::set<std::string>;
    std::lock_guard<std::mutex> lock(*mu);
    // Set nodes never move and none is erased, so the pointer stays valid; an equal text gets the
    // earlier copy.
    return texts->insert(text).first->c_str();
}

}  // namespace vdbase
