// The per-VOB type managers: listing, creating and deleting the types of
// each kind.
#include "vdl_managers.h"

#include <vector>

#include "vdl_internal.h"
#include "vdl_view_tag.h"

namespace {

constexpr int kBatch = VOB_MAX_BATCH;
constexpr int kMsgBadSelectorKind = 36;

const msg_table* vdl() { return _vdl_vdl_msg_table_adr(); }

template <class Type>
void make_type(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid, GCL_HandleBase& out) {
    out = Type(status, vob, dbid);
}

// The dbids of the listed objects in list order; 0 for a handle that holds
// no object of a VOB.
std::vector<vob_dbid_t> dbids_of(const VDL_HandleCollection& objects) {
    std::vector<vob_dbid_t> out;
    for (uint32_t i = 0; i < objects.Length(); ++i) {
        const auto* body = dynamic_cast<const VDL_VobObjectRep*>(objects[i].body());
        out.push_back(body ? body->dbid() : 0);
    }
    return out;
}

}  // namespace

// ---- the family's shared steps

void VDL_TypeManagerBase::list_of(GCL_Status& status, VDL_HandleCollection* list, bool include_obsolete,
                                  int meta_type, TypeMaker make) const {
    GCL_StatusCapture capture(status);
    list->Clear();
    const VDL_Vob owner = vob();
    // Closed on every way out while the walk is still open.
    VDL_VobCursor cursor(owner);
    for (;;) {
        vob_dbid_t dbids[kBatch] = {};
        int count = 0;
        if (status.set_code(vob_ob_next_objs(owner.vob_handle(), meta_type, cursor.cursor_address(), kBatch, dbids,
                                             &count)) != 0)
            return;
        // The call that ends the walk carries no items.
        if (cursor.is_closed()) break;
        for (int i = 0; i < count && i < kBatch; ++i) {
            GCL_HandleBase type;
            make(status, owner, dbids[i], type);
            if (!status.is_ok()) return;
            if (!include_obsolete) {
                const VDL_VobObject object(static_cast<VDL_VobObjectRep*>(type.body()));
                if (object.is_obsolete(status)) continue;
            }
            list->Append(type);
            if (!status.is_ok()) return;
        }
    }
    status.clear();
}

bool VDL_TypeManagerBase::selector_fits(GCL_Status& status, const VDL_ObjectSelector& selector, int meta_type) {
    VDL_ObjSelKind kind;
    selector.kind(kind);
    int selected = 0;
    kind.to_meta_type(selected);
    if (selected == 0 || selected == meta_type) return true;
    status.set_code(VDL_ST_BAD_KIND);
    vdl_print_kind(VDL_MSG_FAILURE, vdl(), kMsgBadSelectorKind, selector.text().chars());
    return false;
}

void VDL_TypeManagerBase::delete_of(GCL_Status& status, const VDL_TypeObj& type, bool flag,
                                    const GCL_String& comment, DeleteCall call) {
    GCL_StatusCapture capture(status);
    VDL_EventInfo event(comment);
    const GCL_String view_tag = type.view_tag_name();
    status.set_code(call(type.vob().vob_handle(), type.dbid(), flag ? 1 : 0, vdl_or_null(view_tag), event.record()));
}

// ---- attribute types

void VDL_AttributeManager::list_types(GCL_Status& status, VDL_HandleCollection* list, bool include_obsolete) const {
    list_of(status, list, include_obsolete, VDL_MT_ATTRIBUTE_TYPE, make_type<VDL_AttributeType>);
}

void VDL_AttributeManager::create_type(GCL_Status& status, const VDL_ObjectSelector& selector, int occurs,
                                       int globalness, int master_kind, const VDL_AttributeTypeInfo& info,
                                       const GCL_String& comment, VDL_AttributeType& out) const {
    GCL_StatusCapture capture(status);
    VDL_EventInfo event(comment);
    if (!selector_fits(status, selector, VDL_MT_ATTRIBUTE_TYPE)) return;
    const GCL_String view_tag = VDL_ViewTag::tag_name_from_selector(selector);
    vob_attype_vinfo_t record{};
    vdl_to_vinfo(status, info, record, 1);
    if (!status.is_ok()) return;
    const VDL_Vob owner = vob();
    vob_dbid_t dbid = 0;
    const int rc = vob_attype_create(owner.vob_handle(), selector.name().chars(), occurs, globalness, 0, master_kind,
                                     &record, vdl_or_null(view_tag), event.record(), &dbid);
    vob_attype_free_vinfo(&record);
    if (status.set_code(rc) != 0) return;
    out = VDL_AttributeType(status, owner, dbid);
}

void VDL_AttributeManager::delete_type(GCL_Status& status, const VDL_AttributeType& type, bool remove_all,
                                       const GCL_String& comment) const {
    delete_of(status, type, remove_all, comment, vob_attype_delete);
}

// ---- branch types

void VDL_BranchManager::list_types(GCL_Status& status, VDL_HandleCollection* list, bool include_obsolete) const {
    list_of(status, list, include_obsolete, VDL_MT_BRANCH_TYPE, make_type<VDL_BranchType>);
}

void VDL_BranchManager::create_type(GCL_Status& status, const VDL_ObjectSelector& selector, int occurs,
                                    int globalness, const GCL_String& comment, VDL_BranchType& out) const {
    GCL_StatusCapture capture(status);
    const VDL_Vob owner = vob();
    // The branch types' event asks the VOB first.
    VDL_EventInfo event(comment, owner);
    if (!selector_fits(status, selector, VDL_MT_BRANCH_TYPE)) return;
    const GCL_String view_tag = VDL_ViewTag::tag_name_from_selector(selector);
    vob_dbid_t dbid = 0;
    if (status.set_code(vob_brtype_create(owner.vob_handle(), selector.name().chars(), occurs, globalness, 0,
                                          vdl_or_null(view_tag), event.record(), &dbid)) != 0)
        return;
    out = VDL_BranchType(status, owner, dbid);
}

void VDL_BranchManager::delete_type(GCL_Status& status, const VDL_BranchType& type, bool remove_all,
                                    const GCL_String& comment) const {
    delete_of(status, type, remove_all, comment, vob_brtype_delete);
}

// ---- element types

void VDL_ElementManager::list_types(GCL_Status& status, VDL_HandleCollection* list, bool include_obsolete) const {
    list_of(status, list, include_obsolete, VDL_MT_ELEMENT_TYPE, make_type<VDL_ElementType>);
}

void VDL_ElementManager::create_type(GCL_Status& status, const VDL_ObjectSelector& selector,
                                     const GCL_String& type_manager, const vob_dbid_t& supertype, int globalness,
                                     bool ptime, const GCL_String& comment, VDL_ElementType& out) const {
    GCL_StatusCapture capture(status);
    VDL_EventInfo event(comment);
    if (!selector_fits(status, selector, VDL_MT_ELEMENT_TYPE)) return;
    const GCL_String view_tag = VDL_ViewTag::tag_name_from_selector(selector);
    const VDL_Vob owner = vob();
    vob_dbid_t dbid = 0;
    if (status.set_code(vob_eltype_create(owner.vob_handle(), selector.name().chars(), type_manager.chars(), supertype,
                                          globalness, 0, 0, 0, ptime ? 1 : 0, 0, vdl_or_null(view_tag),
                                          event.record(), &dbid)) != 0)
        return;
    out = VDL_ElementType(status, owner, dbid);
}

void VDL_ElementManager::delete_type(GCL_Status& status, const VDL_ElementType& type, bool remove_all,
                                     const GCL_String& comment) const {
    delete_of(status, type, remove_all, comment, vob_eltype_delete);
}

// ---- hyperlink types

void VDL_HyperlinkManager::list_types(GCL_Status& status, VDL_HandleCollection* list, bool include_obsolete) const {
    list_of(status, list, include_obsolete, VDL_MT_HYPERLINK_TYPE, make_type<VDL_HyperlinkType>);
}

void VDL_HyperlinkManager::create_type(GCL_Status& status, const VDL_ObjectSelector& selector, int from_occurs,
                                       int to_occurs, int globalness, int master_kind,
                                       const VDL_HandleCollection& attribute_types, const GCL_String& comment,
                                       VDL_HyperlinkType& out) const {
    GCL_StatusCapture capture(status);
    VDL_EventInfo event(comment);
    if (!selector_fits(status, selector, VDL_MT_HYPERLINK_TYPE)) return;
    const GCL_String view_tag = VDL_ViewTag::tag_name_from_selector(selector);
    const std::vector<vob_dbid_t> dbids = dbids_of(attribute_types);
    const VDL_Vob owner = vob();
    vob_dbid_t dbid = 0;
    if (status.set_code(vob_hltype_create(owner.vob_handle(), selector.name().chars(), from_occurs, to_occurs,
                                          globalness, 0, master_kind, dbids.empty() ? nullptr : dbids.data(),
                                          static_cast<int>(dbids.size()), vdl_or_null(view_tag), event.record(),
                                          &dbid)) != 0)
        return;
    out = VDL_HyperlinkType(status, owner, dbid);
}

void VDL_HyperlinkManager::delete_type(GCL_Status& status, const VDL_HyperlinkType& type, bool remove_all,
                                       const GCL_String& comment) const {
    delete_of(status, type, remove_all, comment, vob_hltype_delete);
}

// ---- label types

void VDL_LabelManager::list_types(GCL_Status& status, VDL_HandleCollection* list, bool include_obsolete) const {
    list_of(status, list, include_obsolete, VDL_MT_LABEL_TYPE, make_type<VDL_LabelType>);
}

void VDL_LabelManager::create_type(GCL_Status& status, const VDL_ObjectSelector& selector, int occurs,
                                   int globalness, int master_kind, const GCL_String& comment,
                                   VDL_LabelType& out) const {
    GCL_StatusCapture capture(status);
    VDL_EventInfo event(comment);
    if (!selector_fits(status, selector, VDL_MT_LABEL_TYPE)) return;
    const GCL_String view_tag = VDL_ViewTag::tag_name_from_selector(selector);
    const VDL_Vob owner = vob();
    vob_dbid_t dbid = 0;
    if (status.set_code(vob_lbtype_create(owner.vob_handle(), selector.name().chars(), occurs, globalness, 0,
                                          master_kind, vdl_or_null(view_tag), event.record(), &dbid)) != 0)
        return;
    out = VDL_LabelType(status, owner, dbid);
}

void VDL_LabelManager::delete_type(GCL_Status& status, const VDL_LabelType& type, bool remove_all,
                                   const GCL_String& comment) const {
    delete_of(status, type, remove_all, comment, vob_lbtype_delete);
}
