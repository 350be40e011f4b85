// Registry entries over the tag registry, the views and the VOBs.
#include "rgy.h"

#include "frame.h"

#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace vdclient {
namespace {

struct RgyEntry : Object {
    int kind = 0;
    std::map<int, std::string> texts;
    std::map<int, vdstore::Uuid> uuids;
};

// An entry of the store's registry: its text fields, the uuid fields also
// as uuids, the string list as field 18 (its items joined by ","), a VOB
// tag's mounted flag as field 19 ("1" or "0").
RgyEntry entry_of_store(const vdstore::RegistryEntry& r, const std::map<std::string, bool>& mounted) {
    RgyEntry e;
    e.kind = r.kind;
    for (const auto& [field, text] : r.fields) {
        if (field == RGY_FIELD_VIEW_UUID || field == RGY_FIELD_REPLICA_UUID || field == RGY_FIELD_FAMILY_UUID) {
            if (auto u = vdstore::Uuid::parse(text)) e.uuids[field] = *u;
        }
        e.texts[field] = text;
    }
    // A tag entry names where its view or VOB is by its global path only; a
    // tag made without a comment has no comment field.
    if (r.kind == RGY_KIND_VIEW_TAG || r.kind == RGY_KIND_VOB_TAG) {
        e.texts.erase(RGY_FIELD_STORAGE_PATH);
        auto c = e.texts.find(RGY_FIELD_COMMENT);
        if (c != e.texts.end() && c->second.empty()) e.texts.erase(c);
    }
    // Tags of older registries name no host: the site has one.
    if (e.texts[RGY_FIELD_HOST].empty()) e.texts[RGY_FIELD_HOST] = vdstore::current_host();
    std::string joined;
    for (const auto& s : r.strings) joined += (joined.empty() ? "" : ",") + s;
    if (!joined.empty()) e.texts[RGY_FIELD_STRINGS] = joined;
    if (r.kind == RGY_KIND_VOB_TAG) {
        auto m = mounted.find(r.fields.count(RGY_FIELD_TAG) ? r.fields.at(RGY_FIELD_TAG) : "");
        e.texts[RGY_FIELD_MOUNTED] = m != mounted.end() && m->second ? "1" : "0";
    }
    return e;
}

// Every entry of the kind in the region (empty: all; object kinds: all), read
// now; object entries only for views and VOBs whose storage exists.
std::vector<RgyEntry> entries_of(int kind, const char* region_in) {
    const bool object = kind == RGY_KIND_VIEW_OBJECT || kind == RGY_KIND_VOB_OBJECT;
    const std::string region = region_in && !object ? region_in : "";
    std::map<std::string, bool> mounted;
    if (kind == RGY_KIND_VOB_TAG)
        for (const auto& t : vdstore::Registry::vob_tags(region)) mounted[t.tag] = t.mounted;
    std::vector<RgyEntry> out;
    std::error_code ec;
    for (const auto& r : vdstore::Registry::entries(kind, region)) {
        if (object) {
            const fs::path storage = r.fields.count(RGY_FIELD_STORAGE_PATH) ? r.fields.at(RGY_FIELD_STORAGE_PATH) : "";
            if (kind == RGY_KIND_VIEW_OBJECT ? !fs::is_directory(storage, ec) : !fs::is_regular_file(storage / "vob.db", ec))
                continue;
        }
        out.push_back(entry_of_store(r, mounted));
    }
    return out;
}

bool known_kind(int kind) { return kind >= RGY_KIND_VIEW_OBJECT && kind <= RGY_KIND_VOB_TAG; }

std::string detail(int kind, int flags, int max) {
    return "kind=" + std::to_string(kind) + ",flags=" + std::to_string(flags) + ",max=" + std::to_string(max);
}

// One call of a lookup or walk over the entries that pass `keep`.
int lookup(int kind, const char* region, rgy_cursor_t* cursor, int max, rgy_entry_t* entries, int* count,
           const std::function<bool(const RgyEntry&)>& keep) {
    if (!known_kind(kind) || (!entries && max > 0)) return VDCL_ST_BAD_ARGUMENT;
    return guarded([&] {
        return walk<RgyEntry>(
            Kind::rgy_cursor, 0, cursor, max, RGY_MAX_BATCH, count,
            [&] {
                std::vector<RgyEntry> all = entries_of(kind, region), out;
                for (auto& e : all)
                    if (keep(e)) out.push_back(std::move(e));
                return out;
            },
            [&](const RgyEntry& e, int i) {
                entries[i] = to_handle<rgy_entry_t>(add_object(Kind::rgy_entry, std::make_unique<RgyEntry>(e)));
            });
    });
}

RgyEntry* entry_of(rgy_entry_t e) { return find_as<RgyEntry>(from_handle(e), Kind::rgy_entry); }

const RgyEntry* first_with_uuid(const std::vector<RgyEntry>& all, const tbs_uuid_t& uuid) {
    const vdstore::Uuid u = from_uuid(uuid);
    for (const auto& e : all)
        for (const auto& [f, v] : e.uuids)
            if (v == u) return &e;
    return nullptr;
}

}  // namespace
}  // namespace vdclient

using namespace vdclient;

extern "C" {

int rgy_get_default_region(size_t size, char* region) {
    if (int c = enter("verdane.rgy.get_default_region")) return c;
    return guarded([&] { return copy_out(vdstore::Registry::default_region(), region, size); });
}

int rgy_get_entry(int kind, int flags, const char* region, rgy_cursor_t* cursor, int max, rgy_entry_t* entries,
                  int* count) {
    if (int c = enter("verdane.rgy.get_entry", detail(kind, flags, max))) return c;
    return lookup(kind, region, cursor, max, entries, count, [](const RgyEntry&) { return true; });
}

int rgy_findbystring_entry(int kind, int flags, const char* region, int field, const char* value,
                           rgy_cursor_t* cursor, int max, rgy_entry_t* entries, int* count) {
    if (int c = enter("verdane.rgy.findbystring_entry", detail(kind, flags, max))) return c;
    if (!value) return VDCL_ST_BAD_ARGUMENT;
    const std::string v = value;
    return lookup(kind, region, cursor, max, entries, count, [&](const RgyEntry& e) {
        auto it = e.texts.find(field);
        return it != e.texts.end() && it->second == v;
    });
}

int rgy_findbyuuid_entry(int kind, int flags, const char* region, int field, const tbs_uuid_t* value,
                         rgy_cursor_t* cursor, int max, rgy_entry_t* entries, int* count) {
    if (int c = enter("verdane.rgy.findbyuuid_entry", detail(kind, flags, max))) return c;
    if (!value) return VDCL_ST_BAD_ARGUMENT;
    const vdstore::Uuid v = from_uuid(*value);
    return lookup(kind, region, cursor, max, entries, count, [&](const RgyEntry& e) {
        auto it = e.uuids.find(field);
        return it != e.uuids.end() && it->second == v;
    });
}

int rgy_close_cursor(rgy_cursor_t cursor) {
    if (int c = enter("verdane.rgy.close_cursor")) return c;
    return remove_object(from_handle(cursor), Kind::rgy_cursor) ? 0 : VDCL_ST_BAD_HANDLE;
}

int rgy_create_entry(int kind, int flags, rgy_entry_t* entry) {
    if (int c = enter("verdane.rgy.create_entry", "kind=" + std::to_string(kind))) return c;
    if (!entry || !known_kind(kind)) return VDCL_ST_BAD_ARGUMENT;
    auto e = std::make_unique<RgyEntry>();
    e->kind = kind;
    *entry = to_handle<rgy_entry_t>(add_object(Kind::rgy_entry, std::move(e)));
    return 0;
}

int rgy_delete_entry(rgy_entry_t* entry) {
    if (int c = enter("verdane.rgy.delete_entry")) return c;
    if (!entry) return VDCL_ST_BAD_ARGUMENT;
    const bool had = remove_object(from_handle(*entry), Kind::rgy_entry);
    *entry = nullptr;
    return had ? 0 : VDCL_ST_BAD_HANDLE;
}

int rgy_getstring_from_entry_const(rgy_entry_t entry, int field, const char** text) {
    if (int c = enter("verdane.rgy.getstring_from_entry_const")) return c;
    RgyEntry* e = entry_of(entry);
    if (!e) return VDCL_ST_BAD_HANDLE;
    if (!text) return VDCL_ST_BAD_ARGUMENT;
    auto it = e->texts.find(field);
    if (it == e->texts.end()) return RGY_ST_NO_FIELD;
    *text = it->second.c_str();
    return 0;
}

int rgy_getstring_from_entry(rgy_entry_t entry, int field, size_t size, char* buf) {
    if (int c = enter("verdane.rgy.getstring_from_entry")) return c;
    RgyEntry* e = entry_of(entry);
    if (!e) return VDCL_ST_BAD_HANDLE;
    auto it = e->texts.find(field);
    if (it == e->texts.end()) return RGY_ST_NO_FIELD;
    return copy_out(it->second, buf, size);
}

int rgy_setstring_in_entry(rgy_entry_t entry, int field, const char* text) {
    if (int c = enter("verdane.rgy.setstring_in_entry")) return c;
    RgyEntry* e = entry_of(entry);
    if (!e || !text) return RGY_ST_WRITE_FAILED;
    e->texts[field] = text;
    return 0;
}

static int get_uuid(const char* name, rgy_entry_t entry, int field, tbs_uuid_t* uuid) {
    if (int c = enter(name)) return c;
    RgyEntry* e = entry_of(entry);
    if (!e) return VDCL_ST_BAD_HANDLE;
    if (!uuid) return VDCL_ST_BAD_ARGUMENT;
    auto it = e->uuids.find(field);
    if (it == e->uuids.end()) return RGY_ST_NO_FIELD;
    *uuid = to_uuid(it->second);
    return 0;
}

int rgy_getuuid_from_entry(rgy_entry_t entry, int field, tbs_uuid_t* uuid) {
    return get_uuid("verdane.rgy.getuuid_from_entry", entry, field, uuid);
}

int rgy_getuuid_from_entry_fast(rgy_entry_t entry, int field, tbs_uuid_t* uuid) {
    return get_uuid("verdane.rgy.getuuid_from_entry_fast", entry, field, uuid);
}

int rgy_getinfo_by_uuid(int kind, const char* region, const tbs_uuid_t* uuid, int field, size_t size, char* buf) {
    if (int c = enter("verdane.rgy.getinfo_by_uuid", "kind=" + std::to_string(kind))) return c;
    if (!uuid || !known_kind(kind)) return VDCL_ST_BAD_ARGUMENT;
    return guarded([&] {
        const auto all = entries_of(kind, region);
        const RgyEntry* e = first_with_uuid(all, *uuid);
        if (!e) return static_cast<int>(VDCL_ST_NO_ENTRY);
        auto it = e->texts.find(field);
        if (it == e->texts.end()) return RGY_ST_NO_FIELD;
        return copy_out(it->second, buf, size);
    });
}

int rgy_getuuid_by_uuid(int kind, const char* region, const tbs_uuid_t* uuid, int field, tbs_uuid_t* out) {
    if (int c = enter("verdane.rgy.getuuid_by_uuid", "kind=" + std::to_string(kind))) return c;
    if (!uuid || !out || !known_kind(kind)) return VDCL_ST_BAD_ARGUMENT;
    return guarded([&] {
        const auto all = entries_of(kind, region);
        const RgyEntry* e = first_with_uuid(all, *uuid);
        if (!e) return static_cast<int>(VDCL_ST_NO_ENTRY);
        auto it = e->uuids.find(field);
        if (it == e->uuids.end()) return RGY_ST_NO_FIELD;
        *out = to_uuid(it->second);
        return 0;
    });
}

}  // extern "C"
