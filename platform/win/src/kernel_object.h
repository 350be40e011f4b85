// The handle table shared by files, processes and threads, and the
// translations every kernel-object call needs.
#pragma once

#include "win/types.h"

#include <memory>
#include <string>

namespace win::kernel {

// An object behind one handle.
struct Object {
    virtual ~Object() = default;
    // Called once by CloseHandle: 0, or the Win32 error of releasing it.
    virtual DWORD close() { return 0; }
    // The descriptor behind a file or pipe handle, else -1.
    virtual int descriptor() const { return -1; }
};

// A new handle for the object; handles are never reused.
HANDLE add(std::shared_ptr<Object> object);
// The object behind the handle when it is open and of type T, else null.
std::shared_ptr<Object> find_object(HANDLE h);
template <class T>
std::shared_ptr<T> find(HANDLE h) {
    return std::dynamic_pointer_cast<T>(find_object(h));
}

// The Win32 error for a system error number.
DWORD error_from_errno(int err);

// A Windows path text as a path of this system ("\" becomes "/"); false
// with ERROR_PATH_NOT_FOUND for a null or empty text.
bool native_path(LPCWSTR text, std::string& out);
// The same for a narrow (UTF-8) text.
bool native_path(LPCSTR text, std::string& out);

}  // namespace win::kernel
