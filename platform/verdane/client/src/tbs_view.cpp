// The root of a view by its tag, from the store's tag registry.
#include "tbs.h"

#include "frame.h"

#include "vdstore/store.h"

#include <cstring>

using namespace vdclient;

extern "C" tbs_status_t tbs_view_root(char* buf, size_t size, const char* tag) {
    if (int c = enter("verdane.tbs.view_root")) return c;
    if (!buf || !tag) return TBS_ST_INVALID;
    if (size) buf[0] = '\0';
    std::string name = tag;
    if (!name.empty() && (name[0] == '/' || name[0] == '\\')) name.erase(0, 1);
    if (name.empty()) return TBS_ST_INVALID;
    return guarded([&] {
        auto t = vdstore::Registry::view_tag(name);
        if (!t) return static_cast<int>(TBS_ST_NOT_FOUND);
        const std::string root = t->root.string();
        if (root.size() + 1 > size) return static_cast<int>(TBS_ST_TOO_BIG);
        std::memcpy(buf, root.c_str(), root.size() + 1);
        return 0;
    });
}
