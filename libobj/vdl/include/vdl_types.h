// Branch, element, hyperlink and label types.
#pragma once

#include "vdl_attribute_type.h"

// The body of a type kind: its own print block and redefinition.
class VDL_BranchTypeRep : public VDL_TypeObjRep {
public:
    VDL_BranchTypeRep() = default;
    using VDL_TypeObjRep::VDL_TypeObjRep;
    ~VDL_BranchTypeRep() override;
    void print(std::ostream& out) const override;
    void apply_update(GCL_Status& status, const VDL_Update& update, const GCL_String& comment) override;
    // Supplies the body of a default-constructed handle, so that `rep()` has something to forward
    // to.
    static VDL_BranchTypeRep* null_body();
};

class VDL_LabelTypeRep : public VDL_TypeObjRep {
public:
    VDL_LabelTypeRep() = default;
    using VDL_TypeObjRep::VDL_TypeObjRep;
    ~VDL_LabelTypeRep() override;
    void print(std::ostream& out) const override;
    void apply_update(GCL_Status& status, const VDL_Update& update, const GCL_String& comment) override;
    static VDL_LabelTypeRep* null_body();
};

class VDL_ElementTypeRep : public VDL_TypeObjRep {
public:
    VDL_ElementTypeRep() = default;
    using VDL_TypeObjRep::VDL_TypeObjRep;
    ~VDL_ElementTypeRep() override;
    void print(std::ostream& out) const override;
    void apply_update(GCL_Status& status, const VDL_Update& update, const GCL_String& comment) override;
    static VDL_ElementTypeRep* null_body();

    // The element type's readers report through the status, so check it before using an output.
    void element_supertype(GCL_Status& status, VDL_ElementType& out) const;
    // The manager's name and the dbid of the type that provides it.
    void type_manager(GCL_Status& status, GCL_String& out, vob_dbid_t& provider) const;
    void ptime(GCL_Status& status, bool& out) const;
    void merge_type(GCL_Status& status, int& out) const;
};

class VDL_HyperlinkTypeRep : public VDL_TypeObjRep {
public:
    VDL_HyperlinkTypeRep() = default;
    using VDL_TypeObjRep::VDL_TypeObjRep;
    ~VDL_HyperlinkTypeRep() override;
    void print(std::ostream& out) const override;
    void apply_update(GCL_Status& status, const VDL_Update& update, const GCL_String& comment) override;
    static VDL_HyperlinkTypeRep* null_body();

    void from_occurs(GCL_Status& status, int& out) const;
    void to_occurs(GCL_Status& status, int& out) const;
    // Every attribute type of the hyperlink type in order; a type that
    // cannot be made fails the whole fetch.
    void attribute_types(GCL_Status& status, ADT_TCollection<VDL_AttributeType>& list) const;
};

// The handles share one shape: `Rep` the body, `MetaType` the kind's.
template <class Rep, int MetaType, bool TestMetaType>
class VDL_TypeKind : public VDL_TypeObj {
public:
    // A default handle gets the kind's null body instead of no body at all, since the forwarding
    // methods call through `rep()` without a test.
    VDL_TypeKind() : VDL_TypeObj(Rep::null_body()) {}
    // The base is built without a body because `share_if` settles it, told which body class this
    // kind needs. That matters because `rep()` casts without checking.
    explicit VDL_TypeKind(const VDL_VobObject& other) : VDL_TypeObj(NoBody{}) { share_if<Rep>(other); }
    explicit VDL_TypeKind(Rep* body) : VDL_TypeObj(body) {}
    // The selector is narrowed to this kind's meta type. A body is allocated whatever the outcome,
    // so a failed lookup shows in the status and not as a missing body.
    VDL_TypeKind(GCL_Status& status, const VDL_ObjectSelector& selector)
        : VDL_TypeObj(new Rep(status, selector, VDL_ObjSelKind::of_meta_type(MetaType))) {}
    VDL_TypeKind(GCL_Status& status, const VDL_ObjectSelector& selector, const VDL_Vob& vob)
        : VDL_TypeObj(new Rep(status, selector, VDL_ObjSelKind::of_meta_type(MetaType), vob)) {}
    // `TestMetaType` picks the body's constructor. A label type passes
    // `VDL_ExpectedMetaType{VDL_MT_LABEL_TYPE}`, while a hyperlink type passes a plain false and
    // so names no expected kind. Both branches are compiled for every kind, so each `Rep` must
    // offer both constructors.
    VDL_TypeKind(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid)
        : VDL_TypeObj(TestMetaType ? new Rep(status, vob, dbid, VDL_ExpectedMetaType{MetaType})
                                   : new Rep(status, vob, dbid, false)) {}
    VDL_TypeKind(const VDL_TypeKind& other) = default;
    VDL_TypeKind& operator=(const VDL_TypeKind& other) {
        VDL_TypeObj::operator=(other);
        return *this;
    }

    // An unchecked cast: it holds only while every way of setting the body of this handle puts a
    // `Rep` there.
    Rep* rep() const { return static_cast<Rep*>(body_); }
};

class VDL_BranchType : public VDL_TypeKind<VDL_BranchTypeRep, VDL_MT_BRANCH_TYPE, true> {
public:
    using VDL_TypeKind::VDL_TypeKind;
};

class VDL_LabelType : public VDL_TypeKind<VDL_LabelTypeRep, VDL_MT_LABEL_TYPE, true> {
public:
    using VDL_TypeKind::VDL_TypeKind;
};

// The one kind here with the meta type test switched off, which affects only construction from a
// dbid; selectors are still narrowed to the hyperlink kind.
class VDL_HyperlinkType : public VDL_TypeKind<VDL_HyperlinkTypeRep, VDL_MT_HYPERLINK_TYPE, false> {
public:
    using VDL_TypeKind::VDL_TypeKind;
};

class VDL_ElementType : public VDL_TypeKind<VDL_ElementTypeRep, VDL_MT_ELEMENT_TYPE, true> {
public:
    using VDL_TypeKind::VDL_TypeKind;

    void supertype(GCL_Status& status, VDL_ElementType& out) const { rep()->element_supertype(status, out); }
    void type_manager(GCL_Status& status, GCL_String& out) const {
        vob_dbid_t provider = 0;
        rep()->type_manager(status, out, provider);
    }
    // `inherited` compares the providing type with this one: with own dbid 12, provider 12 gives
    // false and provider 7 gives true. It is assigned even when the fetch fails, so read it only
    // after an OK status.
    void type_manager(GCL_Status& status, GCL_String& out, bool& inherited) const {
        vob_dbid_t provider = 0;
        rep()->type_manager(status, out, provider);
        inherited = provider != dbid();
    }
    void type_manager(GCL_Status& status, GCL_String& out, VDL_ElementType& provider_type) const {
        vob_dbid_t provider = 0;
        rep()->type_manager(status, out, provider);
        // Without an OK status there is no provider to open, and the output keeps its value.
        // Opening the provider reuses the same status, so an OK on return covers both steps; the
        // provider is looked up in this type's own VOB.
        if (status.is_ok()) provider_type = VDL_ElementType(status, vob(), provider);
    }
    void ptime(GCL_Status& status, bool& out) const { rep()->ptime(status, out); }
    void merge_type(GCL_Status& status, int& out) const { rep()->merge_type(status, out); }
};
