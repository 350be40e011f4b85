// Files in Windows shape over the private-file helpers of win/tempdir.h.
#include "win/fileapi.h"

#include "kernel_object.h"
#include "core/tempdir.h"
#include "win/tempdir.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct File : win::kernel::Object {
    File(int fd_, DWORD access_) : fd(fd_), access(access_) {}
    ~File() override {
        if (fd >= 0) ::close(fd);
    }
    DWORD close() override {
        const int rc = ::close(fd);
        fd = -1;
        return rc == 0 || errno == EINTR ? 0 : win::kernel::error_from_errno(errno);
    }
    int fd;
    DWORD access;
};

// The error of a failed call on path: a missing name whose folder is
// missing too is a missing path.
DWORD path_error(const std::string& path, int err) {
    if (err != ENOENT) return win::kernel::error_from_errno(err);
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
    struct stat st {};
    const std::string folder = path.substr(0, slash);
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// A new file, or the existing regular file (never through a link) emptied;
// ERROR_ALREADY_EXISTS is left set when it existed.
int create_always(const std::string& path, int flags) {
    int fd = core::create_exclusive(path, 0600);
    if (fd >= 0) {
        SetLastError(ERROR_SUCCESS);
        return fd;
    }
    if (errno != EEXIST) return -1;
    fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
        const int err = S_ISREG(st.st_mode) ? errno : EPERM;
        ::close(fd);
        errno = err;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    SetLastError(ERROR_ALREADY_EXISTS);
    return fd;
}

// The file behind h when it grants right, for a synchronous transfer whose
// count starts at 0.
std::shared_ptr<File> file_of(HANDLE h, DWORD right, LPOVERLAPPED overlapped, LPDWORD count) {
    if (count) *count = 0;
    std::shared_ptr<File> file = win::kernel::find<File>(h);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
    } else if (overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        file.reset();
    } else if (!(file->access & right)) {
        SetLastError(ERROR_ACCESS_DENIED);
        file.reset();
    }
    return file;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD /*dwShareMode*/,
                   LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/, DWORD dwCreationDisposition,
                   DWORD /*dwFlagsAndAttributes*/, HANDLE /*hTemplateFile*/) {
    std::string path;
    if (!win::kernel::native_path(lpFileName, path)) return INVALID_HANDLE_VALUE;
    const DWORD rights = GENERIC_READ | GENERIC_WRITE;
    if (dwDesiredAccess == 0 || (dwDesiredAccess & ~rights)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const int flags = dwDesiredAccess == rights ? O_RDWR : dwDesiredAccess == GENERIC_WRITE ? O_WRONLY : O_RDONLY;
    int fd = -1;
    switch (dwCreationDisposition) {
    case CREATE_NEW:
        fd = core::create_exclusive(path, 0600);
        if (fd >= 0) SetLastError(ERROR_SUCCESS);
        break;
    case CREATE_ALWAYS:
        fd = create_always(path, flags);
        break;
    case OPEN_EXISTING:
        fd = core::open_owned_nofollow(path, flags);
        if (fd >= 0) SetLastError(ERROR_SUCCESS);
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (fd < 0) {
        SetLastError(path_error(path, errno));
        return INVALID_HANDLE_VALUE;
    }
    const DWORD error = GetLastError();
    HANDLE h = win::kernel::add(std::make_shared<File>(fd, dwDesiredAccess));
    SetLastError(error);
    return h;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
    std::shared_ptr<File> file = file_of(hFile, GENERIC_READ, lpOverlapped, lpNumberOfBytesRead);
    if (!file) return FALSE;
    ssize_t n;
    while ((n = ::read(file->fd, lpBuffer, nNumberOfBytesToRead)) < 0 && errno == EINTR) {
    }
    if (n < 0) {
        SetLastError(errno == EIO ? ERROR_READ_FAULT : win::kernel::error_from_errno(errno));
        return FALSE;
    }
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = DWORD(n);
    return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped) {
    std::shared_ptr<File> file = file_of(hFile, GENERIC_WRITE, lpOverlapped, lpNumberOfBytesWritten);
    if (!file) return FALSE;
    const char* data = static_cast<const char*>(lpBuffer);
    DWORD done = 0;
    while (done < nNumberOfBytesToWrite) {
        const ssize_t n = ::write(file->fd, data + done, nNumberOfBytesToWrite - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastError(errno == EIO ? ERROR_WRITE_FAULT : win::kernel::error_from_errno(errno));
            if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
            return FALSE;
        }
        done += DWORD(n);
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR lpFileName) {
    std::string path;
    if (!win::kernel::native_path(lpFileName, path)) return FALSE;
    if (::unlink(path.c_str()) != 0) {
        SetLastError(path_error(path, errno));
        return FALSE;
    }
    return TRUE;
}
