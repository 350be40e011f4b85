#include "core/tempdir.h"

#include "core/site.h"
#include "core/trust.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

std::filesystem::path private_folder(const std::string& name) {
    // The shared folder is sticky and open to all who may enter the site, as
    // /tmp is: each user makes a folder of their own in it, and nobody may
    // remove or replace another's. One made private by an earlier layout and
    // ours is opened the same way.
    const std::filesystem::path root = site_dir() / name;
    if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), "cannot create " + root.string());
    struct stat st {};
    if (::lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))  // nothing is made through a link
        throw std::system_error(std::make_error_code(std::errc::permission_denied),
                                root.string() + " is not a folder");
    if (st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700) ::chmod(root.c_str(), 01777);
    const std::filesystem::path dir = root / std::to_string(::geteuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), "cannot create " + dir.string());
    // The site and the folders above it passed site_dir(); below it no
    // component may be a link.
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(site_dir(), ec) / name / dir.filename();
    std::string why;
    if (ec || !trusted_path(real, &why, false) || ::lstat(dir.c_str(), &st) != 0 || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0)
        throw std::system_error(std::make_error_code(std::errc::permission_denied),
                                "folder " + dir.string() + " is not private to this user" +
                                    (why.empty() ? std::string() : ": " + why));
    return dir;
}

std::filesystem::path temp_dir() { return private_folder("tmp"); }

int create_exclusive(const std::filesystem::path& path, mode_t mode) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

int open_owned_nofollow(const std::filesystem::path& path, int flags) {
    // Without blocking, so that a FIFO or device at the name is refused
    // rather than waited on; blocking again once it is known to be a file.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    if (!(flags & O_NONBLOCK)) {
        const int fl = ::fcntl(fd, F_GETFL);
        if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
            const int err = errno;
            ::close(fd);
            errno = err;
            return -1;
        }
    }
    return fd;
}

}  // namespace core
