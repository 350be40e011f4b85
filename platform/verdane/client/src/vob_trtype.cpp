// Trigger types: the whole record read into a caller's area, freed, and
// written back as the type's new definition.
#include "vob_types_internal.h"

#include "tbs.h"

#include <cstring>
#include <new>

using namespace vdclient;

namespace {

constexpr int kMaxOp = 8 * 32;

const struct {
    int number;
    const char* name;
} kOps[] = {{VDSTORE_OP_CHECKOUT, "checkout"}, {VDSTORE_OP_CHECKIN, "checkin"}, {VDSTORE_OP_UNCHECKOUT, "uncheckout"}};

bool has_op(const vob_trtype_info_t& r, int n) { return (r.ops[(n - 1) / 32] >> ((n - 1) % 32)) & 1u; }

template <class T> T* need_array(stg_area_t area, size_t n) {
    if (n == 0) return nullptr;
    auto* p = static_cast<T*>(area_alloc(area, n * sizeof(T)));
    if (!p) throw std::bad_alloc();
    std::memset(static_cast<void*>(p), 0, n * sizeof(T));
    return p;
}

char* need_text(stg_area_t area, const std::string& text) {
    char* p = need_array<char>(area, text.size() + 1);
    std::memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

void release(vob_trtype_info_t& r) {
    for (int i = 0; r.actions && i < r.action_count; ++i) stg_free(r.actions[i].text);
    for (int i = 0; r.users && i < r.user_count; ++i) stg_free(r.users[i]);
    stg_free(r.actions);
    stg_free(r.users);
    stg_free(r.restrictions);
    r = vob_trtype_info_t{};
}

vob_trtype_info_t make_record(const vdstore::TriggerType& t, stg_area_t area) {
    vob_trtype_info_t r{};
    r.pre = t.pre;
    r.element_all = t.element_all;
    r.kind = t.kind;
    r.reserved = t.reserved;
    for (int n : t.op_numbers)
        if (n >= 1 && n <= kMaxOp) r.ops[(n - 1) / 32] |= 1u << ((n - 1) % 32);
    try {
        r.actions = need_array<vob_trtype_action_t>(area, t.actions.size());
        for (const vdstore::Action& a : t.actions) {
            r.actions[r.action_count].kind = a.kind;
            r.actions[r.action_count].text = need_text(area, a.text);
            ++r.action_count;
        }
        r.users = need_array<char*>(area, t.users.size());
        for (const std::string& u : t.users) r.users[r.user_count++] = need_text(area, u);
        r.restrictions = need_array<vob_trtype_restriction_t>(area, t.restrictions.size());
        for (const vdstore::Restriction& x : t.restrictions)
            r.restrictions[r.restriction_count++] = vob_trtype_restriction_t{unsigned(x.kind), x.type};
    } catch (...) {
        if (area == VDCL_HEAP_AREA) release(r);
        throw;
    }
    return r;
}

// The definition a record gives the trigger type t.
vdstore::TriggerTypeDef definition(vdstore::Vob& v, const vdstore::TypeRec& t, const vob_trtype_info_t& r) {
    if (r.action_count < 0 || r.user_count < 0 || r.restriction_count < 0 || (r.action_count && !r.actions) ||
        (r.user_count && !r.users) || (r.restriction_count && !r.restrictions))
        throw vdstore::Error(VDCL_ST_BAD_ARGUMENT, "A list of the record has no items");
    vdstore::TriggerTypeDef def;
    def.name = t.name;
    def.comment = t.comment;
    def.pre = r.pre != 0;
    def.element_all = r.element_all != 0;
    for (int n = 1; n <= kMaxOp; ++n) {
        if (!has_op(r, n)) continue;
        const char* name = nullptr;
        for (const auto& o : kOps)
            if (o.number == n) name = o.name;
        if (!name) invalid("Triggers do not fire on operation " + std::to_string(n));
        def.ops.push_back(name);
    }
    for (int i = 0; i < r.action_count; ++i) {
        const vob_trtype_action_t& a = r.actions[i];
        if (a.kind != VDSTORE_ACTION_EXECWIN && a.kind != VDSTORE_ACTION_EXECUNIX)
            invalid("Invalid action kind " + std::to_string(a.kind));
        if (!a.text) throw vdstore::Error(VDCL_ST_BAD_ARGUMENT, "An action without a text");
        def.actions.push_back(vdstore::Action{a.kind, a.text});
    }
    for (int i = 0; i < r.user_count; ++i) {
        if (!r.users[i]) throw vdstore::Error(VDCL_ST_BAD_ARGUMENT, "A user without a name");
        def.users.push_back(r.users[i]);
    }
    for (int i = 0; i < r.restriction_count; ++i) {
        const vob_trtype_restriction_t& x = r.restrictions[i];
        if (x.kind == VDSTORE_RESTRICT_BRTYPE) def.brtypes.push_back(need_type(v, x.type, VDSTORE_MT_BRANCH_TYPE).name);
        else if (x.kind == VDSTORE_RESTRICT_ELTYPE) def.eltypes.push_back(need_type(v, x.type, VDSTORE_MT_ELEMENT_TYPE).name);
        else invalid("Invalid restriction kind " + std::to_string(x.kind));
    }
    return def;
}

}  // namespace

extern "C" {

int vob_trtype_get_info(vob_handle_t vob, vob_dbid_t dbid, stg_area_t area, vob_trtype_info_t* info) {
    if (int c = enter("verdane.vob.trtype_get_info", area == VDCL_HEAP_AREA ? "area=1" : "area")) return c;
    return guarded([&] {
        vdstore::Vob& v = need_vob(vob);
        auto t = v.trigger_type(need_type(v, dbid, VDSTORE_MT_TRIGGER_TYPE).name);
        if (!area || !info) return int(VDCL_ST_BAD_ARGUMENT);
        *info = make_record(*t, area);
        return 0;
    });
}

int vob_trtype_free_info(vob_trtype_info_t* info) {
    if (int c = enter("verdane.vob.trtype_free_info")) return c;
    if (!info) return VDCL_ST_BAD_ARGUMENT;
    release(*info);
    return 0;
}

int vob_trtype_redefine(vob_handle_t vob, vob_dbid_t dbid, const vob_trtype_info_t* info, const char* /*view_tag*/,
                        const struct vob_event_info_s* /*event*/) {
    const std::string detail = info ? "actions=" + std::to_string(info->action_count) +
                                          ",users=" + std::to_string(info->user_count) +
                                          ",restrictions=" + std::to_string(info->restriction_count)
                                    : std::string();
    if (int c = enter("verdane.vob.trtype_redefine", detail)) return c;
    return guarded([&] {
        vdstore::Vob& v = need_vob(vob);
        vdstore::TypeRec t = need_type(v, dbid, VDSTORE_MT_TRIGGER_TYPE);
        if (!info) return int(VDCL_ST_BAD_ARGUMENT);
        v.make_trigger_type(definition(v, t, *info), true);
        return 0;
    });
}

}  // extern "C"
