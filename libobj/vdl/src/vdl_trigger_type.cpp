// Trigger types and the conversions of their descriptions.
#include "vdl_trigger_type.h"

#include <ostream>

#include "gcl_debug.h"
#include "vdl_internal.h"
#include "vdl_update.h"

namespace {

constexpr int kLastOperation = 134;


// Allocations in a storage area, or on the heap for the client's heap area.
void* area_alloc(stg_area_t area, size_t size) {
    return area == VDCL_HEAP_AREA ? stg_malloc(size) : stg_alloc(area, size);
}
char* area_strdup(stg_area_t area, const char* text) {
    return area == VDCL_HEAP_AREA ? stg_strdup(text) : stg_area_strdup(area, text);
}

template <class T>
T* area_array(stg_area_t area, uint32_t count) {
    return count ? static_cast<T*>(area_alloc(area, count * sizeof(T))) : nullptr;
}

}  // namespace

void from_vob_info(VDL_TriggerTypeInfo& info, const vob_trtype_info_t& record) {
    GCL_Status status;
    info.set_first_flag(record.pre != 0);
    info.set_second_flag(record.element_all != 0);
    info.set_first_number(record.kind);
    info.set_second_number(record.reserved);
    VDL_TriggerTypeActionList actions(info.actions());
    for (int i = 0; i < record.action_count; ++i) {
        const VDL_TriggerTypeAction action(status, static_cast<uint32_t>(record.actions[i].kind), record.actions[i].text);
        if (status.is_ok()) actions.Append(action);
    }
    info.set_actions(actions);
    GCL_OSUserList users(info.users());
    for (int i = 0; i < record.user_count; ++i) users.Append(GCL_OSUser(status, GCL_String(record.users[i])));
    info.set_users(users);
    VDL_TriggerTypeRestrictionList restrictions(info.restrictions());
    for (int i = 0; i < record.restriction_count; ++i)
        restrictions.Append(VDL_TriggerTypeRestriction(status, record.restrictions[i].kind,
                                                       static_cast<int32_t>(record.restrictions[i].type)));
    info.set_restrictions(restrictions);
    VDL_VobOperationList operations(info.operations());
    for (int n = 1; n <= kLastOperation; ++n)
        if ((record.ops[(n - 1) / 32] >> ((n - 1) % 32)) & 1u) operations.Append(n);
    info.set_operations(operations);
}

void to_vob_info(const VDL_TriggerTypeInfo& info, vob_trtype_info_t& record, stg_area_t area) {
    record = vob_trtype_info_t{};
    record.pre = info.first_flag() ? 1 : 0;
    record.element_all = info.second_flag() ? 1 : 0;
    record.kind = info.first_number();
    record.reserved = info.second_number();
    const VDL_TriggerTypeActionList& actions = info.actions();
    record.actions = area_array<vob_trtype_action_t>(area, actions.Length());
    for (uint32_t i = 0; i < actions.Length(); ++i)
        record.actions[i] = vob_trtype_action_t{static_cast<int>(actions[i].kind()),
                                                area_strdup(area, actions[i].text().chars())};
    record.action_count = static_cast<int>(actions.Length());
    const GCL_OSUserList& users = info.users();
    record.users = area_array<char*>(area, users.Length());
    for (uint32_t i = 0; i < users.Length(); ++i) record.users[i] = area_strdup(area, users[i].name().chars());
    record.user_count = static_cast<int>(users.Length());
    const VDL_TriggerTypeRestrictionList& restrictions = info.restrictions();
    record.restrictions = area_array<vob_trtype_restriction_t>(area, restrictions.Length());
    for (uint32_t i = 0; i < restrictions.Length(); ++i)
        record.restrictions[i] = vob_trtype_restriction_t{restrictions[i].first(), restrictions[i].second()};
    record.restriction_count = static_cast<int>(restrictions.Length());
    for (int n = 1; n <= kLastOperation; ++n)
        if (info.operations().Location(n) != -1) record.ops[(n - 1) / 32] |= 1u << ((n - 1) % 32);
}

// ---- body

VDL_TriggerTypeRep::~VDL_TriggerTypeRep() = default;

VDL_TriggerTypeRep* VDL_TriggerTypeRep::null_body() {
    static VDL_TriggerTypeRep* const body = vdl_make_null_body<VDL_TriggerTypeRep>();
    return body;
}

void VDL_TriggerTypeRep::info(GCL_Status& status, VDL_TriggerTypeInfo& out) const {
    GCL_StatusCapture capture(status);
    vob_trtype_info_t record{};
    if (status.set_code(vob_trtype_get_info(vob_handle(), dbid_, VDCL_HEAP_AREA, &record)) != 0) return;
    // A reused description holds only this type's lists afterwards.
    out.clear();
    from_vob_info(out, record);
    vob_trtype_free_info(&record);
}

void VDL_TriggerTypeRep::apply_update(GCL_Status& status, const VDL_Update& update, const GCL_String& comment) {
    const VDL_TriggerTypeUpdate copy(update);
    GCL_Status redefinition;
    if (copy.own_flags() != 0) {
        GCL_StatusCapture capture(redefinition);
        // The fields the update does not set keep their current values.
        VDL_TriggerTypeInfo merged;
        info(redefinition, merged);
        if (redefinition.is_ok()) {
            copy.merge_into(merged);
            VDL_EventInfo event(comment);
            vob_trtype_info_t record{};
            to_vob_info(merged, record, VDCL_HEAP_AREA);
            redefinition.set_code(
                vob_trtype_redefine(vob_handle(), dbid_, &record, vdl_or_null(view_tag_name()), event.record()));
            vob_trtype_free_info(&record);
        }
    }
    VDL_TypeObjRep::apply_update(status, update, comment);
    settle(status, redefinition);
}

void VDL_TriggerTypeRep::print(std::ostream& out) const {
    GCL_IndentBlock block("Trigger Type");
    VDL_TypeObjRep::print(out);
}

// ---- handle

VDL_TriggerType::VDL_TriggerType() : VDL_TypeObj(VDL_TriggerTypeRep::null_body()) {}

VDL_TriggerType::VDL_TriggerType(const VDL_VobObject& other) : VDL_TypeObj(NoBody{}) {
    share_if<VDL_TriggerTypeRep>(other);
}

VDL_TriggerType::VDL_TriggerType(GCL_Status& status, const VDL_ObjectSelector& selector)
    : VDL_TypeObj(new VDL_TriggerTypeRep(status, selector, VDL_ObjSelKind::of_meta_type(VDL_MT_TRIGGER_TYPE))) {}

VDL_TriggerType::VDL_TriggerType(GCL_Status& status, const VDL_ObjectSelector& selector, const VDL_Vob& vob)
    : VDL_TypeObj(new VDL_TriggerTypeRep(status, selector, VDL_ObjSelKind::of_meta_type(VDL_MT_TRIGGER_TYPE), vob)) {}

VDL_TriggerType::VDL_TriggerType(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid)
    : VDL_TypeObj(new VDL_TriggerTypeRep(status, vob, dbid, VDL_ExpectedMetaType{VDL_MT_TRIGGER_TYPE})) {}

namespace {

// Copies one part of a fresh description when it was read.
template <class Out, class Get>
void one_field(const VDL_TriggerType& type, GCL_Status& status, Out& out, Get get) {
    VDL_TriggerTypeInfo info;
    type.info(status, info);
    if (status.is_ok()) out = get(info);
}

}  // namespace

void VDL_TriggerType::first_flag(GCL_Status& status, bool& out) const {
    one_field(*this, status, out, [](const VDL_TriggerTypeInfo& i) { return i.first_flag(); });
}
void VDL_TriggerType::second_flag(GCL_Status& status, bool& out) const {
    one_field(*this, status, out, [](const VDL_TriggerTypeInfo& i) { return i.second_flag(); });
}
void VDL_TriggerType::first_number(GCL_Status& status, int& out) const {
    one_field(*this, status, out, [](const VDL_TriggerTypeInfo& i) { return i.first_number(); });
}
void VDL_TriggerType::second_number(GCL_Status& status, int& out) const {
    one_field(*this, status, out, [](const VDL_TriggerTypeInfo& i) { return i.second_number(); });
}
void VDL_TriggerType::operations(GCL_Status& status, VDL_VobOperationList& out) const {
    one_field(*this, status, out, [](const VDL_TriggerTypeInfo& i) { return i.operations(); });
}
void VDL_TriggerType::restrictions(GCL_Status& status, VDL_TriggerTypeRestrictionList& out) const {
    one_field(*this, status, out, [](const VDL_TriggerTypeInfo& i) { return i.restrictions(); });
}
void VDL_TriggerType::actions(GCL_Status& status, VDL_TriggerTypeActionList& out) const {
    one_field(*this, status, out, [](const VDL_TriggerTypeInfo& i) { return i.actions(); });
}
void VDL_TriggerType::users(GCL_Status& status, GCL_OSUserList& out) const {
    one_field(*this, status, out, [](const VDL_TriggerTypeInfo& i) { return i.users(); });
}
