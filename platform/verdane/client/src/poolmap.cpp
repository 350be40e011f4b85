// Storage-pool maps out of map texts and mount options.
#include "poolmap.h"

#include "frame.h"

#include <cstring>

namespace vdclient {
namespace {

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = text.find(sep, start)) != std::string::npos; start = at + 1)
        out.push_back(text.substr(start, at - start));
    out.push_back(text.substr(start));
    return out;
}

int crack(stg_area_t area, const std::string& map, poolmap_pool_t** pools, int* count) {
    *pools = nullptr;
    *count = 0;
    if (map.empty()) return 0;
    std::vector<std::string> texts;  // name, path, name, path ...
    for (const auto& piece : split(map, ';')) {
        const size_t eq = piece.find('=');
        if (eq == 0 || eq == std::string::npos || eq + 1 == piece.size()) return VDCL_ST_BAD_MAP;
        texts.push_back(piece.substr(0, eq));
        texts.push_back(piece.substr(eq + 1));
    }
    const size_t n = texts.size() / 2;
    size_t bytes = n * sizeof(poolmap_pool_t);
    for (const auto& t : texts) bytes += t.size() + 1;
    auto* out = static_cast<poolmap_pool_t*>(area_alloc(area, bytes));
    if (!out) return VDCL_ST_NO_MEMORY;
    char* p = reinterpret_cast<char*>(out + n);
    for (size_t i = 0; i < texts.size(); ++i) {
        std::memcpy(p, texts[i].c_str(), texts[i].size() + 1);
        (i % 2 ? out[i / 2].path : out[i / 2].name) = p;
        p += texts[i].size() + 1;
    }
    *pools = out;
    *count = static_cast<int>(n);
    return 0;
}

}  // namespace
}  // namespace vdclient

using namespace vdclient;

extern "C" {

int poolmap_crack_mapstring(stg_area_t area, const char* map, poolmap_pool_t** pools, int* count) {
    if (int c = enter("verdane.poolmap.crack_mapstring")) return c;
    if (!area || !map || !pools || !count) return VDCL_ST_BAD_ARGUMENT;
    return guarded([&] { return crack(area, map, pools, count); });
}

int poolmap_crack_mntopts(stg_area_t area, const char* options, poolmap_pool_t** pools, int* count) {
    if (int c = enter("verdane.poolmap.crack_mntopts")) return c;
    if (!area || !options || !pools || !count) return VDCL_ST_BAD_ARGUMENT;
    return guarded([&] {
        static const std::string kOption = "poolmap=";
        for (const auto& o : split(options, ','))
            if (o.compare(0, kOption.size(), kOption) == 0) return crack(area, o.substr(kOption.size()), pools, count);
        *pools = nullptr;
        *count = 0;
        return 0;
    });
}

}  // extern "C"
