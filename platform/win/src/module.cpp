// Modules: dlopen by absolute path with local symbol scope, reference counts
// of our own, DllMain attach/detach, handles that are the module's mapping
// address, and resource data files.
#include "win/module.h"

#include "resource_table.h"
#include "core/trust.h"
#include "core/utf.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace {

constexpr uint32_t kDataFileMagic = 0x44415441;  // "DATA"
// 256 MiB; a file of exactly this size is still accepted.
constexpr off_t kMaxDataFile = 256 << 20;

// dl stands for a single loader reference, however high refs goes; refs counts the LoadLibrary
// callers.
struct Loaded {
    void* dl;
    std::string path;
    long refs;  // LONG_MAX: pinned
};

struct DataFile {
    uint32_t magic = kDataFileMagic;
    std::string path;
    std::unique_ptr<uint64_t[]> bytes;  // 8-aligned image
    win::res::Table table;
};

// Recursive because DllMain runs with it held and may call back into these functions on the same
// thread. Like the two containers below, it is never destroyed, so modules can still be freed
// during program exit.
std::recursive_mutex& lock() {
    static auto* m = new std::recursive_mutex;
    return *m;
}
std::map<uintptr_t, Loaded>& loaded() {
    static auto* m = new std::map<uintptr_t, Loaded>;
    return *m;
}
std::unordered_set<DataFile*>& datafiles() {
    static auto* s = new std::unordered_set<DataFile*>;
    return *s;
}

// Kept per thread, like the last error, so a failed load elsewhere does not replace the text.
thread_local std::string load_error;

void fail(DWORD code, std::string why) {
    load_error = std::move(why);
    SetLastError(code);
}

// Data files are marked by the lowest bit, which is free because both DataFile objects and module
// mappings start at even addresses.
bool is_datafile_handle(HMODULE h) { return (reinterpret_cast<uintptr_t>(h) & 1) != 0; }

DataFile* datafile_of(HMODULE h) {
    if (!is_datafile_handle(h)) return nullptr;
    // The address is looked up in the set before anything reads through it, so a stale or made-up
    // handle yields null. Call with the lock held.
    auto* df = reinterpret_cast<DataFile*>(reinterpret_cast<uintptr_t>(h) & ~uintptr_t(1));
    return datafiles().count(df) ? df : nullptr;
}

// The mapping address of the object that contains p, or 0.
uintptr_t base_of(const void* p) {
    Dl_info info{};
    if (!dladdr(p, &info) || !info.dli_fbase) return 0;
    return reinterpret_cast<uintptr_t>(info.dli_fbase);
}

uintptr_t base_of_dl(void* dl) {
    link_map* lm = nullptr;
    if (dlinfo(dl, RTLD_DI_LINKMAP, &lm) != 0 || !lm) return 0;
    // The dynamic section lies inside the module's own mapping, so its address leads to the same
    // base that dladdr gives for the module's symbols.
    return base_of(lm->l_ld);
}

uintptr_t program_base() {
    // The kernel passes the address of the program's own headers, which lie in the main
    // executable's mapping.
    static const uintptr_t base = base_of(reinterpret_cast<const void*>(getauxval(AT_PHDR)));
    return base;
}

// h is the mapping address of a loaded object.
bool is_module(HMODULE h) { return h && !is_datafile_handle(h) && base_of(h) == reinterpret_cast<uintptr_t>(h); }

// A symbol defined by the module itself (not one of its dependencies).
void* own_symbol(HMODULE h, const char* name) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(h);
    void* dl = nullptr;
    bool close = false;
    // Three ways to a loader handle: the recorded one, the program's own, or, for a library the
    // loader brought in itself, a lookup by file name.
    if (auto it = loaded().find(base); it != loaded().end()) {
        dl = it->second.dl;
    } else if (base == program_base()) {
        dl = dlopen(nullptr, RTLD_NOW);
        close = true;
    } else {
        Dl_info info{};
        if (!dladdr(h, &info) || !info.dli_fname) return nullptr;
        // RTLD_NOLOAD only finds what is already in memory, so asking for a symbol never loads
        // anything.
        dl = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
        close = true;
    }
    if (!dl) return nullptr;
    void* sym = dlsym(dl, name);
    // Gives back the reference taken just for this lookup; the recorded handle is not closed.
    if (close) dlclose(dl);
    // dlsym also searches dependencies. Without the base test, a module lacking DllMain could run
    // the one of a library it links to.
    return sym && base_of(sym) == base ? sym : nullptr;
}

typedef BOOL (*DllMainFn)(HINSTANCE, DWORD, LPVOID);

BOOL call_dllmain(HMODULE h, DWORD reason) {
    if (void* p = own_symbol(h, "DllMain")) return reinterpret_cast<DllMainFn>(p)(h, reason, nullptr);
    // A module without DllMain counts as having agreed.
    return TRUE;
}

// Checks a path given to the loader; answers the UTF-8 path or sets the error.
bool check_path(LPCWSTR path, std::string& out) {
    if (!path) {
        fail(ERROR_INVALID_PARAMETER, "no path");
        return false;
    }
    out = core::to_utf8(path);
    // "foo.so", like an empty path, gives ERROR_MOD_NOT_FOUND, while "lib/foo.so" gives
    // ERROR_BAD_PATHNAME.
    if (out.empty() || out[0] != '/') {
        if (out.find('/') == std::string::npos)
            fail(ERROR_MOD_NOT_FOUND, "'" + out + "': modules are loaded by absolute path only");
        else
            fail(ERROR_BAD_PATHNAME, "'" + out + "': a relative path is refused; give an absolute path");
        return false;
    }
    struct stat sb {};
    if (::stat(out.c_str(), &sb) != 0) {
        fail(ERROR_MOD_NOT_FOUND, out + ": no such file");
        return false;
    }
    if (!S_ISREG(sb.st_mode)) {
        fail(ERROR_BAD_EXE_FORMAT, out + ": not a regular file");
        return false;
    }
    if (::access(out.c_str(), R_OK) != 0) {
        fail(ERROR_ACCESS_DENIED, out + ": cannot be read");
        return false;
    }
    // Only what nobody but root and the user can have placed there is loaded.
    if (std::string why; !core::trusted_path(out, &why)) {
        fail(ERROR_ACCESS_DENIED, out + ": not loaded, as it may have been changed by someone else: " + why);
        return false;
    }
    return true;
}

// Reads the whole file into memory and parses its resources; no code in it is run. The file
// becomes a handle only once parsing has succeeded.
HMODULE load_datafile(LPCWSTR path) {
    std::string p;
    if (!check_path(path, p)) return nullptr;
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail(ERROR_ACCESS_DENIED, p + ": cannot be opened");
        return nullptr;
    }
    struct stat sb {};
    if (::fstat(fd, &sb) != 0 || sb.st_size > kMaxDataFile) {
        ::close(fd);
        fail(ERROR_BAD_EXE_FORMAT, p + ": not a resource data file (too large)");
        return nullptr;
    }
    auto df = std::make_unique<DataFile>();
    df->path = p;
    const size_t size = size_t(sb.st_size);
    // Rounds up to whole 8-byte words: 13 bytes take 2 words, 16 take 3, and an empty file still
    // gets 1.
    df->bytes.reset(new uint64_t[size / 8 + 1]);
    auto* bytes = reinterpret_cast<unsigned char*>(df->bytes.get());
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, bytes + got, size - got);
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    std::string why;
    // The size test comes first, so a partly read image is never parsed.
    if (got != size || !win::res::parse_image(bytes, size, df->table, &why)) {
        fail(ERROR_BAD_EXE_FORMAT, p + ": damaged resource data file: " + (why.empty() ? "short read" : why));
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> g(lock());
    // From here the set owns the object, until FreeLibrary deletes it.
    DataFile* raw = df.release();
    datafiles().insert(raw);
    return reinterpret_cast<HMODULE>(reinterpret_cast<uintptr_t>(raw) | 1);
}

// A name with a slash must equal the whole path, otherwise only the file name is compared, with
// case. Modules recorded here are searched before the loader's full list. The caller holds the
// lock.
HMODULE find_by_name(const std::string& name) {
    const bool full = name.find('/') != std::string::npos;
    for (const auto& [base, m] : loaded()) {
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is the file
        // name.
        const std::string file = m.path.substr(m.path.rfind('/') + 1);
        if (full ? m.path == name : file == name) return reinterpret_cast<HMODULE>(base);
    }
    struct Search {
        const std::string* name;
        bool full;
        uintptr_t found;
    } s{&name, full, 0};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* s = static_cast<Search*>(data);
            // The main program is listed with an empty name and is passed over.
            if (!info->dlpi_name || !*info->dlpi_name) return 0;
            const std::string path = info->dlpi_name;
            const std::string file = path.substr(path.rfind('/') + 1);
            if (!(s->full ? path == *s->name : file == *s->name)) return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD) {
                    // Any address inside the first loaded segment serves, as base_of turns it into
                    // the mapping address used for handles. Returning 1 ends the walk.
                    s->found = base_of(reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr));
                    return 1;
                }
            return 0;
        },
        &s);
    return reinterpret_cast<HMODULE>(s.found);
}

}  // namespace

namespace win::res {

const Table* datafile_table(HMODULE module) {
    if (!is_datafile_handle(module)) return nullptr;
    std::lock_guard<std::recursive_mutex> g(lock());
    DataFile* df = datafile_of(module);
    // The pointer goes into the DataFile itself and is valid only until FreeLibrary is called on
    // the handle.
    return df ? &df->table : nullptr;
}

HMODULE program_module() { return reinterpret_cast<HMODULE>(program_base()); }

}  // namespace win::res

namespace win {

// Belongs to the calling thread; LoadLibraryW and LoadLibraryExW clear it when they start.
std::string module_load_error() { return load_error; }

}  // namespace win

// Loads the module or adds a reference to it. The lock is held across dlopen and DllMain, so
// another thread cannot obtain the module from these functions before its attach has finished.
HMODULE LoadLibraryW(LPCWSTR path) {
    load_error.clear();
    std::string p;
    if (!check_path(path, p)) return nullptr;
    std::lock_guard<std::recursive_mutex> g(lock());
    void* dl = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        const char* e = dlerror();
        fail(ERROR_BAD_EXE_FORMAT, e ? e : p + ": cannot be loaded");
        return nullptr;
    }
    const uintptr_t base = base_of_dl(dl);
    if (!base) {
        dlclose(dl);
        fail(ERROR_BAD_EXE_FORMAT, p + ": no module address");
        return nullptr;
    }
    HMODULE h = reinterpret_cast<HMODULE>(base);
    // Modules are told apart by base address, so a second path to the same file finds the first
    // record. DllMain is not run again: two loads leave refs at 2 and one loader reference.
    if (auto it = loaded().find(base); it != loaded().end()) {
        if (it->second.refs != LONG_MAX) ++it->second.refs;
        dlclose(dl);  // the record holds one reference of the loader
        return h;
    }
    // Recorded before DllMain runs, so that calls made from inside it already find the module.
    loaded()[base] = Loaded{dl, p, 1};
    if (!call_dllmain(h, DLL_PROCESS_ATTACH)) {
        // A refused attach is followed by a detach while the code is still mapped; only then are
        // the record and the mapping dropped.
        call_dllmain(h, DLL_PROCESS_DETACH);
        loaded().erase(base);
        dlclose(dl);
        fail(ERROR_DLL_INIT_FAILED, p + ": DllMain refused the process attach");
        return nullptr;
    }
    return h;
}

HMODULE LoadLibraryExW(LPCWSTR path, HANDLE file, DWORD flags) {
    load_error.clear();
    if (file) {
        fail(ERROR_INVALID_PARAMETER, "the file argument must be null");
        return nullptr;
    }
    // Tested before DONT_RESOLVE_DLL_REFERENCES, so a data file flag wins when both are given.
    if (flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
        return load_datafile(path);
    if (flags & DONT_RESOLVE_DLL_REFERENCES) {
        fail(ERROR_INVALID_PARAMETER, "DONT_RESOLVE_DLL_REFERENCES is not supported");
        return nullptr;
    }
    return LoadLibraryW(path);
}

// Data files are not counted: each load made its own object, and one call deletes it. Modules are
// unloaded when the last reference goes.
BOOL FreeLibrary(HMODULE module) {
    std::lock_guard<std::recursive_mutex> g(lock());
    if (DataFile* df = datafile_of(module)) {
        datafiles().erase(df);
        df->magic = 0;
        delete df;
        return TRUE;
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(module);
    auto it = loaded().find(base);
    if (it == loaded().end()) {
        if (is_module(module)) return TRUE;  // linked with the program: stays
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A pinned module is never counted down. With refs at 2, the first call leaves 1 and returns;
    // the second reaches 0 and goes on to unload.
    if (it->second.refs == LONG_MAX || --it->second.refs > 0) return TRUE;
    void* dl = it->second.dl;
    call_dllmain(module, DLL_PROCESS_DETACH);
    // Erased by key rather than by iterator, since DllMain may have changed the map in between.
    // dlclose comes last because DllMain's code must still be mapped.
    loaded().erase(base);
    dlclose(dl);
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    // Windows passes export ordinals as pointer values below 0x10000; they are turned away before
    // the value is read as text.
    if (!name || reinterpret_cast<uintptr_t>(name) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> g(lock());
    if (!module) module = win::res::program_module();
    // Handles of data files fail here too, as they hold no callable symbols.
    if (!is_module(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* sym = own_symbol(module, name);
    if (!sym) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(sym);
}

// Recorded modules and data files answer with the path they were loaded by; the program and other
// libraries are asked of the system.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR name, DWORD size) {
    std::string path;
    {
        std::lock_guard<std::recursive_mutex> g(lock());
        if (!module) module = win::res::program_module();
        if (DataFile* df = datafile_of(module)) {
            path = df->path;
        } else if (auto it = loaded().find(reinterpret_cast<uintptr_t>(module)); it != loaded().end()) {
            path = it->second.path;
        } else if (reinterpret_cast<uintptr_t>(module) == program_base()) {
            char buf[PATH_MAX];
            const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
            // readlink adds no null, so the length it returned is used.
            if (n > 0) path.assign(buf, size_t(n));
        } else if (is_module(module)) {
            Dl_info info{};
            if (dladdr(module, &info) && info.dli_fname) {
                char buf[PATH_MAX];
                path = ::realpath(info.dli_fname, buf) ? buf : info.dli_fname;
            }
        } else {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
    }
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!name || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::u16string w = core::to_utf16(path);
    // Room for the null is required. A path of 10 units fits a size of 11 and returns 10; with
    // size 10 it is cut to 9 units and a null, and 10 is returned with ERROR_INSUFFICIENT_BUFFER.
    if (w.size() < size) {
        std::memcpy(name, w.data(), w.size() * 2);
        name[w.size()] = 0;
        return DWORD(w.size());
    }
    std::memcpy(name, w.data(), size_t(size - 1) * 2);
    name[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

// Adds no reference, so the handle does not keep the module loaded.
HMODULE GetModuleHandleW(LPCWSTR name) {
    if (!name) return win::res::program_module();
    std::lock_guard<std::recursive_mutex> g(lock());
    HMODULE h = find_by_name(core::to_utf8(name));
    if (!h) SetLastError(ERROR_MOD_NOT_FOUND);
    return h;
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module) {
    if (!module) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *module = nullptr;
    if ((flags & GET_MODULE_HANDLE_EX_FLAG_PIN) && (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::recursive_mutex> g(lock());
    HMODULE h = nullptr;
    if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
        // With this flag name is not text but an address inside the wanted module; a null address
        // finds nothing.
        h = reinterpret_cast<HMODULE>(base_of(name));
    } else {
        h = name ? find_by_name(core::to_utf8(name)) : win::res::program_module();
    }
    if (!h) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    if (!(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) {
        // Only modules recorded by LoadLibraryW have a count; for the program and its linked
        // libraries the flags change nothing.
        if (auto it = loaded().find(reinterpret_cast<uintptr_t>(h)); it != loaded().end()) {
            // Pinning is final: neither FreeLibrary nor a later load moves refs away from
            // LONG_MAX.
            if (flags & GET_MODULE_HANDLE_EX_FLAG_PIN) it->second.refs = LONG_MAX;
            else if (it->second.refs != LONG_MAX) ++it->second.refs;
        }
    }
    *module = h;
    return TRUE;
}

// Nothing to switch off, as call_dllmain is only used for process attach and detach.
BOOL DisableThreadLibraryCalls(HMODULE) { return TRUE; }
