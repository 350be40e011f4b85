// File-system objects of a VOB (elements, branches, versions and the other
// kinds a view shows as files) and elements.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "adt_collection.h"
#include "vdl_trigger_type.h"
#include "vdl_types.h"
#include "vdl_view_tag.h"
#include "vdl_vob_object.h"

// Meta-types of file-system objects: 2, 3, 5, 6, 7, 8, 9, 11, 26.
bool vdl_is_file_sys_meta_type(int meta_type);
// Elements: 2 (directory) and 5; versions: 3, 6, 8; branches: 11.
bool vdl_is_element_meta_type(int meta_type);
bool vdl_is_version_meta_type(int meta_type);
enum { VDL_MT_DIR_ELEMENT = 2, VDL_MT_BRANCH = 11 };

class VDL_FileSysObjRep : public VDL_VobObjectRep {
public:
    VDL_FileSysObjRep() = default;
    // With check set, the meta-type must be a file-system one (else 1055,
    // the body stays bound).
    VDL_FileSysObjRep(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid, bool check);
    // A non-zero expected meta-type that differs gives 1072; with 0 the
    // check rule above applies.
    VDL_FileSysObjRep(GCL_Status& status, const VDL_Vob& vob, int expected_meta_type, vob_dbid_t dbid, bool check);
    // Resolved from the selector; another meta-type than a file-system one
    // clears the body and gives 1072.
    VDL_FileSysObjRep(GCL_Status& status, const VDL_ObjectSelector& selector);
    ~VDL_FileSysObjRep() override;

    void print(std::ostream& out) const override;
    using VDL_VobObjectRep::selector;
    void selector(GCL_Status& status, const VDL_ViewTag& view_tag, VDL_ObjectSelector& out) override;
    virtual void fstat(GCL_Status& status, uint32_t& out);
    virtual void protect(GCL_Status& status, int mode, const GCL_String& comment);

    static VDL_FileSysObjRep* null_body();

    void pathname(GCL_Status& status, const VDL_ViewTag& view_tag, GCL_String& out) const;
    void pathname_without_version(GCL_Status& status, const VDL_ViewTag& view_tag, GCL_String& out) const;

    // Binds the body to what the selector names and hands back its
    // meta-type; the caller checks it.
    void resolve_file_sys(GCL_Status& status, const VDL_ObjectSelector& selector, int& meta_type);

protected:
    // The print lines of this level, inside its block.
    void print_file_sys(std::ostream& out) const;
    // The bound object's meta-type must be of the kind is_kind tells: a failed
    // read prints the no_type_text, another kind is refused (below).
    void check_kind(GCL_Status& status, bool (*is_kind)(int), int no_type_text, int bad_kind_text);
    // Clears the body and gives 1072, the text naming the meta-type found.
    void refuse_kind(GCL_Status& status, int found, int bad_kind_text);
    void path_call(GCL_Status& status, const VDL_ViewTag& view_tag, int flags, GCL_String& out) const;
};

class VDL_ElementRep : public VDL_FileSysObjRep {
public:
    VDL_ElementRep() = default;
    VDL_ElementRep(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid);
    VDL_ElementRep(GCL_Status& status, const VDL_ObjectSelector& selector);
    ~VDL_ElementRep() override;

    void print(std::ostream& out) const override;

    static VDL_ElementRep* null_body();

    void leaf_name(GCL_Status& status, const VDL_ViewTag& view_tag, GCL_String& out) const;
    void element_type(GCL_Status& status, VDL_ElementType& out) const;
    bool is_directory(GCL_Status& status, bool& out) const;
    // Flag 1: the attached trigger types and those of every element; 0:
    // the attached ones.
    void triggers(GCL_Status& status, ADT_TCollection<VDL_TriggerType>& list, bool all) const;
    void checkout(GCL_Status& status, const GCL_String& comment, bool first, bool second);
};

// ---- handles

class VDL_FileSysObj : public VDL_VobObject {
public:
    VDL_FileSysObj();
    explicit VDL_FileSysObj(const VDL_VobObject& other);
    explicit VDL_FileSysObj(VDL_FileSysObjRep* body) : VDL_VobObject(body) {}
    VDL_FileSysObj(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid, bool check);
    VDL_FileSysObj(GCL_Status& status, const VDL_ObjectSelector& selector);
    VDL_FileSysObj(const VDL_FileSysObj& other) = default;
    VDL_FileSysObj& operator=(const VDL_FileSysObj& other) {
        VDL_VobObject::operator=(other);
        return *this;
    }

    VDL_FileSysObjRep* rep() const { return static_cast<VDL_FileSysObjRep*>(body_); }

    void pathname(GCL_Status& status, const VDL_ViewTag& tag, GCL_String& out) const {
        rep()->pathname(status, tag, out);
    }
    void pathname_without_version(GCL_Status& status, const VDL_ViewTag& tag, GCL_String& out) const {
        rep()->pathname_without_version(status, tag, out);
    }
    void fstat(GCL_Status& status, uint32_t& out) const { rep()->fstat(status, out); }
    void protect(GCL_Status& status, int mode, const GCL_String& comment) const { rep()->protect(status, mode, comment); }
    using VDL_VobObject::selector;

protected:
    explicit VDL_FileSysObj(NoBody n) : VDL_VobObject(n) {}
};

class VDL_Element : public VDL_FileSysObj {
public:
    VDL_Element();
    explicit VDL_Element(const VDL_VobObject& other);
    explicit VDL_Element(VDL_ElementRep* body) : VDL_FileSysObj(body) {}
    VDL_Element(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid);
    VDL_Element(GCL_Status& status, const VDL_ObjectSelector& selector);
    VDL_Element(const VDL_Element& other) = default;
    VDL_Element& operator=(const VDL_Element& other) {
        VDL_FileSysObj::operator=(other);
        return *this;
    }

    VDL_ElementRep* rep() const { return static_cast<VDL_ElementRep*>(body_); }

    void leaf_name(GCL_Status& status, const VDL_ViewTag& tag, GCL_String& out) const {
        rep()->leaf_name(status, tag, out);
    }
    void element_type(GCL_Status& status, VDL_ElementType& out) const { rep()->element_type(status, out); }
    bool is_directory(GCL_Status& status, bool& out) const { return rep()->is_directory(status, out); }
    void triggers(GCL_Status& status, ADT_TCollection<VDL_TriggerType>& list) const {
        rep()->triggers(status, list, true);
    }
    void triggers_plain(GCL_Status& status, ADT_TCollection<VDL_TriggerType>& list) const {
        rep()->triggers(status, list, false);
    }
    void checkout(GCL_Status& status, const GCL_String& comment, bool first, bool second) const {
        rep()->checkout(status, comment, first, second);
    }
};
