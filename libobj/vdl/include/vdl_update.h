// Update objects: change sets for one object of a VOB, one class per level
// of the object family. A setter stores the value and marks it; only marked
// fields are applied.
#pragma once

#include <cstdint>

#include "adt_collection.h"
#include "gcl_handle.h"
#include "gcl_osuser.h"
#include "gcl_string.h"
#include "vdl_attype_info.h"
#include "vdl_fwd.h"
#include "vdl_trtype_info.h"
#include "vob.h"

// Kinds of updates (4 is not used).
enum {
    // These are plain numbers compared for equality, not bits to be combined. The first three name
    // levels shared by several classes, the rest one type kind each.
    VDL_UPDATE_VOB_OBJECT = 1,
    VDL_UPDATE_NAMED_OBJ = 2,
    VDL_UPDATE_TYPE_OBJ = 3,
    VDL_UPDATE_BRANCH_TYPE = 5,
    VDL_UPDATE_LABEL_TYPE = 6,
    VDL_UPDATE_ELEMENT_TYPE = 7,
    VDL_UPDATE_ATTRIBUTE_TYPE = 8,
    VDL_UPDATE_HYPERLINK_TYPE = 9,
    VDL_UPDATE_TRIGGER_TYPE = 10
};

class VDL_Update {
public:
    virtual ~VDL_Update() = default;
    virtual int32_t kind() const = 0;
    // True for the class's own kind and the kinds of its bases.
    virtual bool is_kind(int32_t kind) const = 0;
    // Some field of any level is set.
    virtual bool has_changes() const = 0;

protected:
    VDL_Update() = default;
    // Copying is protected at this level, so an update cannot be copied or assigned through a base
    // reference, which would lose its fields.
    VDL_Update(const VDL_Update&) = default;
    VDL_Update& operator=(const VDL_Update&) = default;
};

class VDL_VobObjectUpdate : public VDL_Update {
public:
    // Each level numbers its bits from 0x1 and keeps them in its own flag word. `COMMENT` here and
    // `NAME` one level down are both 0x1 without clashing, but a bit must be tested only against
    // its own level's word.
    enum { COMMENT = 0x1, OWNER = 0x2, GROUP = 0x4 };

    VDL_VobObjectUpdate() = default;
    // The levels the other update answers for.
    explicit VDL_VobObjectUpdate(const VDL_Update& other);
    VDL_VobObjectUpdate(const VDL_VobObjectUpdate& other) = default;
    VDL_VobObjectUpdate& operator=(const VDL_VobObjectUpdate& other) = default;
    ~VDL_VobObjectUpdate() override = default;

    int32_t kind() const override { return VDL_UPDATE_VOB_OBJECT; }
    bool is_kind(int32_t kind) const override { return kind == VDL_UPDATE_VOB_OBJECT; }
    bool has_changes() const override { return object_flags_ != 0; }

    void set_comment(const GCL_String& comment);
    void set_owner(const GCL_OSUser& owner);
    void set_group(const GCL_OSGroup& group);

    const GCL_String& comment() const { return comment_; }
    const GCL_OSUser& owner() const { return owner_; }
    const GCL_OSGroup& group() const { return group_; }
    // Tests the mark and not the text, so a comment deliberately set to the empty string still
    // counts as a change.
    bool has_comment() const { return (object_flags_ & COMMENT) != 0; }
    bool has_owner() const { return (object_flags_ & OWNER) != 0; }
    bool has_group() const { return (object_flags_ & GROUP) != 0; }
    uint32_t object_flags() const { return object_flags_; }

private:
    GCL_String comment_;
    // Zero means that nothing at this level is to be applied, whatever the values beside it hold.
    uint32_t object_flags_ = 0;
    GCL_OSUser owner_;
    GCL_OSGroup group_;
};

class VDL_NamedObjUpdate : public VDL_VobObjectUpdate {
public:
    enum { NAME = 0x1 };

    VDL_NamedObjUpdate() = default;
    explicit VDL_NamedObjUpdate(const VDL_Update& other);
    VDL_NamedObjUpdate(const VDL_NamedObjUpdate& other) = default;
    VDL_NamedObjUpdate& operator=(const VDL_NamedObjUpdate& other) = default;
    ~VDL_NamedObjUpdate() override = default;

    int32_t kind() const override { return VDL_UPDATE_NAMED_OBJ; }
    // Asks the own kind first and then the base, so each level adds one number to those its bases
    // accept.
    bool is_kind(int32_t kind) const override {
        return kind == VDL_UPDATE_NAMED_OBJ || VDL_VobObjectUpdate::is_kind(kind);
    }
    // Must include the base's answer: an update that only sets the owner has no name mark, yet
    // still has something to apply.
    bool has_changes() const override { return name_flags_ != 0 || VDL_VobObjectUpdate::has_changes(); }

    void set_name(const GCL_String& name);
    const GCL_String& name() const { return name_; }
    bool has_name() const { return (name_flags_ & NAME) != 0; }

private:
    GCL_String name_;
    uint32_t name_flags_ = 0;
};

class VDL_TypeObjUpdate : public VDL_NamedObjUpdate {
public:
    // Bits of `type_flags_` only; the type kinds below keep theirs in a separate word.
    enum { OCCURS = 0x1, GLOBALNESS = 0x2, MASTER_KIND = 0x4 };

    VDL_TypeObjUpdate() = default;
    explicit VDL_TypeObjUpdate(const VDL_Update& other);
    VDL_TypeObjUpdate(const VDL_TypeObjUpdate& other) = default;
    VDL_TypeObjUpdate& operator=(const VDL_TypeObjUpdate& other) = default;
    ~VDL_TypeObjUpdate() override = default;

    int32_t kind() const override { return VDL_UPDATE_TYPE_OBJ; }
    bool is_kind(int32_t kind) const override {
        return kind == VDL_UPDATE_TYPE_OBJ || VDL_NamedObjUpdate::is_kind(kind);
    }
    bool has_changes() const override { return type_flags_ != 0 || VDL_NamedObjUpdate::has_changes(); }
    // Some field of the type level or of the class's own level is set.
    virtual bool has_own_changes() const { return type_flags_ != 0; }

    void set_occurs(int32_t occurs);
    void set_globalness(int32_t globalness);
    void set_master_kind(int32_t master_kind);

    // Meaningful only while marked.
    int32_t occurs() const { return occurs_; }
    int32_t globalness() const { return globalness_; }
    int32_t master_kind() const { return master_kind_; }
    bool has_occurs() const { return (type_flags_ & OCCURS) != 0; }
    bool has_globalness() const { return (type_flags_ & GLOBALNESS) != 0; }
    bool has_master_kind() const { return (type_flags_ & MASTER_KIND) != 0; }

private:
    // The zeros are only starting values. Zero can also be set on purpose, so the mark alone tells
    // a requested zero from an untouched field.
    int32_t occurs_ = 0;
    int32_t globalness_ = 0;
    int32_t master_kind_ = 0;
    uint32_t type_flags_ = 0;
};

// The type-kind levels: `Kind` is the class's own kind.
template <int32_t Kind>
class VDL_TypeKindUpdate : public VDL_TypeObjUpdate {
public:
    int32_t kind() const override { return Kind; }
    // A label type update answers true to 6, 3, 2 and 1 and false to 5. Code that receives a plain
    // `VDL_Update` can therefore ask for a level before reading its fields.
    bool is_kind(int32_t kind) const override { return kind == Kind || VDL_TypeObjUpdate::is_kind(kind); }
    bool has_changes() const override { return own_flags_ != 0 || VDL_TypeObjUpdate::has_changes(); }
    // Leaves out the name and object levels. A label type update with only a new name gives true
    // from `has_changes` and false here, because the name's mark is in neither word tested.
    bool has_own_changes() const override { return own_flags_ != 0 || VDL_TypeObjUpdate::has_own_changes(); }

    uint32_t own_flags() const { return own_flags_; }

protected:
    VDL_TypeKindUpdate() = default;
    // Passes on only the type level and those beneath it; the own flags start at 0. A derived
    // class with fields of its own has to take them, and their marks, itself.
    explicit VDL_TypeKindUpdate(const VDL_Update& other) : VDL_TypeObjUpdate(other) {}
    VDL_TypeKindUpdate(const VDL_TypeKindUpdate& other) = default;
    VDL_TypeKindUpdate& operator=(const VDL_TypeKindUpdate& other) = default;

    // Adds to the marks already there, so setters can run in any order and repeat: 0x1 followed by
    // 0x4 gives 0x5.
    void mark(uint32_t flag) { own_flags_ |= flag; }
    // Replaces the whole word, dropping marks made earlier. It suits taking over another update's
    // fields together with its flags.
    void take_flags(uint32_t flags) { own_flags_ = flags; }

private:
    uint32_t own_flags_ = 0;
};

class VDL_BranchTypeUpdate : public VDL_TypeKindUpdate<VDL_UPDATE_BRANCH_TYPE> {
public:
    VDL_BranchTypeUpdate() = default;
    explicit VDL_BranchTypeUpdate(const VDL_Update& other) : VDL_TypeKindUpdate(other) {}
    // The cast selects the constructor taking a `VDL_Update`; without it the copy constructor
    // would delegate to itself. This class adds no fields, so nothing beyond the shared levels
    // needs copying.
    VDL_BranchTypeUpdate(const VDL_BranchTypeUpdate& other) : VDL_BranchTypeUpdate(static_cast<const VDL_Update&>(other)) {}
    ~VDL_BranchTypeUpdate() override = default;
};

// Differs from the branch type update only in its kind. With no fields of its own to mark, its own
// flags stay 0 and `has_own_changes` reflects the type level alone.
class VDL_LabelTypeUpdate : public VDL_TypeKindUpdate<VDL_UPDATE_LABEL_TYPE> {
public:
    VDL_LabelTypeUpdate() = default;
    explicit VDL_LabelTypeUpdate(const VDL_Update& other) : VDL_TypeKindUpdate(other) {}
    VDL_LabelTypeUpdate(const VDL_LabelTypeUpdate& other) : VDL_LabelTypeUpdate(static_cast<const VDL_Update&>(other)) {}
    ~VDL_LabelTypeUpdate() override = default;
};

class VDL_ElementTypeUpdate : public VDL_TypeKindUpdate<VDL_UPDATE_ELEMENT_TYPE> {
public:
    enum { SUPERTYPE = 0x1, TYPE_MANAGER = 0x2, PTIME = 0x4, MERGE_TYPE = 0x8 };

    VDL_ElementTypeUpdate() = default;
    explicit VDL_ElementTypeUpdate(const VDL_Update& other);
    // Copying goes through the conversion constructor and bypasses the base's copy constructor.
    // The conversion therefore has to carry the four fields and the own flags, and a field added
    // to this class must be added there too.
    VDL_ElementTypeUpdate(const VDL_ElementTypeUpdate& other)
        : VDL_ElementTypeUpdate(static_cast<const VDL_Update&>(other)) {}
    ~VDL_ElementTypeUpdate() override = default;

    void set_supertype(const vob_dbid_t& supertype);
    void set_type_manager(const GCL_String& type_manager);
    void set_ptime(bool ptime);
    void set_merge_type(int32_t merge_type);

    // There are no `has_` methods for these four fields: test `own_flags()` against the enum
    // before using a value. Flags of 0x6, for instance, mean that the type manager (0x2) and ptime
    // (0x4) are set and the other two are not.
    vob_dbid_t supertype() const { return supertype_; }
    const GCL_String& type_manager() const { return type_manager_; }
    bool ptime() const { return ptime_; }
    int32_t merge_type() const { return merge_type_; }

private:
    vob_dbid_t supertype_ = 0;
    GCL_String type_manager_;
    bool ptime_ = false;
    int32_t merge_type_ = 0;
};

class VDL_AttributeTypeUpdate : public VDL_TypeKindUpdate<VDL_UPDATE_ATTRIBUTE_TYPE> {
public:
    // One mark covers the whole description, so an attribute type's settings are replaced together
    // and not field by field as for a trigger type.
    enum { INFO = 0x1 };

    VDL_AttributeTypeUpdate() = default;
    explicit VDL_AttributeTypeUpdate(const VDL_Update& other);
    VDL_AttributeTypeUpdate(const VDL_AttributeTypeUpdate& other)
        : VDL_AttributeTypeUpdate(static_cast<const VDL_Update&>(other)) {}
    ~VDL_AttributeTypeUpdate() override = default;

    void set_info(const VDL_AttributeTypeInfo& info);
    const VDL_AttributeTypeInfo& info() const { return info_; }
    bool has_info() const { return (own_flags() & INFO) != 0; }

private:
    VDL_AttributeTypeInfo info_;
};

using VDL_HandleList = ADT_TDynamicCollection<GCL_HandleBase, ADT_CUnmanaged>;

class VDL_HyperlinkTypeUpdate : public VDL_TypeKindUpdate<VDL_UPDATE_HYPERLINK_TYPE> {
public:
    enum { FROM_OCCURS = 0x1, TO_OCCURS = 0x2, ATTRIBUTE_TYPES = 0x4 };

    VDL_HyperlinkTypeUpdate();
    explicit VDL_HyperlinkTypeUpdate(const VDL_Update& other);
    VDL_HyperlinkTypeUpdate(const VDL_HyperlinkTypeUpdate& other)
        : VDL_HyperlinkTypeUpdate(static_cast<const VDL_Update&>(other)) {}
    // Written out because the list is held by an owning pointer. A memberwise assignment would
    // leave two updates sharing one list and lose track of the old one.
    VDL_HyperlinkTypeUpdate& operator=(const VDL_HyperlinkTypeUpdate& other);
    ~VDL_HyperlinkTypeUpdate() override;

    void set_from_occurs(int32_t occurs);
    void set_to_occurs(int32_t occurs);
    // A new owned copy of the list, unless it is the update's own list.
    void set_attribute_types(const ADT_TCollection<GCL_HandleBase>& types);

    int32_t from_occurs() const { return from_occurs_; }
    int32_t to_occurs() const { return to_occurs_; }
    // Dereferenced without a test, so the pointer must be set even in an update that has no
    // attribute types. Do not keep the reference across `set_attribute_types`, which can put a new
    // list in place.
    const VDL_HandleList& attribute_types() const { return *attribute_types_; }

private:
    int32_t from_occurs_ = 0;
    int32_t to_occurs_ = 0;
    // Owned by this update, and without an initializer: each constructor has to give it a list
    // before anything reads it.
    VDL_HandleList* attribute_types_;
};

// Each setter marks its own field, so that the fields it does not set keep
// their current values when the update is applied.
class VDL_TriggerTypeUpdate : public VDL_TypeKindUpdate<VDL_UPDATE_TRIGGER_TYPE> {
public:
    // One bit for each field of the description, so a change to one leaves the rest to the current
    // value. A ninth field would need a new bit and a wider `ALL_FIELDS`, which is the OR of the
    // eight above it.
    enum {
        FIRST_FLAG = 0x01,
        SECOND_FLAG = 0x02,
        FIRST_NUMBER = 0x04,
        SECOND_NUMBER = 0x08,
        OPERATIONS = 0x10,
        RESTRICTIONS = 0x20,
        ACTIONS = 0x40,
        USERS = 0x80,
        ALL_FIELDS = 0xff
    };

    VDL_TriggerTypeUpdate() = default;
    explicit VDL_TriggerTypeUpdate(const VDL_Update& other);
    // Memberwise copying is enough here: the description copies its lists by value and the base
    // copies bring the flag words along.
    VDL_TriggerTypeUpdate(const VDL_TriggerTypeUpdate& other) = default;
    // The description and the flag word.
    VDL_TriggerTypeUpdate& operator=(const VDL_TriggerTypeUpdate& other);
    ~VDL_TriggerTypeUpdate() override = default;

    // Goes through the update and not through the description's own setter, because only the
    // update records the mark that `merge_into` looks for.
    void set_first_flag(bool flag);
    void set_second_flag(bool flag);
    void set_first_number(int32_t n);
    void set_second_number(int32_t n);
    void set_operations(const VDL_VobOperationList& list);
    void set_restrictions(const VDL_TriggerTypeRestrictionList& list);
    void set_actions(const VDL_TriggerTypeActionList& list);
    void set_users(const GCL_OSUserList& list);
    // A whole new description: every field marked.
    void set_info(const VDL_TriggerTypeInfo& info);

    // Unmarked fields hold defaults, not the trigger type's settings. If only the first number was
    // set to 5, the operations here are empty although the type may have some; `merge_into` is
    // what combines the two.
    const VDL_TriggerTypeInfo& info() const { return info_; }
    // True when at least one of the given bits is marked. With `OPERATIONS | USERS`, which is
    // 0x90, a mark on the users alone is enough, and `ALL_FIELDS` asks whether anything is marked,
    // not whether everything is.
    bool is_set(uint32_t field) const { return (own_flags() & field) != 0; }
    // Writes the marked fields over a description (the trigger type's
    // current one), leaving the others as they stand.
    void merge_into(VDL_TriggerTypeInfo& current) const;

private:
    VDL_TriggerTypeInfo info_;
};
