// tlvdregsvr: registers a server module into the site (TLVD_SITE) by calling
// its DllRegisterServer, or unregisters it (-u) by calling DllUnregisterServer.
#include "win/module.h"
#include "win/objbase.h"
#include "win/oleauto.h"
#include "core/utf.h"
#include "win/typelib.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Loads the named module and calls one of its two registration entry points, then turns the
// outcome into the exit codes listed here. main settles the arguments before it loads anything, so
// bad usage never runs code of the module. When the call fails, print_error writes the code, with
// words from code_text where it has some, and after it the description left as error info. Success
// is reported on standard output, errors on standard error.
void usage(FILE* out) {
    std::fprintf(out,
                 "usage: tlvdregsvr [-u] <absolute module path>\n"
                 "  Registers a server module into the site named by TLVD_SITE by calling\n"
                 "  its DllRegisterServer; -u unregisters it (DllUnregisterServer).\n"
                 "  The module is loaded from the given absolute path only.\n"
                 "exit codes: 0 done, 1 the call failed, 2 bad usage, 3 the module could\n"
                 "  not be loaded or has no such entry point.\n");
}

// What a code that registration commonly meets means, when no error info came with it.
const char* code_text(HRESULT hr) {
    // The Win32 codes are compared in their HRESULT form; access denied, 5, arrives as 0x80070005.
    // For a code not listed the null answer makes print_error show the number alone.
    switch (hr) {
    case HRESULT_FROM_WIN32(ERROR_BADDB): return "the registry store is not a database";
    case HRESULT_FROM_WIN32(ERROR_REGISTRY_CORRUPT): return "the registry store is damaged";
    case HRESULT_FROM_WIN32(ERROR_CANTOPEN): return "the registry store cannot be opened";
    case HRESULT_FROM_WIN32(ERROR_CANTREAD): return "the registry store cannot be read";
    case HRESULT_FROM_WIN32(ERROR_CANTWRITE): return "the registry store cannot be written";
    case HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED): return "access denied";
    case HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND): return "the module has no registry script";
    case TYPE_E_CANTLOADLIBRARY: return "the type-library file is missing or cannot be read";
    case TYPE_E_TYPEMISMATCH: return "the type-library file does not match the module";
    default: return nullptr;
    }
}

void print_error(const char* what, HRESULT hr) {
    const char* text = code_text(hr);
    if (text) std::fprintf(stderr, "tlvdregsvr: %s failed: 0x%08X (%s)\n", what, static_cast<unsigned>(hr), text);
    else std::fprintf(stderr, "tlvdregsvr: %s failed: 0x%08X\n", what, static_cast<unsigned>(hr));
    IErrorInfo* info = nullptr;
    // GetErrorInfo takes the error object away from the current thread and passes its reference to
    // the caller. It must therefore run on the thread that made the failing call, and info is
    // released below.
    if (GetErrorInfo(0, &info) == S_OK && info) {
        BSTR d = nullptr;
        if (SUCCEEDED(info->GetDescription(&d)) && d && SysStringLen(d))
            std::fprintf(stderr, "tlvdregsvr: %s\n", core::to_utf8(std::u16string_view(d, SysStringLen(d))).c_str());
        // d may still be null here, which SysFreeString accepts.
        SysFreeString(d);
        info->Release();
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    const char* path = nullptr;
    // The first argument that settles the matter ends the run: "-u --help" prints the usage and
    // exits with 0, but "-x --help" exits with 2.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            usage(stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "-u")) {
            unregister = true;
        } else if (argv[i][0] == '-' && argv[i][1]) {
            std::fprintf(stderr, "tlvdregsvr: unknown option %s\n", argv[i]);
            usage(stderr);
            return 2;
        } else if (path) {
            std::fprintf(stderr, "tlvdregsvr: one module path only\n");
            usage(stderr);
            return 2;
        } else {
            path = argv[i];
        }
    }
    if (!path) {
        usage(stderr);
        return 2;
    }
    // A lone "-" passes the loop as a path and is turned away here.
    if (path[0] != '/') {
        std::fprintf(stderr, "tlvdregsvr: %s: the module path must be absolute\n", path);
        return 2;
    }
    std::u16string wpath = core::to_utf16(path);
    HMODULE m = LoadLibraryW(wpath.c_str());
    if (!m) {
        std::fprintf(stderr, "tlvdregsvr: cannot load %s: %s\n", path, win::module_load_error().c_str());
        return 3;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    // Both entry points have the same signature, so one function type serves for either.
    auto fn = reinterpret_cast<LPFNREGISTERSERVER>(reinterpret_cast<void*>(GetProcAddress(m, entry)));
    if (!fn) {
        std::fprintf(stderr, "tlvdregsvr: %s has no %s\n", path, entry);
        FreeLibrary(m);
        return 3;
    }
    CoInitialize(nullptr);
    HRESULT hr = fn();
    int rc = 0;
    if (FAILED(hr)) {
        print_error(entry, hr);
        rc = 1;
    } else {
        std::printf("%s: %s succeeded\n", path, entry);
    }
    // COM is closed while the module is still mapped, since whatever it may still hold from the
    // module needs that code to be released.
    CoUninitialize();
    FreeLibrary(m);
    return rc;
}
