/*
 * Keeps the process-wide map from handle values to shared objects, and translates errno values and
 * Windows paths. add puts an object in, find_object hands out shared ownership, and CloseHandle
 * takes it out and releases it. One mutex guards the map.
 */
#include "kernel_object.h"

#include "win/handleapi.h"
#include "core/utf.h"

#include <cerrno>
#include <map>
#include <mutex>

namespace win::kernel {

namespace {

struct Table {
    std::mutex mutex;
    std::map<UINT_PTR, std::shared_ptr<Object>> objects;
    // Only ever counts up, in steps of 4, so a stale handle finds nothing rather than a newer
    // object.
    UINT_PTR next = 0x100;
};

Table& table() {
    static Table* t = new Table;  // outlives static destructors that close handles
    return *t;
}

}  // namespace

HANDLE add(std::shared_ptr<Object> object) {
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    const UINT_PTR value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<Object> find_object(HANDLE h) {
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<UINT_PTR>(h));
    // The shared pointer is copied under the lock, so the object stays alive for the caller even
    // if the handle is closed meanwhile.
    return it == t.objects.end() ? nullptr : it->second;
}

DWORD error_from_errno(int err) {
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case ELOOP:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case EINVAL:
    // Any number not listed also ends as ERROR_INVALID_PARAMETER.
    default: return ERROR_INVALID_PARAMETER;
    }
}

bool native_path(LPCWSTR text, std::string& out) {
    if (!text || !*text) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // The narrow overload does the separator change, so both kinds of text follow the same rules.
    return native_path(core::to_utf8(text).c_str(), out);
}

bool native_path(LPCSTR text, std::string& out) {
    if (!text || !*text) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    out = text;
    for (char& c : out)
        if (c == '\\') c = '/';
    return true;
}

}  // namespace win::kernel

BOOL CloseHandle(HANDLE hObject) {
    std::shared_ptr<win::kernel::Object> object;
    {
        win::kernel::Table& t = win::kernel::table();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.objects.find(reinterpret_cast<UINT_PTR>(hObject));
        if (it != t.objects.end()) {
            // Removal under the lock lets only one of two racing closes get the object; the other
            // sees ERROR_INVALID_HANDLE.
            object = std::move(it->second);
            t.objects.erase(it);
        }
    }
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Runs after the lock is released, so a slow close does not hold up the table, and close() may
    // use the table without deadlock. The handle is gone even when an error is reported.
    if (const DWORD error = object->close()) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}
