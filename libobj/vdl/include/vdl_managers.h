// The five per-VOB type managers. A manager belongs to its VOB's body and
// points at it without counting, so that body and managers do not keep each
// other alive; it makes a counting `VDL_Vob` only for the handles it builds.
//
// Listings fill a list of handles that is cleared first; each item shares
// the body of the type (or hyperlink) it stands for.
#pragma once

#include "adt_collection.h"
#include "gcl_status.h"
#include "vdl_fwd.h"
#include "vdl_hyperlink.h"
#include "vdl_types.h"

using VDL_HandleCollection = ADT_TCollection<GCL_HandleBase>;

class VDL_TypeManagerBase {
public:
    VDL_TypeManagerBase(const VDL_TypeManagerBase&) = delete;
    VDL_TypeManagerBase& operator=(const VDL_TypeManagerBase&) = delete;

    // A counting handle over the owning body.
    VDL_Vob vob() const;
    // The owning body, not counted.
    VDL_VobRep* vob_body() const { return vob_; }

protected:
    // Over the null VOB.
    VDL_TypeManagerBase();
    // Over the body that owns the manager; the status is cleared.
    VDL_TypeManagerBase(GCL_Status& status, VDL_VobRep* vob);
    ~VDL_TypeManagerBase() = default;

    // Builds the type handle of a listed dbid into out.
    using TypeMaker = void (*)(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid, GCL_HandleBase& out);
    using DeleteCall = int (*)(vob_handle_t vob, vob_dbid_t dbid, int flag, const char* view_tag,
                               const vob_event_info_t* event);

    // The VOB's types of the meta-type in the service's order, obsolete
    // ones left out unless asked for.
    void list_of(GCL_Status& status, VDL_HandleCollection* list, bool include_obsolete, int meta_type,
                 TypeMaker make) const;
    // The selector's kind must be unset or the meta-type's; else 1072 with
    // its report, and false.
    static bool selector_fits(GCL_Status& status, const VDL_ObjectSelector& selector, int meta_type);
    static void delete_of(GCL_Status& status, const VDL_TypeObj& type, bool flag, const GCL_String& comment,
                          DeleteCall call);

private:
    VDL_VobRep* vob_;
};

class VDL_AttributeManager : public VDL_TypeManagerBase {
public:
    VDL_AttributeManager() = default;
    VDL_AttributeManager(GCL_Status& status, VDL_VobRep* vob) : VDL_TypeManagerBase(status, vob) {}

    void list_types(GCL_Status& status, VDL_HandleCollection* list, bool include_obsolete) const;
    void create_type(GCL_Status& status, const VDL_ObjectSelector& selector, int occurs, int globalness,
                     int master_kind, const VDL_AttributeTypeInfo& info, const GCL_String& comment,
                     VDL_AttributeType& out) const;
    void delete_type(GCL_Status& status, const VDL_AttributeType& type, bool remove_all,
                     const GCL_String& comment) const;
};

class VDL_BranchManager : public VDL_TypeManagerBase {
public:
    VDL_BranchManager() = default;
    VDL_BranchManager(GCL_Status& status, VDL_VobRep* vob) : VDL_TypeManagerBase(status, vob) {}

    void list_types(GCL_Status& status, VDL_HandleCollection* list, bool include_obsolete) const;
    void create_type(GCL_Status& status, const VDL_ObjectSelector& selector, int occurs, int globalness,
                     const GCL_String& comment, VDL_BranchType& out) const;
    void delete_type(GCL_Status& status, const VDL_BranchType& type, bool remove_all,
                     const GCL_String& comment) const;
};

class VDL_ElementManager : public VDL_TypeManagerBase {
public:
    VDL_ElementManager() = default;
    VDL_ElementManager(GCL_Status& status, VDL_VobRep* vob) : VDL_TypeManagerBase(status, vob) {}

    void list_types(GCL_Status& status, VDL_HandleCollection* list, bool include_obsolete) const;
    void create_type(GCL_Status& status, const VDL_ObjectSelector& selector, const GCL_String& type_manager,
                     const vob_dbid_t& supertype, int globalness, bool ptime, const GCL_String& comment,
                     VDL_ElementType& out) const;
    void delete_type(GCL_Status& status, const VDL_ElementType& type, bool remove_all,
                     const GCL_String& comment) const;
};

class VDL_HyperlinkManager : public VDL_TypeManagerBase {
public:
    VDL_HyperlinkManager() = default;
    VDL_HyperlinkManager(GCL_Status& status, VDL_VobRep* vob) : VDL_TypeManagerBase(status, vob) {}

    void list_types(GCL_Status& status, VDL_HandleCollection* list, bool include_obsolete) const;
    // The listed objects are the type's attribute types, in order.
    void create_type(GCL_Status& status, const VDL_ObjectSelector& selector, int from_occurs, int to_occurs,
                     int globalness, int master_kind, const VDL_HandleCollection& attribute_types,
                     const GCL_String& comment, VDL_HyperlinkType& out) const;
    void delete_type(GCL_Status& status, const VDL_HyperlinkType& type, bool remove_all,
                     const GCL_String& comment) const;

    // The three creates do nothing over a status that holds a failure. The
    // view tag names the view both ends are named in (empty: none). The new
    // hyperlink is kept in the VOB of the type (of the from object for a
    // well-known type).
    // The from object also anchors the hyperlink.
    void create_hyperlink(GCL_Status& status, const VDL_HyperlinkType& type, const GCL_String& from_text,
                          const VDL_VobObject& to, const GCL_String& anchor_text, const VDL_VobObject& from,
                          const GCL_String& to_text, int flag1, int flag2, const GCL_String& comment,
                          const GCL_String& view_tag, VDL_Hyperlink& out) const;
    void create_hyperlink(GCL_Status& status, const VDL_HyperlinkType& type, const VDL_VobObject& from,
                          const GCL_String& from_text, const GCL_String& to_text, const VDL_VobObject& to,
                          const VDL_VobObject& anchor, const GCL_String& anchor_text, int flag1, int flag2,
                          const GCL_String& comment, const GCL_String& view_tag, VDL_Hyperlink& out) const;
    // A hyperlink of a well-known type (VOB_WK_HLTYPE_...).
    void create_wk_hyperlink(GCL_Status& status, const VDL_VobObject& from, const VDL_VobObject& to, int well_known,
                             const GCL_String& comment, const GCL_String& view_tag, VDL_Hyperlink& out) const;
    void delete_hyperlink(GCL_Status& status, const VDL_Hyperlink& hyperlink, const GCL_String& comment) const;

    // The object's hyperlinks as composites, asked of this manager's VOB:
    // direction 1 those from the object, 2 those to it, 0 both (from
    // first). An empty type: every type.
    void hyperlinks_of(GCL_Status& status, VDL_HandleCollection* list, const VDL_VobObject& object,
                       const VDL_HyperlinkType& type, int direction) const;
    void hyperlinks_of(GCL_Status& status, VDL_HandleCollection* list, const VDL_VobObject& object,
                       int direction) const;
    // The type given by its well-known object number in this VOB.
    void hyperlinks_of(GCL_Status& status, VDL_HandleCollection* list, const VDL_VobObject& object, int well_known,
                       int direction) const;

private:
    static void create(GCL_Status& status, const VDL_HyperlinkType& type, const VDL_VobObject& from,
                       const GCL_String& from_text, const GCL_String& to_text, const VDL_VobObject& to,
                       const VDL_VobObject& anchor, const GCL_String& anchor_text, int flag1, int flag2,
                       const GCL_String& comment, const GCL_String& view_tag, VDL_Hyperlink& out);
};

class VDL_LabelManager : public VDL_TypeManagerBase {
public:
    VDL_LabelManager() = default;
    VDL_LabelManager(GCL_Status& status, VDL_VobRep* vob) : VDL_TypeManagerBase(status, vob) {}

    void list_types(GCL_Status& status, VDL_HandleCollection* list, bool include_obsolete) const;
    void create_type(GCL_Status& status, const VDL_ObjectSelector& selector, int occurs, int globalness,
                     int master_kind, const GCL_String& comment, VDL_LabelType& out) const;
    void delete_type(GCL_Status& status, const VDL_LabelType& type, bool remove_all,
                     const GCL_String& comment) const;
};
