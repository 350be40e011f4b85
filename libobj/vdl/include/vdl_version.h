// Versions and branches of elements.
#pragma once

#include "vdl_file_sys_obj.h"
#include "vdl_hyperlink.h"

// Versions and branches of an element are each modelled by a body class that does the work and a
// handle class that forwards to it. A handle holds nothing beyond the base's body pointer, so
// copies of a handle share one body, and rep() casts that pointer without a check. Errors travel
// through the status argument and results through the out parameters, so the status has to be read
// before the result is used. Control moves from version to branch or element and back through
// calls that fill another handle.
class VDL_VersionRep : public VDL_FileSysObjRep {
public:
    VDL_VersionRep() = default;
    // With the meta-type check: another than a version's clears the body.
    VDL_VersionRep(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid);
    VDL_VersionRep(GCL_Status& status, const VDL_ObjectSelector& selector, bool in_snapshot_view);
    // The version of the element the id text names; no meta-type check.
    VDL_VersionRep(GCL_Status& status, const VDL_VobObject& element, const GCL_String& idstr);
    ~VDL_VersionRep() override;

    // An override of the base virtual, so an update sent through a plain VDL_VobObject handle
    // still reaches the version's own handling.
    void apply_update(GCL_Status& status, const VDL_Update& update, const GCL_String& comment) override;
    // The general object body answers VDL_EVENT_CREATE; this override lets code that holds only
    // the base class get the version's kind instead.
    int creation_event_kind() const override;
    // Versions have no protection of their own: both leave everything as it is.
    void fstat(GCL_Status&, uint32_t&) override {}
    // The status is not touched either, so the caller gets neither an error nor a sign that
    // nothing was done.
    void protect(GCL_Status&, int, const GCL_String&) override {}

    static VDL_VersionRep* null_body();

    void predecessor(GCL_Status& status, VDL_Version& out) const;
    void idstr(GCL_Status& status, GCL_String& out) const;
    void element(GCL_Status& status, VDL_Element& out) const;
    void branch(GCL_Status& status, VDL_Branch& out) const;
    // Up to max labels (any negative count: all).
    void labels(GCL_Status& status, ADT_TCollection<VDL_LabelType>& list, int32_t max) const;
    void attach_label(GCL_Status& status, const VDL_LabelType& label, const GCL_String& comment, bool replace);
    void detach_label(GCL_Status& status, const VDL_LabelType& label, const GCL_String& comment);
    bool is_checked_out(GCL_Status& status) const;
    // The two flags are plain bools next to each other, so swapped arguments compile without a
    // warning; keep the order the same through handle and body.
    void checkout(GCL_Status& status, const VDL_ViewTag& view_tag, const GCL_String& comment, bool first,
                  bool second);
    void merge(GCL_Status& status, const VDL_VobObject& other, VDL_Hyperlink& out) const;

};

class VDL_BranchRep : public VDL_FileSysObjRep {
public:
    VDL_BranchRep() = default;
    // A branch body adds no fields of its own, so the base constructor does all the work, given
    // the branch meta-type.
    VDL_BranchRep(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid)
        : VDL_FileSysObjRep(status, vob, VDL_MT_BRANCH, dbid, false) {}
    VDL_BranchRep(GCL_Status& status, const VDL_ObjectSelector& selector);
    ~VDL_BranchRep() override;

    // Empty as for versions: the uint32_t is not written, so a caller that reads it must have set
    // it beforehand.
    void fstat(GCL_Status&, uint32_t&) override {}
    void protect(GCL_Status&, int, const GCL_String&) override {}

    static VDL_BranchRep* null_body();

    using VDL_FileSysObjRep::pathname;
    // The branch's own path ("\\main\\dev").
    void pathname(GCL_Status& status, GCL_String& out) const;
    void branch_type(GCL_Status& status, VDL_BranchType& out) const;
    void element(GCL_Status& status, VDL_Element& out) const;
    void latest_version(GCL_Status& status, VDL_Version& out) const;
    void predecessor(GCL_Status& status, VDL_Version& out) const;
};

// ---- handles

class VDL_Version : public VDL_FileSysObj {
public:
    VDL_Version();
    // The object may hold a body of another class, and rep() casts unchecked, so this conversion
    // must not leave a foreign body in the handle.
    explicit VDL_Version(const VDL_VobObject& other);
    explicit VDL_Version(VDL_VersionRep* body) : VDL_FileSysObj(body) {}
    VDL_Version(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid);
    VDL_Version(GCL_Status& status, const VDL_ObjectSelector& selector, bool in_snapshot_view);
    VDL_Version(GCL_Status& status, const VDL_VobObject& element, const GCL_String& idstr);
    VDL_Version(const VDL_Version& other) = default;
    // There is no state beyond the base part, so assigning that part assigns the whole handle; the
    // operator is declared to return the derived type.
    VDL_Version& operator=(const VDL_Version& other) {
        VDL_FileSysObj::operator=(other);
        return *this;
    }

    // A const handle still yields a non-const body, as a const pointer would. That is why
    // attach_label or checkout can be const here while the body's methods are not.
    VDL_VersionRep* rep() const { return static_cast<VDL_VersionRep*>(body_); }

    void predecessor(GCL_Status& status, VDL_Version& out) const { rep()->predecessor(status, out); }
    void idstr(GCL_Status& status, GCL_String& out) const { rep()->idstr(status, out); }
    void element(GCL_Status& status, VDL_Element& out) const { rep()->element(status, out); }
    void branch(GCL_Status& status, VDL_Branch& out) const;
    void labels(GCL_Status& status, ADT_TCollection<VDL_LabelType>& list, int32_t max) const {
        rep()->labels(status, list, max);
    }
    void attach_label(GCL_Status& status, const VDL_LabelType& l, const GCL_String& c, bool replace) const {
        rep()->attach_label(status, l, c, replace);
    }
    void detach_label(GCL_Status& status, const VDL_LabelType& l, const GCL_String& c) const {
        rep()->detach_label(status, l, c);
    }
    bool is_checked_out(GCL_Status& status) const { return rep()->is_checked_out(status); }
    void checkout(GCL_Status& status, const VDL_ViewTag& tag, const GCL_String& c, bool first, bool second) const {
        rep()->checkout(status, tag, c, first, second);
    }
    // Takes no view tag, and VDL_VersionRep declares no counterpart, so this is not a plain
    // forward like checkout.
    void checkout_in_current_view(GCL_Status& status, const GCL_String& comment, bool first, bool second) const;
    void merge(GCL_Status& status, const VDL_VobObject& other, VDL_Hyperlink& out) const {
        rep()->merge(status, other, out);
    }
};

// The version of the element that the view selects; flag set: for a
// checked-out version, the version it was checked out from.
void view_version(GCL_Status& status, const VDL_Element& element, const VDL_ViewTag& view_tag, VDL_Version& out,
                  bool flag);

class VDL_Branch : public VDL_FileSysObj {
public:
    VDL_Branch();
    explicit VDL_Branch(const VDL_VobObject& other);
    explicit VDL_Branch(VDL_BranchRep* body) : VDL_FileSysObj(body) {}
    VDL_Branch(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid);
    VDL_Branch(GCL_Status& status, const VDL_ObjectSelector& selector);
    VDL_Branch(const VDL_Branch& other) = default;
    // As for VDL_Version, the base part is the whole state.
    VDL_Branch& operator=(const VDL_Branch& other) {
        VDL_FileSysObj::operator=(other);
        return *this;
    }

    // Unchecked like the version's cast: the body must be a VDL_BranchRep or derived from it.
    VDL_BranchRep* rep() const { return static_cast<VDL_BranchRep*>(body_); }

    // Declaring this overload hides the pathname forms of the base; the using-declaration below
    // brings them back, and without it calls with other arguments would not compile on a branch.
    void pathname(GCL_Status& status, GCL_String& out) const { rep()->pathname(status, out); }
    using VDL_FileSysObj::pathname;
    void branch_type(GCL_Status& status, VDL_BranchType& out) const { rep()->branch_type(status, out); }
    void element(GCL_Status& status, VDL_Element& out) const { rep()->element(status, out); }
    void latest_version(GCL_Status& status, VDL_Version& out) const { rep()->latest_version(status, out); }
    // The result is a version, not a branch; its branch() then leads to the branch it lies on.
    void predecessor(GCL_Status& status, VDL_Version& out) const { rep()->predecessor(status, out); }
};

// Defined down here, where both handle types are complete; inline allows the definition in each
// source file that includes the header.
inline void VDL_Version::branch(GCL_Status& status, VDL_Branch& out) const { rep()->branch(status, out); }
