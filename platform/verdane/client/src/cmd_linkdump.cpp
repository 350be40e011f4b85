// The hyperlinks of an object as one block of hyperlink records.
#include "cmd.h"

#include "frame.h"
#include "vob_hlink_internal.h"

#include <cstring>

using namespace vdclient;

extern "C" int cmd_utl_linkdump(vob_handle_t vob, vob_dbid_t object, vob_dbid_t hltype, int direction, stg_area_t area,
                                struct vob_hlink_info_s** records, int* count) {
    if (int c = enter("verdane.cmd.utl_linkdump", "hltype=" + std::to_string(hltype) + ",direction=" + std::to_string(direction)))
        return c;
    // Direction 1 asks for links from the object, 2 for links to it and 0 for both.
    if (!area || !count || direction < 0 || direction > 2) return VDCL_ST_BAD_ARGUMENT;
    return with_vob_read(vob, records, [&](vdstore::Vob& v) -> int {
        *records = nullptr;
        *count = 0;
        if (!v.has_object(object)) return TBS_ST_NOT_FOUND;
        std::string type;
        if (hltype) {
            for (auto& t : v.types(VDSTORE_MT_HYPERLINK_TYPE))
                if (t.dbid == hltype) type = t.name;
            // An unknown hltype has to stop here: an empty type name is what hltype 0 passes on,
            // so the search would otherwise run without the requested type.
            if (type.empty()) return TBS_ST_NOT_FOUND;
        }
        std::vector<vdstore::Hyperlink> links;
        if (direction != 2) links = v.hyperlinks_from(object, type);
        // One-way links are dropped on this side. So is a link from the object to itself, which
        // for direction 0 the first query has already covered.
        if (direction != 1)
            for (auto& h : v.hyperlinks_to(object, type))
                if (!h.arrow && h.from != object) links.push_back(std::move(h));
        if (links.empty()) return 0;
        // The records, then their texts, in one allocation.
        size_t bytes = links.size() * sizeof(vob_hlink_info_s);
        // The 3 counts the terminators: texts of 2, 3 and 0 characters take 8 bytes.
        for (auto& h : links) bytes += h.name.size() + h.from_text.size() + h.to_text.size() + 3;
        auto* block = static_cast<char*>(area_alloc(area, bytes));
        if (!block) return VDCL_ST_NO_MEMORY;
        auto* recs = reinterpret_cast<vob_hlink_info_s*>(block);
        char* next = block + links.size() * sizeof(vob_hlink_info_s);
        // Copies one text to the free end of the block and moves that end on. The size above
        // allows just the three texts of each link, so hlink_info must put no others.
        auto put = [&](const std::string& s) {
            char* p = next;
            std::memcpy(p, s.c_str(), s.size() + 1);
            next += s.size() + 1;
            return p;
        };
        try {
            for (size_t i = 0; i < links.size(); ++i) hlink_info(from_handle(vob), links[i], put, &recs[i]);
        } catch (...) {
            if (area == VDCL_HEAP_AREA) stg_free(block);
            throw;
        }
        *records = recs;
        *count = static_cast<int>(links.size());
        return 0;
    });
}
