// Trigger-type descriptions, actions, restrictions and their lists.
#include "vdl_trtype_info.h"

#include <cstring>

VDL_TriggerTypeAction::VDL_TriggerTypeAction(GCL_Status& status, uint32_t kind, const char* text) {
    status.clear();
    if (kind <= 6) {
        kind_ = kind;
    } else {
        kind_ = 0;
        status.set_code(1);
    }
    if (text) text_ = GCL_String(text);
}

bool VDL_TriggerTypeAction::operator==(const VDL_TriggerTypeAction& other) const {
    return kind_ == other.kind_ && text_.length() == other.text_.length() &&
           std::memcmp(text_.chars(), other.text_.chars(), text_.length()) == 0;
}

VDL_TriggerTypeRestriction::VDL_TriggerTypeRestriction(GCL_Status& status, uint32_t first, int32_t second)
    : first_(first), second_(second) {
    status.clear();
}

const VDL_VobOperationList& vdl_empty_operation_list() {
    static const VDL_VobOperationList list(32);
    return list;
}

const VDL_TriggerTypeActionList& vdl_empty_action_list() {
    static const VDL_TriggerTypeActionList list(32);
    return list;
}

const VDL_TriggerTypeRestrictionList& vdl_empty_restriction_list() {
    static const VDL_TriggerTypeRestrictionList list(32);
    return list;
}

VDL_TriggerTypeInfo::VDL_TriggerTypeInfo(bool first_flag, bool second_flag, int32_t first_number,
                                         int32_t second_number, const VDL_VobOperationList& operations,
                                         const VDL_TriggerTypeActionList& actions, const GCL_OSUserList& users,
                                         const VDL_TriggerTypeRestrictionList& restrictions)
    : first_flag_(first_flag), second_flag_(second_flag), first_number_(first_number), second_number_(second_number),
      operations_(operations), actions_(actions), restrictions_(restrictions), users_(users) {}

VDL_TriggerTypeInfo& VDL_TriggerTypeInfo::operator=(const VDL_TriggerTypeInfo& other) {
    if (this != &other) {
        first_flag_ = other.first_flag_;
        second_flag_ = other.second_flag_;
        first_number_ = other.first_number_;
        second_number_ = other.second_number_;
        operations_ = other.operations_;
        actions_ = other.actions_;
        restrictions_ = other.restrictions_;
        users_ = other.users_;
    }
    return *this;
}

bool VDL_TriggerTypeInfo::operator==(const VDL_TriggerTypeInfo& other) const {
    return first_flag_ == other.first_flag_ && second_flag_ == other.second_flag_ &&
           first_number_ == other.first_number_ && second_number_ == other.second_number_ &&
           operations_ == other.operations_ && actions_ == other.actions_ && restrictions_ == other.restrictions_ &&
           users_ == other.users_;
}

void VDL_TriggerTypeInfo::clear() {
    first_flag_ = false;
    second_flag_ = false;
    operations_.Clear();
    actions_.Clear();
    restrictions_.Clear();
    users_.Clear();
}
