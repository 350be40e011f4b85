// Update objects.
#include "vdl_update.h"

namespace {

// The other update's level of class L, when it answers for the kind.
template <class L>
const L* level_of(const VDL_Update& other, int32_t kind) {
    return other.is_kind(kind) ? dynamic_cast<const L*>(&other) : nullptr;
}

}  // namespace

VDL_VobObjectUpdate::VDL_VobObjectUpdate(const VDL_Update& other) {
    if (const auto* o = level_of<VDL_VobObjectUpdate>(other, VDL_UPDATE_VOB_OBJECT)) {
        comment_ = o->comment_;
        object_flags_ = o->object_flags_;
        owner_ = o->owner_;
        group_ = o->group_;
    }
}

void VDL_VobObjectUpdate::set_comment(const GCL_String& comment) {
    comment_ = comment;
    object_flags_ |= COMMENT;
}

void VDL_VobObjectUpdate::set_owner(const GCL_OSUser& owner) {
    owner_ = owner;
    object_flags_ |= OWNER;
}

void VDL_VobObjectUpdate::set_group(const GCL_OSGroup& group) {
    group_ = group;
    object_flags_ |= GROUP;
}

VDL_NamedObjUpdate::VDL_NamedObjUpdate(const VDL_Update& other) : VDL_VobObjectUpdate(other) {
    if (const auto* o = level_of<VDL_NamedObjUpdate>(other, VDL_UPDATE_NAMED_OBJ)) {
        name_ = o->name_;
        name_flags_ = o->name_flags_;
    }
}

void VDL_NamedObjUpdate::set_name(const GCL_String& name) {
    name_ = name;
    name_flags_ |= NAME;
}

VDL_TypeObjUpdate::VDL_TypeObjUpdate(const VDL_Update& other) : VDL_NamedObjUpdate(other) {
    if (const auto* o = level_of<VDL_TypeObjUpdate>(other, VDL_UPDATE_TYPE_OBJ)) {
        occurs_ = o->occurs_;
        globalness_ = o->globalness_;
        master_kind_ = o->master_kind_;
        type_flags_ = o->type_flags_;
    }
}

void VDL_TypeObjUpdate::set_occurs(int32_t occurs) {
    occurs_ = occurs;
    type_flags_ |= OCCURS;
}

void VDL_TypeObjUpdate::set_globalness(int32_t globalness) {
    globalness_ = globalness;
    type_flags_ |= GLOBALNESS;
}

void VDL_TypeObjUpdate::set_master_kind(int32_t master_kind) {
    master_kind_ = master_kind;
    type_flags_ |= MASTER_KIND;
}

// ---- element types

VDL_ElementTypeUpdate::VDL_ElementTypeUpdate(const VDL_Update& other) : VDL_TypeKindUpdate(other) {
    if (const auto* o = level_of<VDL_ElementTypeUpdate>(other, VDL_UPDATE_ELEMENT_TYPE)) {
        supertype_ = o->supertype_;
        type_manager_ = o->type_manager_;
        ptime_ = o->ptime_;
        merge_type_ = o->merge_type_;
        take_flags(o->own_flags());
    }
}

void VDL_ElementTypeUpdate::set_supertype(const vob_dbid_t& supertype) {
    supertype_ = supertype;
    mark(SUPERTYPE);
}

void VDL_ElementTypeUpdate::set_type_manager(const GCL_String& type_manager) {
    type_manager_ = type_manager;
    mark(TYPE_MANAGER);
}

void VDL_ElementTypeUpdate::set_ptime(bool ptime) {
    ptime_ = ptime;
    mark(PTIME);
}

void VDL_ElementTypeUpdate::set_merge_type(int32_t merge_type) {
    merge_type_ = merge_type;
    mark(MERGE_TYPE);
}

// ---- attribute types

VDL_AttributeTypeUpdate::VDL_AttributeTypeUpdate(const VDL_Update& other) : VDL_TypeKindUpdate(other) {
    if (const auto* o = level_of<VDL_AttributeTypeUpdate>(other, VDL_UPDATE_ATTRIBUTE_TYPE)) {
        info_ = o->info_;
        take_flags(o->own_flags());
    }
}

void VDL_AttributeTypeUpdate::set_info(const VDL_AttributeTypeInfo& info) {
    info_ = info;
    mark(INFO);
}

// ---- hyperlink types

VDL_HyperlinkTypeUpdate::VDL_HyperlinkTypeUpdate() : attribute_types_(new VDL_HandleList(32)) {}

VDL_HyperlinkTypeUpdate::VDL_HyperlinkTypeUpdate(const VDL_Update& other)
    : VDL_TypeKindUpdate(other), attribute_types_(new VDL_HandleList(32)) {
    if (const auto* o = level_of<VDL_HyperlinkTypeUpdate>(other, VDL_UPDATE_HYPERLINK_TYPE)) {
        from_occurs_ = o->from_occurs_;
        to_occurs_ = o->to_occurs_;
        *attribute_types_ = *o->attribute_types_;
        take_flags(o->own_flags());
    }
}

VDL_HyperlinkTypeUpdate& VDL_HyperlinkTypeUpdate::operator=(const VDL_HyperlinkTypeUpdate& other) {
    if (this != &other) {
        VDL_TypeKindUpdate::operator=(other);
        from_occurs_ = other.from_occurs_;
        to_occurs_ = other.to_occurs_;
        *attribute_types_ = *other.attribute_types_;
    }
    return *this;
}

VDL_HyperlinkTypeUpdate::~VDL_HyperlinkTypeUpdate() { delete attribute_types_; }

void VDL_HyperlinkTypeUpdate::set_from_occurs(int32_t occurs) {
    from_occurs_ = occurs;
    mark(FROM_OCCURS);
}

void VDL_HyperlinkTypeUpdate::set_to_occurs(int32_t occurs) {
    to_occurs_ = occurs;
    mark(TO_OCCURS);
}

void VDL_HyperlinkTypeUpdate::set_attribute_types(const ADT_TCollection<GCL_HandleBase>& types) {
    if (&types != attribute_types_) {
        auto* copy = new VDL_HandleList(32);
        *copy = types;
        delete attribute_types_;
        attribute_types_ = copy;
    }
    mark(ATTRIBUTE_TYPES);
}

// ---- trigger types

VDL_TriggerTypeUpdate::VDL_TriggerTypeUpdate(const VDL_Update& other) : VDL_TypeKindUpdate(other) {
    if (const auto* o = level_of<VDL_TriggerTypeUpdate>(other, VDL_UPDATE_TRIGGER_TYPE)) {
        info_ = o->info_;
        take_flags(o->own_flags());
    }
}

VDL_TriggerTypeUpdate& VDL_TriggerTypeUpdate::operator=(const VDL_TriggerTypeUpdate& other) {
    if (this != &other) {
        info_ = other.info_;
        take_flags(other.own_flags());
    }
    return *this;
}

void VDL_TriggerTypeUpdate::set_first_flag(bool flag) {
    info_.set_first_flag(flag);
    mark(FIRST_FLAG);
}

void VDL_TriggerTypeUpdate::set_second_flag(bool flag) {
    info_.set_second_flag(flag);
    mark(SECOND_FLAG);
}

void VDL_TriggerTypeUpdate::set_first_number(int32_t n) {
    info_.set_first_number(n);
    mark(FIRST_NUMBER);
}

void VDL_TriggerTypeUpdate::set_second_number(int32_t n) {
    info_.set_second_number(n);
    mark(SECOND_NUMBER);
}

void VDL_TriggerTypeUpdate::set_operations(const VDL_VobOperationList& list) {
    info_.set_operations(list);
    mark(OPERATIONS);
}

void VDL_TriggerTypeUpdate::set_restrictions(const VDL_TriggerTypeRestrictionList& list) {
    info_.set_restrictions(list);
    mark(RESTRICTIONS);
}

void VDL_TriggerTypeUpdate::set_actions(const VDL_TriggerTypeActionList& list) {
    info_.set_actions(list);
    mark(ACTIONS);
}

void VDL_TriggerTypeUpdate::set_users(const GCL_OSUserList& list) {
    info_.set_users(list);
    mark(USERS);
}

void VDL_TriggerTypeUpdate::set_info(const VDL_TriggerTypeInfo& info) {
    info_ = info;
    mark(ALL_FIELDS);
}

void VDL_TriggerTypeUpdate::merge_into(VDL_TriggerTypeInfo& current) const {
    if (is_set(FIRST_FLAG)) current.set_first_flag(info_.first_flag());
    if (is_set(SECOND_FLAG)) current.set_second_flag(info_.second_flag());
    if (is_set(FIRST_NUMBER)) current.set_first_number(info_.first_number());
    if (is_set(SECOND_NUMBER)) current.set_second_number(info_.second_number());
    if (is_set(OPERATIONS)) current.set_operations(info_.operations());
    if (is_set(RESTRICTIONS)) current.set_restrictions(info_.restrictions());
    if (is_set(ACTIONS)) current.set_actions(info_.actions());
    if (is_set(USERS)) current.set_users(info_.users());
}
