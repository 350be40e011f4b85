// The path prefix map, kept in the site's registry.
#include "ntpfxmap.h"

#include "frame.h"

namespace vdclient {
namespace {

const char* kMapKey = "PrefixMap";

// The path with "/" separators and no trailing one; empty when not absolute.
std::string local_form(const char* path) {
    if (!path) return {};
    std::string p = path;
    for (char& c : p)
        if (c == '\\') c = '/';
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return !p.empty() && p[0] == '/' ? p : std::string();
}

}  // namespace
}  // namespace vdclient

using namespace vdclient;

extern "C" {

int ntpfxmap_register(const char* path) {
    if (int c = enter("verdane.ntpfxmap.register")) return c;
    const std::string p = local_form(path);
    if (p.empty()) return VDCL_ST_BAD_ARGUMENT;
    return reg_put(kMapKey, p, "1");
}

int ntpfxmap_unregister(const char* path) {
    if (int c = enter("verdane.ntpfxmap.unregister")) return c;
    const std::string p = local_form(path);
    if (p.empty()) return VDCL_ST_BAD_ARGUMENT;
    return reg_remove(kMapKey, p) ? 0 : VDCL_ST_NOT_MAPPED;
}

int ntpfxmap_convert(char* path, size_t size) {
    if (int c = enter("verdane.ntpfxmap.convert")) return c;
    const std::string p = local_form(path);
    if (p.empty()) return VDCL_ST_BAD_ARGUMENT;
    // The path itself or the nearest registered directory above it.
    for (std::string prefix = p;;) {
        if (reg_get(kMapKey, prefix)) return copy_out(p, path, size);
        const size_t slash = prefix.rfind('/');
        if (slash == 0 || slash == std::string::npos) return VDCL_ST_NOT_MAPPED;
        prefix.resize(slash);
    }
}

}  // extern "C"
