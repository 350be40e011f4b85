/*
 * Decides whether a path can be changed only by root or the effective user, by checking every
 * folder from the root down and then the path itself. trusted_path starts check, which calls
 * itself for the target of a symbolic link when links may be followed. The first failing part ends
 * the walk, and refuse records the reason if the caller wants one.
 */
#include "core/trust.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace core {
namespace {

constexpr int kMaxLinks = 16;

bool trusted_owner(uid_t uid) { return uid == 0 || uid == ::geteuid(); }

bool refuse(std::string* why, const std::string& what, const std::string& reason) {
    if (why) *why = what + ": " + reason;
    return false;
}

std::string mode_text(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

bool check(const std::filesystem::path& path, std::string* why, bool follow_links, int links) {
    if (!path.is_absolute()) return refuse(why, path.string(), "not an absolute path");
    // The folders from the root down, then the path itself, as texts: the
    // normal form has no empty, "." or ".." parts past the root.
    const std::string normal = path.lexically_normal().string();
    std::string at = "/";
    // The folder checked last grants others write permission but is sticky:
    // only an entry of root or the user below it is safe from replacement.
    bool open_sticky = false;
    // next is the offset in normal of the part to add. For "/srv/x" the values of at are "/",
    // "/srv" and "/srv/x".
    for (size_t next = 1;;) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) return refuse(why, at, std::strerror(errno));
        if (!trusted_owner(st.st_uid))
            return refuse(why, at,
                          "it belongs to user " + std::to_string(st.st_uid) + ", not to root or user " +
                              std::to_string(::geteuid()));
        if (S_ISLNK(st.st_mode)) {
            if (!follow_links) return refuse(why, at, "it is a symbolic link");
            if (links >= kMaxLinks) return refuse(why, at, "too many symbolic links");
            char target[PATH_MAX];
            if (!::realpath(at.c_str(), target)) return refuse(why, at, std::strerror(errno));
            // The target is walked from the root as well, since a folder above it could be open to
            // others.
            if (!check(target, why, follow_links, links + 1)) return false;
            at = target;
            // Read again so that the mode test below judges the target: a link's own mode is
            // commonly 0777 and would be refused.
            if (::lstat(at.c_str(), &st) != 0) return refuse(why, at, std::strerror(errno));
        } else if (open_sticky && !S_ISDIR(st.st_mode)) {
            return refuse(why, at, "it lies in a folder others may write");
        }
        open_sticky = false;
        if (st.st_mode & (S_IWGRP | S_IWOTH)) {
            if (!S_ISDIR(st.st_mode) || !(st.st_mode & S_ISVTX))
                return refuse(why, at, "others may write it (mode " + mode_text(st.st_mode) + ")");
            // Accepted for now: a folder of a trusted owner may follow, so /tmp/mine can pass.
            open_sticky = true;
        }
        while (next < normal.size() && normal[next] == '/') ++next;
        if (next >= normal.size()) break;
        size_t end = normal.find('/', next);
        if (end == std::string::npos) end = normal.size();
        if (at.back() != '/') at += '/';
        at.append(normal, next, end - next);
        next = end;
    }
    // The path itself is such a folder, so /tmp alone is refused.
    if (open_sticky) return refuse(why, at, "others may write it (sticky folder)");
    return true;
}

}  // namespace

bool trusted_path(const std::filesystem::path& path, std::string* why, bool follow_links) {
    return check(path, why, follow_links, 0);
}

}  // namespace core
