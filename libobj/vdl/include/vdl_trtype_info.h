// The description of a trigger type as a value: two flags, two numbers and
// the lists of VOB operations, actions, restrictions and users, with the
// list elements and list classes. Reading and writing the VOB service's
// trigger-type record comes with the trigger type itself.
#pragma once

#include <cstdint>

#include "adt_collection.h"
#include "gcl_osuser.h"
#include "gcl_static.h"
#include "gcl_status.h"
#include "gcl_string.h"
#include "vdl_fwd.h"
#include "vob.h"

// Holds a trigger type's settings as plain values that can be compared, copied and handed between
// the trigger type, its record conversion and its update object. An action or restriction is fixed
// once built and can change only by being assigned whole. The list classes share one template that
// supplies the assignments, and the description keeps its own copy of four such lists. Readers get
// const references into the description, while setters replace one field at a time and do no
// checking of their own.
class VDL_TriggerTypeAction {
public:
    VDL_TriggerTypeAction() = default;
    // A kind above 6 is stored as 0 with status 1; a null text stays empty.
    VDL_TriggerTypeAction(GCL_Status& status, uint32_t kind, const char* text);

    bool operator==(const VDL_TriggerTypeAction& other) const;
    bool operator!=(const VDL_TriggerTypeAction& other) const { return !(*this == other); }

    uint32_t kind() const { return kind_; }
    const GCL_String& text() const { return text_; }

private:
    // Stays within 0 to 6, since there is no setter. A rejected kind such as 9 ends up as 0, the
    // same as in a default action, so only the status tells the two apart.
    uint32_t kind_ = 0;
    GCL_String text_;
};

class VDL_TriggerTypeRestriction {
public:
    VDL_TriggerTypeRestriction() = default;
    VDL_TriggerTypeRestriction(GCL_Status& status, uint32_t first, int32_t second);

    bool operator==(const VDL_TriggerTypeRestriction& other) const {
        return first_ == other.first_ && second_ == other.second_;
    }
    bool operator!=(const VDL_TriggerTypeRestriction& other) const { return !(*this == other); }

    uint32_t first() const { return first_; }
    int32_t second() const { return second_; }

private:
    // Both values take part in equality, so restrictions that share the first value and differ in
    // the second are unequal.
    uint32_t first_ = 0;
    int32_t second_ = 0;
};

// The list pattern of the foundation: own destructor, typed forms of the
// two assignments, and the assignment from the own class in the last slot.
template <class T, class Self>
class VDL_ValueList : public ADT_TDynamicCollection<T, ADT_CUnmanaged> {
public:
    using Base = ADT_TDynamicCollection<T, ADT_CUnmanaged>;
    explicit VDL_ValueList(uint32_t chunk_size) : Base(chunk_size) {}
    VDL_ValueList(const VDL_ValueList& other) : Base(other) {}
    ~VDL_ValueList() override = default;

    // The qualified call runs the base version without virtual dispatch; a plain assignment
    // through the base would come straight back to this override.
    VDL_ValueList& operator=(const ADT_TCollection<T>& other) override {
        Base::operator=(other);
        return *this;
    }
    VDL_ValueList& operator=(const Base& other) override {
        Base::operator=(other);
        return *this;
    }
    // The downcast is valid only because each list class passes itself as `Self`. A class that
    // named another list here would return a reference to an object that does not exist.
    virtual Self& operator=(const Self& other) {
        Base::operator=(static_cast<const Base&>(other));
        return static_cast<Self&>(*this);
    }
};

class VDL_VobOperationList : public VDL_ValueList<vob_op_t, VDL_VobOperationList> {
public:
    // Explicit, so that a bare number passed where a list is expected is not turned into an empty
    // list with that chunk size.
    explicit VDL_VobOperationList(uint32_t chunk_size = 32) : VDL_ValueList(chunk_size) {}
    VDL_VobOperationList(const VDL_VobOperationList& other) : VDL_ValueList(other) {}
    using VDL_ValueList::operator=;
    // Declaring this overload hides the inherited ones, which is why the using-declaration above
    // is needed for assignment from a general collection. The argument matches the `Self` overload
    // exactly, so that one is chosen over those taking a base class.
    VDL_VobOperationList& operator=(const VDL_VobOperationList& other) override {
        return VDL_ValueList::operator=(other);
    }
};

class VDL_TriggerTypeActionList : public VDL_ValueList<VDL_TriggerTypeAction, VDL_TriggerTypeActionList> {
public:
    explicit VDL_TriggerTypeActionList(uint32_t chunk_size = 32) : VDL_ValueList(chunk_size) {}
    VDL_TriggerTypeActionList(const VDL_TriggerTypeActionList& other) : VDL_ValueList(other) {}
    using VDL_ValueList::operator=;
    VDL_TriggerTypeActionList& operator=(const VDL_TriggerTypeActionList& other) override {
        return VDL_ValueList::operator=(other);
    }
};

class VDL_TriggerTypeRestrictionList
    : public VDL_ValueList<VDL_TriggerTypeRestriction, VDL_TriggerTypeRestrictionList> {
public:
    explicit VDL_TriggerTypeRestrictionList(uint32_t chunk_size = 32) : VDL_ValueList(chunk_size) {}
    VDL_TriggerTypeRestrictionList(const VDL_TriggerTypeRestrictionList& other) : VDL_ValueList(other) {}
    using VDL_ValueList::operator=;
    VDL_TriggerTypeRestrictionList& operator=(const VDL_TriggerTypeRestrictionList& other) override {
        return VDL_ValueList::operator=(other);
    }
};

// The process-wide empty lists (chunk size 32), the description's defaults.
const VDL_VobOperationList& vdl_empty_operation_list();
// Handed out by const reference because the object is shared; a description that defaults to it
// copies it into its own member.
const VDL_TriggerTypeActionList& vdl_empty_action_list();
const VDL_TriggerTypeRestrictionList& vdl_empty_restriction_list();

class VDL_TriggerTypeInfo {
public:
    // The arguments run operations, actions, users, restrictions, whereas the members are declared
    // with restrictions before users. Follow the argument order when calling and the member order
    // when initializing.
    VDL_TriggerTypeInfo(bool first_flag = false, bool second_flag = false, int32_t first_number = 0,
                        int32_t second_number = 0, const VDL_VobOperationList& operations = vdl_empty_operation_list(),
                        const VDL_TriggerTypeActionList& actions = vdl_empty_action_list(),
                        const GCL_OSUserList& users = gcl_empty_user_list(),
                        const VDL_TriggerTypeRestrictionList& restrictions = vdl_empty_restriction_list());
    VDL_TriggerTypeInfo(const VDL_TriggerTypeInfo& other) = default;
    // Not defaulted here, unlike the copy constructor. A field added to the class is copied by the
    // constructor automatically, but the definitions of this operator, of the comparison and of
    // `clear` must each be checked for it.
    VDL_TriggerTypeInfo& operator=(const VDL_TriggerTypeInfo& other);
    virtual ~VDL_TriggerTypeInfo() = default;

    bool operator==(const VDL_TriggerTypeInfo& other) const;

    // Both flags false and the four lists empty; the numbers stay.
    void clear();

    bool first_flag() const { return first_flag_; }
    bool second_flag() const { return second_flag_; }
    int32_t first_number() const { return first_number_; }
    int32_t second_number() const { return second_number_; }
    // The four list getters return references into this object: they end with it and show later
    // changes made by the setters.
    const VDL_VobOperationList& operations() const { return operations_; }
    const VDL_TriggerTypeActionList& actions() const { return actions_; }
    const VDL_TriggerTypeRestrictionList& restrictions() const { return restrictions_; }
    const GCL_OSUserList& users() const { return users_; }

    void set_first_flag(bool flag) { first_flag_ = flag; }
    void set_second_flag(bool flag) { second_flag_ = flag; }
    void set_first_number(int32_t n) { first_number_ = n; }
    void set_second_number(int32_t n) { second_number_ = n; }
    void set_operations(const VDL_VobOperationList& list) { operations_ = list; }
    void set_restrictions(const VDL_TriggerTypeRestrictionList& list) { restrictions_ = list; }
    void set_actions(const VDL_TriggerTypeActionList& list) { actions_ = list; }
    void set_users(const GCL_OSUserList& list) { users_ = list; }

private:
    bool first_flag_;
    bool second_flag_;
    // Left alone by `clear`, which does no harm before a read, because `from_vob_info` sets the
    // scalars outright.
    int32_t first_number_;
    int32_t second_number_;
    // `from_vob_info` appends to the lists, so a description that is used again has to be cleared
    // first. Reading a record with two actions twice without that would leave four.
    VDL_VobOperationList operations_;
    VDL_TriggerTypeActionList actions_;
    VDL_TriggerTypeRestrictionList restrictions_;
    GCL_OSUserList users_;
};
