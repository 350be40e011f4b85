// Basic types: statuses, file modes, the internal-error log.
#include "tbs.h"

#include "internal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ErrnoStatus {
    int err;
    tbs_status_t status;
};

// Searched from the top by vdbase::errno_status. Several errors share one status, EACCES and EPERM
// for example, so a status cannot be turned back into the original error.
constexpr ErrnoStatus kErrnoStatus[] = {
    {ENOENT, TBS_ST_NOT_FOUND},   {ESRCH, TBS_ST_NOT_FOUND},     {ENXIO, TBS_ST_NOT_FOUND},
    {ENODEV, TBS_ST_NOT_FOUND},   {EEXIST, TBS_ST_EXISTS},       {EACCES, TBS_ST_ACCESS},
    {EPERM, TBS_ST_ACCESS},       {ENOMEM, TBS_ST_NO_MEMORY},    {EINVAL, TBS_ST_INVALID},
    {EBADF, TBS_ST_INVALID},      {EFAULT, TBS_ST_INVALID},      {EIO, TBS_ST_IO},
    {ENOSPC, TBS_ST_NO_SPACE},    {EDQUOT, TBS_ST_NO_SPACE},     {EFBIG, TBS_ST_NO_SPACE},
    {ENOTDIR, TBS_ST_NOT_DIR},    {EISDIR, TBS_ST_IS_DIR},       {EROFS, TBS_ST_READ_ONLY},
    {ENAMETOOLONG, TBS_ST_NAME_TOO_LONG},                        {EBUSY, TBS_ST_BUSY},
    {ETXTBSY, TBS_ST_BUSY},       {EAGAIN, TBS_ST_BUSY},         {EINTR, TBS_ST_INTERRUPTED},
    {ETIMEDOUT, TBS_ST_TIMED_OUT}, {ENOSYS, TBS_ST_NOT_SUPPORTED}, {ENOTSUP, TBS_ST_NOT_SUPPORTED},
    {ERANGE, TBS_ST_TOO_BIG},     {E2BIG, TBS_ST_TOO_BIG},       {EOVERFLOW, TBS_ST_TOO_BIG},
    {ELOOP, TBS_ST_LOOP},         {ENOTEMPTY, TBS_ST_NOT_EMPTY}, {EILSEQ, TBS_ST_BAD_DATA},
};

// Indexed directly by the status number in tbs_strerror. The order must follow the numeric values
// of the statuses, and a new status needs its text at the matching position.
const char* const kStatusText[] = {
    "Success",
    "Failure",
    "Not found",
    "Already exists",
    "Permission denied",
    "Out of memory",
    "Invalid argument",
    "Input/output error",
    "No space left",
    "Not a directory",
    "Is a directory",
    "Read-only file system",
    "Name too long",
    "Busy",
    "Interrupted",
    "Timed out",
    "Not supported",
    "Value too large or buffer too small",
    "Too many symbolic links",
    "Directory not empty",
    "Malformed or unauthentic data",
};

// The process's file-creation mask, read without changing it.
mode_t current_umask() {
    // Reading the mask from the process's status file avoids changing it. The value there is
    // octal, hence the %o.
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                found = true;
                break;
            }
        std::fclose(f);
        if (found) return static_cast<mode_t>(mask & 0777);
    }
    // Used when the file cannot be opened or has no mask line. umask returns the old value only
    // while setting a new one; the lock keeps two threads in this block from taking each other's
    // temporary 022 for the real mask.
    static std::mutex mu;
    std::lock_guard<std::mutex> lock(mu);
    mode_t old = ::umask(022);
    ::umask(old);
    return old;
}

}  // namespace

// For use inside the library: unlike tbs_errno2status it does not pass through vdbase::enter. Zero
// is success, and an error missing from the table becomes TBS_ST_ERR.
int vdbase::errno_status(int err) {
    if (err == 0) return TBS_ST_OK;
    for (const auto& e : kErrnoStatus)
        if (e.err == err) return e.status;
    return TBS_ST_ERR;
}

extern "C" {

tbs_status_t tbs_errno2status(int err) {
    int code = 0;
    if (vdbase::enter("verdane.tbs.errno2status", &code)) return code;
    return vdbase::errno_status(err);
}

const char* tbs_strerror(tbs_status_t status) {
    vdbase::enter("verdane.tbs.strerror");
    if (status >= 0 && status < static_cast<int>(std::size(kStatusText))) return kStatusText[status];
    thread_local char buf[48];
    std::snprintf(buf, sizeof buf, "Unknown status %d", status);
    return buf;
}

tbs_fmode_t tbs_umask_fmode(tbs_fmode_t mode) {
    vdbase::enter("verdane.tbs.umask_fmode");
    return mode & ~static_cast<tbs_fmode_t>(current_umask());
}

mode_t tbs_fmode_t_to_mode_t(tbs_fmode_t mode) {
    vdbase::enter("verdane.tbs.fmode_t_to_mode_t");
    static constexpr struct { tbs_fmode_t from; mode_t to; } bits[] = {
        {04000u, S_ISUID}, {02000u, S_ISGID}, {01000u, S_ISVTX},
        {0400u, S_IRUSR},  {0200u, S_IWUSR},  {0100u, S_IXUSR},
        {040u, S_IRGRP},   {020u, S_IWGRP},   {010u, S_IXGRP},
        {04u, S_IROTH},    {02u, S_IWOTH},    {01u, S_IXOTH},
    };
    mode_t out = 0;
    for (const auto& b : bits)
        if (mode & b.from) out |= b.to;
    return out;
}

void tbs_log_int_error(const char* component, const msg_table* catalogue, int index,
                       const char* file, int line, int flags, ...) {
    if (vdbase::enter("verdane.tbs.log_int_error")) return;
    std::string text;
    if (!catalogue || index < 0 || index >= catalogue->count || !catalogue->texts ||
        !catalogue->texts[index]) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "Message %d not found in catalogue \"%s\".\n", index,
                      catalogue && catalogue->component ? catalogue->component : "(none)");
        text = buf;
    } else {
        va_list ap, ap2;
        va_start(ap, flags);
        va_copy(ap2, ap);
        int n = std::vsnprintf(nullptr, 0, catalogue->texts[index], ap);
        if (n >= 0) {
            text.resize(static_cast<size_t>(n) + 1);
            std::vsnprintf(text.data(), text.size(), catalogue->texts[index], ap2);
            text.resize(static_cast<size_t>(n));
        }
        va_end(ap2);
        va_end(ap);
    }
    const char* comp = component ? component : "(unknown)";
    const char* src = file ? file : "(unknown)";

    char stamp[32] = "";
    time_t now = ::time(nullptr);
    struct tm tm{};
    if (::gmtime_r(&now, &tm)) std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    std::string record = std::string(stamp) + " pid " + std::to_string(::getpid()) + " " + comp +
                         " \"" + src + "\" line " + std::to_string(line) + "\n" + text;
    if (record.empty() || record.back() != '\n') record += '\n';

    bool written = false;
    std::string dir = vdbase::private_dir();
    if (!dir.empty()) {
        std::string path = dir + "/int_error.log";
        int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            written = ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
            ::close(fd);
        }
    }
    if (!written) std::fputs(record.c_str(), stderr);

    std::string shown = std::string("Internal Error detected in \"") + src + "\" line " +
                        std::to_string(line) + "\n" + text;
    vdbase::deliver(IMSG_K_ERROR, shown.c_str());
}

}  // extern "C"

namespace {

struct TbsCatalogue {
    const char* texts[TBS_MSG_CALL_FAILED_FOR + 1];
    uint16_t ids[TBS_MSG_CALL_FAILED_FOR + 1];
    msg_table table;

    TbsCatalogue() {
        for (int i = 0; i <= TBS_MSG_CALL_FAILED_FOR; ++i) {
            texts[i] = "";
            ids[i] = static_cast<uint16_t>(i + 1);
        }
        texts[TBS_MSG_CALL_FAILED] = "Call to %s failed: %s\n";
        texts[TBS_MSG_CALL_FAILED_FOR] = "Call to %s for \"%s\" failed: %s\n";
        table = {"tbs", "tbs", 1, TBS_MSG_CALL_FAILED_FOR + 1, texts, ids};
    }
};

}  // namespace

extern "C" const msg_table* tbs_msg_table(void) {
    static const TbsCatalogue catalogue;
    return &catalogue.table;
}
