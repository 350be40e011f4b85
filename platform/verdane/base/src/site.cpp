// The private folder and interned texts.
#include "internal.h"

#include "core/site.h"

#include <cerrno>
#include <mutex>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace vdbase {

std::string private_dir() {
    const std::filesystem::path site = core::site_dir();
    if (!core::make_folder(site, 0700)) return {};
    const std::string dir = (site / "vdbase").string();
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st{};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0)
        return {};
    return dir;
}

const char* intern(const std::string& text) {
    static std::mutex* mu = new std::mutex;
    static std::set<std::string>* texts = new std::set<std::string>;
    std::lock_guard<std::mutex> lock(*mu);
    return texts->insert(text).first->c_str();
}

}  // namespace vdbase
