// File-system objects: presence, access, creation.
#include "fsutl.h"

#include "internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

extern "C" {

int unix_nt_access(const char* path, int amode) {
    int code = 0;
    if (vdbase::enter("verdane.unix.nt_access", &code)) return code;
    if (!path || !*path) return EINVAL;
    if (amode == F_OK) {
        struct stat st;
        return lstat(path, &st) == 0 ? 0 : errno;
    }
    if (amode & ~(R_OK | W_OK | X_OK)) return EINVAL;
    return faccessat(AT_FDCWD, path, amode, AT_EACCESS) == 0 ? 0 : errno;
}

int server_create_fsobj(const char* path, const credutl_sid_credentials_t* creds, mode_t mode,
                        int kind) {
    int code = 0;
    if (vdbase::enter("verdane.server.create_fsobj", &code)) return code ? code : EIO;
    if (!path || !creds) return EINVAL;
    if (kind != SERVER_FSOBJ_FILE && kind != SERVER_FSOBJ_DIR) return EINVAL;
    mode &= 07777;

    int fd = -1;
    if (kind == SERVER_FSOBJ_DIR) {
        if (mkdir(path, mode) != 0) return errno;
        if (!creds->set_owner) return 0;
        fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } else {
        fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) return errno;
        if (!creds->set_owner) {
            close(fd);
            return 0;
        }
    }

    int err = 0;
    if (fd < 0) err = errno;
    else if (fchown(fd, creds->euid, creds->egid) != 0) err = errno;
    if (fd >= 0) close(fd);
    if (err) {
        if (kind == SERVER_FSOBJ_DIR) rmdir(path);
        else unlink(path);
    }
    return err;
}

}  // extern "C"

extern "C" {

FILE* unix_nt_fopen(const char* path, const char* mode) {
    int code = 0;
    if (vdbase::enter("verdane.unix.nt_fopen", &code)) {
        errno = code;
        return nullptr;
    }
    if (!path || !*path || !mode || !*mode) {
        errno = EINVAL;
        return nullptr;
    }
    int flags = 0;
    switch (mode[0]) {
    case 'r': flags = O_RDONLY; break;
    case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
    }
    for (const char* m = mode + 1; *m; ++m) {
        if (*m == '+') flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
        else if (*m != 'b' && *m != 't') {
            errno = EINVAL;
            return nullptr;
        }
    }
    const std::string native = vdbase::native_path(path);
    int fd = open(native.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, mode);
    if (!f) {
        int err = errno;
        close(fd);
        errno = err;
    }
    return f;
}

int unix_nt_fclose(FILE* stream) {
    int code = 0;
    if (vdbase::enter("verdane.unix.nt_fclose", &code)) {
        if (stream) fclose(stream);  // a stream is never left open
        return code;
    }
    if (!stream) return EINVAL;
    return fclose(stream) == 0 ? 0 : errno;
}

int unix_nt_unlink(const char* path) {
    int code = 0;
    if (vdbase::enter("verdane.unix.nt_unlink", &code)) return code;
    if (!path || !*path) return EINVAL;
    return unlink(vdbase::native_path(path).c_str()) == 0 ? 0 : errno;
}

}  // extern "C"
