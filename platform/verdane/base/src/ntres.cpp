// The resource-library loader: a module's texts in its own language come from
// a resource data file beside it.
#include "ntres.h"

#include "internal.h"
#include "win/module.h"


#include <string>

extern "C" HINSTANCE nt_load_resource_dll(HINSTANCE module, int flags) {
    if (vdbase::enter("verdane.nt.load_resource_dll")) return nullptr;
    if (!module || flags != 0) return nullptr;
    char16_t buffer[4096];
    DWORD n = GetModuleFileNameW(module, buffer, sizeof buffer / sizeof buffer[0]);
    if (n == 0 || n >= sizeof buffer / sizeof buffer[0] - 1) return nullptr;
    std::u16string path(buffer, n);
    size_t slash = path.rfind(u'/');
    size_t dot = path.rfind(u'.');
    if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) path.resize(dot);
    path += u".res";
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
}
