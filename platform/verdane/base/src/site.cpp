// The private folder and interned texts.
#include "internal.h"

#include "core/site.h"
#include "core/tempdir.h"

#include <cerrno>
#include <mutex>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace vdbase {

std::string private_dir() {
    std::filesystem::path dir;
    try {
        dir = core::private_folder("vdbase");
    } catch (const std::exception&) {
        return {};
    }
    // The keys of the single-user layout (<site>/vdbase/keys) move into the
    // folder of their user, when that user has none there yet.
    const std::filesystem::path old_keys = dir.parent_path() / "keys";
    const std::filesystem::path keys = dir / "keys";
    struct stat st{}, now{};
    if (::lstat(old_keys.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
        ::lstat(keys.c_str(), &now) != 0 && errno == ENOENT)
        ::rename(old_keys.c_str(), keys.c_str());
    return dir.string();
}

const char* intern(const std::string& text) {
    static std::mutex* mu = new std::mutex;
    static std::set<std::string>* texts = new std::set<std::string>;
    std::lock_guard<std::mutex> lock(*mu);
    return texts->insert(text).first->c_str();
}

}  // namespace vdbase
