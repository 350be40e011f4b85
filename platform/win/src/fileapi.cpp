// Files in Windows shape over the private-file helpers of win/tempdir.h.
#include "win/fileapi.h"

#include "kernel_object.h"
#include "core/tempdir.h"
#include "win/tempdir.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <dirent.h>
#include <pthread.h>
#include <signal.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The rights are those the handle was asked for, and file_of tests them before a transfer, so a
// call in the wrong direction fails before it reaches the system. Disk files and both pipe ends
// share this type.
struct File : win::kernel::Object {
    File(int fd_, DWORD access_) : fd(fd_), access(access_) {}
    ~File() override {
        // This matters for an object dropped without close(); after close() the value is -1, so
        // the same number is not closed twice.
        if (fd >= 0) ::close(fd);
    }
    DWORD close() override {
        const int rc = ::close(fd);
        fd = -1;
        // EINTR counts as success because Linux has released the descriptor by then; closing again
        // could hit a number just given to another thread.
        return rc == 0 || errno == EINTR ? 0 : win::kernel::error_from_errno(errno);
    }
    int descriptor() const override { return fd; }
    int fd;
    DWORD access;
};

// The error of a failed call on path: a missing name whose folder is
// missing too is a missing path.
DWORD path_error(const std::string& path, int err) {
    // The error number comes in as an argument because the stat below overwrites errno.
    if (err != ENOENT) return win::kernel::error_from_errno(err);
    const size_t slash = path.find_last_of('/');
    // "x.txt" and "/x.txt" have no folder part worth testing, so only the file can be missing.
    if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
    struct stat st {};
    const std::string folder = path.substr(0, slash);
    // For "/a/b/c.txt" the folder tested is "/a/b": if it is there, the file is missing, otherwise
    // the path is.
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// A new file, or the existing regular file (never through a link) emptied;
// ERROR_ALREADY_EXISTS is left set when it existed.
int create_always(const std::string& path, int flags) {
    // Creating first lets the call itself tell a new file from an existing one, with no separate
    // existence test that could disagree.
    int fd = core::create_exclusive(path, 0600);
    if (fd >= 0) {
        SetLastError(ERROR_SUCCESS);
        return fd;
    }
    if (errno != EEXIST) return -1;
    // O_NONBLOCK keeps the open from hanging on a FIFO. O_TRUNC is left out so that nothing is
    // emptied before the type is checked; a link fails here with ELOOP.
    fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
        // Saved before close can change it. A file of the wrong type sets no errno of its own, so
        // EPERM stands in and becomes ERROR_ACCESS_DENIED.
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
    // Also null for an open handle of another kind, such as one from FindFirstFileA.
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

// The disposition picks one of three ways to get a descriptor, which is then wrapped in a File.
// Share mode, security attributes, flags and template have no effect.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD /*dwShareMode*/,
                   LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/, DWORD dwCreationDisposition,
                   DWORD /*dwFlagsAndAttributes*/, HANDLE /*hTemplateFile*/) {
    std::string path;
    if (!win::kernel::native_path(lpFileName, path)) return INVALID_HANDLE_VALUE;
    const DWORD rights = GENERIC_READ | GENERIC_WRITE;
    // Only the two generic rights, alone or together, are accepted; zero or a more specific right
    // is refused.
    if (dwDesiredAccess == 0 || (dwDesiredAccess & ~rights)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // create_exclusive is not given these flags; for a new file the rights stored in File limit
    // the handle.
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
    // Other dispositions, such as OPEN_ALWAYS, end here without touching the file system.
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (fd < 0) {
        SetLastError(path_error(path, errno));
        return INVALID_HANDLE_VALUE;
    }
    // The last error is part of a successful result, as with ERROR_ALREADY_EXISTS, so it is
    // carried across the allocation and the table insert.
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
    // One successful read is enough, so the count may be below the request; only an interrupted
    // call is repeated.
    while ((n = ::read(file->fd, lpBuffer, nNumberOfBytesToRead)) < 0 && errno == EINTR) {
    }
    if (n < 0) {
        SetLastError(errno == EIO ? ERROR_READ_FAULT : win::kernel::error_from_errno(errno));
        return FALSE;
    }
    // Zero bytes is still success: it means end of file, or a pipe with no writer left.
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = DWORD(n);
    return TRUE;
}

// Repeats partial writes until all is written. If 4 of 10 bytes went out before an error, the
// result is FALSE with a count of 4.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped) {
    std::shared_ptr<File> file = file_of(hFile, GENERIC_WRITE, lpOverlapped, lpNumberOfBytesWritten);
    if (!file) return FALSE;
    const char* data = static_cast<const char*>(lpBuffer);
    DWORD done = 0;
    // A pipe whose reader is gone answers ERROR_BROKEN_PIPE: the signal it
    // raises is held back and taken away again, never delivered.
    sigset_t pipe_signal, saved;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    // Changes the mask of the calling thread only; every path from here must reach the restore
    // below.
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &saved);
    int err = 0;
    while (done < nNumberOfBytesToWrite) {
        const ssize_t n = ::write(file->fd, data + done, nNumberOfBytesToWrite - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        done += DWORD(n);
    }
    // The signal must be consumed before the old mask returns, or it would be delivered then. A
    // caller that had it blocked already keeps it pending.
    if (err == EPIPE && !sigismember(&saved, SIGPIPE)) {
        // A zero timeout makes the wait a poll that returns at once.
        const timespec now{};
        while (sigtimedwait(&pipe_signal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
    if (err) {
        SetLastError(err == EIO ? ERROR_WRITE_FAULT : win::kernel::error_from_errno(err));
        return FALSE;
    }
    return TRUE;
}

// Each end becomes a File with a single right, so reading the write end gives ERROR_ACCESS_DENIED.
// The size hint is ignored.
BOOL CreatePipe(PHANDLE hReadPipe, PHANDLE hWritePipe, LPSECURITY_ATTRIBUTES /*lpPipeAttributes*/, DWORD /*nSize*/) {
    if (!hReadPipe || !hWritePipe) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        SetLastError(win::kernel::error_from_errno(errno));
        return FALSE;
    }
    *hReadPipe = win::kernel::add(std::make_shared<File>(fds[0], GENERIC_READ));
    *hWritePipe = win::kernel::add(std::make_shared<File>(fds[1], GENERIC_WRITE));
    return TRUE;
}

// Removes the name only: a link goes without its target, and handles already open keep working on
// the file.
BOOL DeleteFileW(LPCWSTR lpFileName) {
    std::string path;
    if (!win::kernel::native_path(lpFileName, path)) return FALSE;
    if (::unlink(path.c_str()) != 0) {
        SetLastError(path_error(path, errno));
        return FALSE;
    }
    return TRUE;
}

namespace {

// The attributes of what st describes, for a caller who may write it or not.
DWORD attributes_of(const struct stat& st, bool writable) {
    // Tested first, so a folder is never reported as read-only.
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    return writable ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

// FILETIME counts 100 ns ticks from 1601, so Unix time is shifted before scaling. 0 s and 250 ns
// give 116444736000000000 + 2 ticks, split into two 32-bit halves.
void to_filetime(const struct timespec& t, FILETIME* ft) {
    const uint64_t ticks = (uint64_t(t.tv_sec) + 11644473600ull) * 10000000ull + uint64_t(t.tv_nsec) / 100;
    ft->dwLowDateTime = DWORD(ticks);
    ft->dwHighDateTime = DWORD(ticks >> 32);
}

// ASCII letters only; bytes of longer UTF-8 characters pass unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// "*" and "?" over a name, other characters ignoring letter case.
bool matches(const char* pat, const char* name) {
    if (!*pat) return !*name;
    if (*pat == '*') {
        // Tries the rest of the pattern on every tail, the empty one included: for "a*c" on "abc",
        // the tail "bc" fails and "c" matches.
        for (const char* n = name;; ++n) {
            if (matches(pat + 1, n)) return true;
            if (!*n) return false;
        }
    }
    if (!*name) return false;
    if (*pat != '?' && lower(*pat) != lower(*name)) return false;
    return matches(pat + 1, name + 1);
}

struct Entry {
    std::string name;
    DWORD attributes;
    struct stat st;
};

// The whole listing is taken when the search starts, so later changes in the folder do not show.
// next is the index of the entry to hand out.
struct Finder : win::kernel::Object {
    std::vector<Entry> entries;
    size_t next = 0;
};

void fill(const Entry& e, LPWIN32_FIND_DATAA out) {
    std::memset(out, 0, sizeof *out);
    out->dwFileAttributes = e.attributes;
    to_filetime(e.st.st_ctim, &out->ftCreationTime);
    to_filetime(e.st.st_atim, &out->ftLastAccessTime);
    to_filetime(e.st.st_mtim, &out->ftLastWriteTime);
    // Folders report size 0. A file of 5368709120 bytes gives high 1 and low 1073741824.
    const uint64_t size = S_ISDIR(e.st.st_mode) ? 0 : uint64_t(e.st.st_size);
    out->nFileSizeHigh = DWORD(size >> 32);
    out->nFileSizeLow = DWORD(size);
    // The extra byte is the terminating null; it fits because FindFirstFileA skips names of
    // MAX_PATH bytes or more.
    std::memcpy(out->cFileName, e.name.c_str(), e.name.size() + 1);
}

}  // namespace

DWORD GetFileAttributesA(LPCSTR lpFileName) {
    std::string path;
    if (!win::kernel::native_path(lpFileName, path)) return INVALID_FILE_ATTRIBUTES;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        SetLastError(path_error(path, errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    return attributes_of(st, ::access(path.c_str(), W_OK) == 0);
}

HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
    std::string path;
    if (!win::kernel::native_path(lpFileName, path)) return INVALID_HANDLE_VALUE;
    if (!lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const size_t slash = path.find_last_of('/');
    // "x*" searches ".", "/x*" searches "/", and "/a/x*" searches "/a"; wildcards in the folder
    // part are not expanded.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        const int err = errno;
        SetLastError(err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : win::kernel::error_from_errno(err));
        return INVALID_HANDLE_VALUE;
    }
    auto finder = std::make_shared<Finder>();
    // By Windows custom "*.*" also covers names without a dot, which matches() would reject.
    const bool all = pattern == "*.*";
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name.size() >= MAX_PATH || !(all || matches(pattern.c_str(), name.c_str()))) continue;
        Entry e{name, 0, {}};
        const std::string full = folder + "/" + name;
        // A link is described by its target, or by itself when the target is missing. An entry
        // that vanished since readdir is skipped.
        if (::stat(full.c_str(), &e.st) != 0 && ::lstat(full.c_str(), &e.st) != 0) continue;
        e.attributes = attributes_of(e.st, ::access(full.c_str(), W_OK) == 0);
        finder->entries.push_back(std::move(e));
    }
    ::closedir(dir);
    if (finder->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // readdir promises no order; sorting by bytes makes the results repeatable.
    std::sort(finder->entries.begin(), finder->entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    fill(finder->entries[0], lpFindFileData);
    finder->next = 1;
    HANDLE h = win::kernel::add(finder);
    SetLastError(ERROR_SUCCESS);
    return h;
}

BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
    std::shared_ptr<Finder> finder = win::kernel::find<Finder>(hFindFile);
    if (!finder) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (finder->next >= finder->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    fill(finder->entries[finder->next++], lpFindFileData);
    return TRUE;
}

BOOL FindClose(HANDLE hFindFile) {
    // The type check keeps a file or pipe handle from being closed through this call.
    if (!win::kernel::find<Finder>(hFindFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(hFindFile);
}

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    if (ec) {
        SetLastError(win::kernel::error_from_errno(ec.value()));
        return 0;
    }
    // The two results differ by the null: "/tmp" returns 4 when copied, but 5, with nothing
    // written, when the buffer is shorter than 5.
    if (!lpBuffer || nBufferLength < cwd.size() + 1) return DWORD(cwd.size() + 1);
    std::memcpy(lpBuffer, cwd.c_str(), cwd.size() + 1);
    return DWORD(cwd.size());
}

BOOL SetCurrentDirectoryA(LPCSTR lpPathName) {
    std::string path;
    if (!win::kernel::native_path(lpPathName, path)) return FALSE;
    if (::chdir(path.c_str()) != 0) {
        // A name that exists but is no folder gets its own error; the rest goes through
        // path_error.
        SetLastError(errno == ENOTDIR ? ERROR_DIRECTORY : path_error(path, errno));
        return FALSE;
    }
    return TRUE;
}
