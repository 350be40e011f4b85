// Attribute types: their value descriptions as records of values, their
// creation, redefinition, reading and removal.
#include "vob_types_internal.h"
#include "vob_obj_internal.h"

#include "date.h"
#include "tbs.h"

#include <cstdlib>
#include <cstring>
#include <new>

using namespace vdclient;

namespace {

void* need_block(stg_area_t area, size_t size) {
    void* p = area_alloc(area, size);
    if (!p) throw std::bad_alloc();
    return p;
}

// Fills out with the value of the text in the kind's text form; its text or
// bytes in the area.
void to_value(int kind, const std::string& text, stg_area_t area, vob_value_t& out) {
    if (kind < vdstore::kValueInteger || kind > vdstore::kValueOpaque) invalid("A value needs a kind");
    if (parse_value(kind, text, &out) != 0) {
        // A time may also be given as a date text.
        int64_t when = 0;
        if (kind != vdstore::kValueTime || date_str_to_time2(text.c_str(), 0, &when) != TBS_ST_OK ||
            when < INT32_MIN || when > INT32_MAX)
            invalid("\"" + text + "\" is not a " + std::string(vdstore::value_kind_name(kind)) + " value");
        out = vob_value_t{};
        out.kind = kind;
        out.number = static_cast<int32_t>(when);
    }
    if (kind == vdstore::kValueString || kind == vdstore::kValueOpaque) {
        // parse_value points into text: the value keeps a copy in the area.
        auto* p = static_cast<char*>(need_block(area, text.size() + 1));
        std::memcpy(p, text.c_str(), text.size() + 1);
        if (kind == vdstore::kValueString) out.data.text = p;
        else out.data.bytes = p;
    }
}

// The text form of a value of the kind.
std::string to_text(int kind, const vob_value_t& v) {
    if (v.kind != kind) invalid("A value of kind " + std::to_string(v.kind) + " in a description of kind " + std::to_string(kind));
    std::string text;
    if (value_text(&v, &text) != 0) invalid("A value of kind " + std::to_string(kind) + " without its text");
    return text;
}

// Frees the heap blocks of a value, not the value itself.
void release_value(vob_value_t* v) {
    if (!v) return;
    if (v->kind == vdstore::kValueString) stg_free(v->data.text);
    if (v->kind == vdstore::kValueOpaque) stg_free(v->data.bytes);
}

void release(vob_attype_vinfo_t& r) {
    for (vob_value_t* v : {r.default_value, r.lower, r.upper}) {
        release_value(v);
        stg_free(v);
    }
    for (int i = 0; r.values && i < r.value_count; ++i) release_value(&r.values[i]);
    stg_free(r.values);
    r = vob_attype_vinfo_t{};
}

// The record of a description, built in the area; nothing of it is left
// in the heap area when it cannot be built.
vob_attype_vinfo_t make_record(const vdstore::AttributeType& t, stg_area_t area) {
    vob_attype_vinfo_t r{};
    r.kind = t.kind;
    try {
        auto one = [&](const std::optional<std::string>& text, vob_value_t*& slot) {
            if (!text) return;
            slot = static_cast<vob_value_t*>(need_block(area, sizeof(vob_value_t)));
            *slot = vob_value_t{};
            to_value(t.kind, *text, area, *slot);
        };
        one(t.default_value, r.default_value);
        one(t.lower, r.lower);
        r.lower_exclusive = t.lower_exclusive;
        one(t.upper, r.upper);
        r.upper_exclusive = t.upper_exclusive;
        if (!t.allowed.empty()) {
            r.values = static_cast<vob_value_t*>(need_block(area, t.allowed.size() * sizeof(vob_value_t)));
            for (const std::string& a : t.allowed) {
                r.values[r.value_count] = vob_value_t{};
                to_value(t.kind, a, area, r.values[r.value_count]);
                ++r.value_count;
            }
        }
    } catch (...) {
        if (area == VDCL_HEAP_AREA) release(r);
        throw;
    }
    return r;
}

// The description a record gives, for the type of the name.
vdstore::AttributeType description(const vob_attype_vinfo_t& r, vdstore::AttributeType t) {
    if (r.value_count < 0 || (r.value_count && !r.values)) invalid("A value list without values");
    t.kind = r.kind;
    auto text = [&](const vob_value_t* v) -> std::optional<std::string> {
        if (!v) return std::nullopt;
        return to_text(r.kind, *v);
    };
    t.default_value = text(r.default_value);
    t.lower = text(r.lower);
    t.lower_exclusive = r.lower_exclusive != 0;
    t.upper = text(r.upper);
    t.upper_exclusive = r.upper_exclusive != 0;
    t.allowed.clear();
    for (int i = 0; i < r.value_count; ++i) t.allowed.push_back(to_text(r.kind, r.values[i]));
    return t;
}

vdstore::AttributeType current(vdstore::Vob& v, vob_dbid_t dbid) {
    return *v.attribute_type(need_type(v, dbid, VDSTORE_MT_ATTRIBUTE_TYPE).name);
}

}  // namespace

extern "C" {

int vob_attype_create(vob_handle_t vob, const char* name, int occurs, int globalness, int reserved, int master_kind,
                      const vob_attype_vinfo_t* vinfo, const char* /*view_tag*/, const struct vob_event_info_s* event,
                      vob_dbid_t* dbid) {
    const Shape shape{occurs, 0, globalness, master_kind, reserved};
    if (int c = enter("verdane.vob.attype_create", shape_detail(shape))) return c;
    return guarded([&] {
        vdstore::Vob& v = need_vob(vob);
        if (!name || !*name || !vinfo || !dbid) return int(VDCL_ST_BAD_ARGUMENT);
        vdstore::AttributeType def;
        def.type.mtype = VDSTORE_MT_ATTRIBUTE_TYPE;
        def.type.name = name;
        def.type.comment = event_comment(event);
        apply_shape(v, def.type, shape);
        def = description(*vinfo, def);
        *dbid = v.make_attribute_type(def, false).type.dbid;
        return 0;
    });
}

int vob_attype_redefine(vob_handle_t vob, vob_dbid_t dbid, int occurs, int globalness, int reserved, int master_kind,
                        const vob_attype_vinfo_t* vinfo, const char* /*view_tag*/,
                        const struct vob_event_info_s* /*event*/) {
    const Shape shape{occurs, 0, globalness, master_kind, reserved};
    if (int c = enter("verdane.vob.attype_redefine", shape_detail(shape))) return c;
    return guarded([&] {
        vdstore::Vob& v = need_vob(vob);
        vdstore::AttributeType def = current(v, dbid);
        if (!vinfo) return int(VDCL_ST_BAD_ARGUMENT);
        apply_shape(v, def.type, shape);
        v.make_attribute_type(description(*vinfo, def), true);
        return 0;
    });
}

int vob_attype_delete(vob_handle_t vob, vob_dbid_t dbid, int rmall, const char* /*view_tag*/,
                      const struct vob_event_info_s* /*event*/) {
    return delete_type("verdane.vob.attype_delete", vob, dbid, VDSTORE_MT_ATTRIBUTE_TYPE, rmall);
}

int vob_attype_get_info(vob_handle_t vob, vob_dbid_t dbid, stg_area_t area, vob_attype_vinfo_t* vinfo) {
    if (int c = enter("verdane.vob.attype_get_info", area == VDCL_HEAP_AREA ? "area=1" : "area")) return c;
    return guarded([&] {
        vdstore::Vob& v = need_vob(vob);
        vdstore::AttributeType t = current(v, dbid);
        if (!area || !vinfo) return int(VDCL_ST_BAD_ARGUMENT);
        *vinfo = make_record(t, area);
        return 0;
    });
}

int vob_attype_strs_to_vinfo(const char* kind, const char* default_value, const char* lower, int lower_exclusive,
                             const char* upper, int upper_exclusive, const char* const* values, int count, int quoted,
                             vob_attype_vinfo_t* vinfo) {
    if (int c = enter("verdane.vob.attype_strs_to_vinfo", "count=" + std::to_string(count) + ",quoted=" + std::to_string(quoted)))
        return c;
    if (!vinfo || count < 0 || (count && !values)) return VDCL_ST_BAD_ARGUMENT;
    for (int i = 0; i < count; ++i)
        if (!values[i]) return VDCL_ST_BAD_ARGUMENT;
    return guarded([&] {
        vdstore::AttributeType t;
        t.kind = vdstore::kValueNone;
        for (int k = vdstore::kValueInteger; kind && k <= vdstore::kValueOpaque; ++k)
            if (std::strcmp(kind, vdstore::value_kind_name(k)) == 0) t.kind = k;
        if (kind && t.kind == vdstore::kValueNone) invalid("Unknown value kind \"" + std::string(kind) + "\"");
        auto text = [&](const char* s) -> std::optional<std::string> {
            if (!s) return std::nullopt;
            std::string v = s;
            if (quoted && t.kind == vdstore::kValueString && v.size() >= 2 && v.front() == '"' && v.back() == '"')
                v = v.substr(1, v.size() - 2);
            return v;
        };
        t.default_value = text(default_value);
        t.lower = text(lower);
        t.lower_exclusive = lower_exclusive != 0;
        t.upper = text(upper);
        t.upper_exclusive = upper_exclusive != 0;
        for (int i = 0; i < count; ++i) t.allowed.push_back(*text(values[i]));
        *vinfo = make_record(t, VDCL_HEAP_AREA);
        return 0;
    });
}

int vob_attype_free_vinfo(vob_attype_vinfo_t* vinfo) {
    if (int c = enter("verdane.vob.attype_free_vinfo")) return c;
    if (!vinfo) return VDCL_ST_BAD_ARGUMENT;
    release(*vinfo);
    return 0;
}

}  // extern "C"
