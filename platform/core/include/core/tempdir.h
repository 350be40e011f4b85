// The per-user temporary folder <site>/tmp/<uid>, private to its user, and
// file helpers that create exclusively and never follow a symbolic link.
#pragma once

#include <filesystem>
#include <string>

#include <sys/types.h>

namespace core {

// The folder (without trailing separator), created with mode 0700 when
// missing. Throws std::system_error: permission_denied when the folder is a
// symbolic link, is not a directory, belongs to someone else or grants any
// group/other permission; else the failing call's errno.
std::filesystem::path temp_dir();

// <site>/<name>/<uid>: the user's own folder in a folder shared by every user
// of the site (made sticky, mode 01777, as /tmp), created with mode 0700 when
// missing. Throws as temp_dir() does; below the site no component may be a
// symbolic link, and each must pass core::trusted_path.
std::filesystem::path private_folder(const std::string& name);

// Creates a new file with O_CREAT|O_EXCL|O_NOFOLLOW|O_CLOEXEC, open for
// reading and writing. Answers the descriptor, or -1 with errno (EEXIST when
// the name exists, including as a symbolic link).
int create_exclusive(const std::filesystem::path& path, mode_t mode = 0600);

// Opens an existing file without following a final symbolic link and without
// waiting on a FIFO or device, and checks that it is a regular file owned by
// the caller: the descriptor, or -1 with
// errno (ELOOP for a link, EPERM for a file that is not regular or not ours).
int open_owned_nofollow(const std::filesystem::path& path, int flags);

}  // namespace core
