// The private folder, interned texts and path texts.
#include "internal.h"

#include "core/site.h"
#include "core/tempdir.h"
#include "tbs.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include <fcntl.h>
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
    // Set nodes never move and none is erased, so the pointer stays valid; an equal text gets the
    // earlier copy.
    return texts->insert(text).first->c_str();
}

std::string native_path(const char* path) {
    std::string out = path ? path : "";
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

int copy_out(const std::string& text, char* buf, size_t size) {
    if (text.size() + 1 > size) {
        if (buf && size) buf[0] = '\0';
        return TBS_ST_TOO_BIG;
    }
    std::memcpy(buf, text.c_str(), text.size() + 1);
    return 0;
}

int append_private(const char* name, const std::string& text) {
    const std::string dir = private_dir();
    if (dir.empty()) return TBS_ST_ACCESS;
    const std::string path = dir + "/" + name;
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno_status(errno);
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    int err = errno;
    ::close(fd);
    return ok ? TBS_ST_OK : errno_status(err ? err : EIO);
}

}  // namespace vdbase
