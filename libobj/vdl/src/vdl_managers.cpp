// The per-VOB type managers: listing, creating and deleting the types of
// each kind.
#include "vdl_managers.h"

#include <vector>

#include "vdl_internal.h"
#include "vdl_view_tag.h"

namespace {

constexpr int kBatch = VOB_MAX_BATCH;
constexpr int kMsgBadSelectorKind = 36;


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

// One walk through a cursor of the VOB, batch by batch: fetch fills the
// items and their count, take gets each item and answers false to stop.
// True when the walk ended; false when a fetch failed (its code in the
// status) or take stopped it. A walk left open is closed on the way out.
template <class Item, class Fetch, class Take>
bool walk(GCL_Status& status, const VDL_Vob& vob, Fetch fetch, Take take) {
    VDL_VobCursor cursor(vob);
    for (;;) {
        Item items[kBatch] = {};
        int count = 0;
        if (status.set_code(fetch(cursor.cursor_address(), items, &count)) != 0) return false;
        // The call that ends the walk carries no items.
        if (cursor.is_closed()) return true;
        for (int i = 0; i < count && i < kBatch; ++i)
            if (!take(items[i])) return false;
    }
}

}  // namespace

// ---- the family's shared steps

void VDL_TypeManagerBase::list_of(GCL_Status& status, VDL_HandleCollection* list, bool include_obsolete,
                                  int meta_type, TypeMaker make) const {
    GCL_StatusCapture capture(status);
    list->Clear();
    const VDL_Vob owner = vob();
    const bool done = walk<vob_dbid_t>(
        status, owner,
        [&](vob_cursor_t* cursor, vob_dbid_t* dbids, int* count) {
            return vob_ob_next_objs(owner.vob_handle(), meta_type, cursor, kBatch, dbids, count);
        },
        [&](vob_dbid_t dbid) {
            GCL_HandleBase type;
            make(status, owner, dbid, type);
            if (!status.is_ok()) return false;
            if (!include_obsolete) {
                const VDL_VobObject object(static_cast<VDL_VobObjectRep*>(type.body()));
                if (object.is_obsolete(status)) return true;
            }
            list->Append(type);
            return status.is_ok();
        });
    if (done) status.clear();
}

bool VDL_TypeManagerBase::selector_fits(GCL_Status& status, const VDL_ObjectSelector& selector, int meta_type) {
    VDL_ObjSelKind kind;
    selector.kind(kind);
    int selected = 0;
    kind.to_meta_type(selected);
    if (selected == 0 || selected == meta_type) return true;
    status.set_code(VDL_ST_BAD_KIND);
    vdl_print_kind(VDL_MSG_FAILURE, vdl_catalogue(), kMsgBadSelectorKind, selector.text().chars());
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

// ---- hyperlinks

void VDL_HyperlinkManager::create_hyperlink(GCL_Status& status, const VDL_HyperlinkType& type,
                                            const GCL_String& from_text, const VDL_VobObject& to,
                                            const GCL_String& anchor_text, const VDL_VobObject& from,
                                            const GCL_String& to_text, int flag1, int flag2,
                                            const GCL_String& comment, const GCL_String& view_tag,
                                            VDL_Hyperlink& out) const {
    if (!status.is_ok()) return;
    create(status, type, from, from_text, to_text, to, from, anchor_text, flag1, flag2, comment, view_tag, out);
}

void VDL_HyperlinkManager::create_hyperlink(GCL_Status& status, const VDL_HyperlinkType& type,
                                            const VDL_VobObject& from, const GCL_String& from_text,
                                            const GCL_String& to_text, const VDL_VobObject& to,
                                            const VDL_VobObject& anchor, const GCL_String& anchor_text, int flag1,
                                            int flag2, const GCL_String& comment, const GCL_String& view_tag,
                                            VDL_Hyperlink& out) const {
    if (!status.is_ok()) return;
    create(status, type, from, from_text, to_text, to, anchor, anchor_text, flag1, flag2, comment, view_tag, out);
}

void VDL_HyperlinkManager::create(GCL_Status& status, const VDL_HyperlinkType& type, const VDL_VobObject& from,
                                  const GCL_String& from_text, const GCL_String& to_text, const VDL_VobObject& to,
                                  const VDL_VobObject& anchor, const GCL_String& anchor_text, int flag1, int flag2,
                                  const GCL_String& comment, const GCL_String& view_tag, VDL_Hyperlink& out) {
    GCL_StatusCapture capture(status);
    VDL_EventInfo event(comment);
    vob_dbid_t dbid = 0;
    if (status.set_code(vob_hlink_create(type.vob().vob_handle(), type.dbid(), from.dbid(), from_text.chars(),
                                         to_text.chars(), to.vob().vob_handle(), to.dbid(), anchor.dbid(),
                                         anchor_text.chars(), flag1, flag2, 0, vdl_or_null(view_tag),
                                         vdl_or_null(view_tag), event.record(), &dbid)) != 0)
        return;
    out = VDL_Hyperlink(status, type.vob(), dbid);
}

void VDL_HyperlinkManager::create_wk_hyperlink(GCL_Status& status, const VDL_VobObject& from,
                                               const VDL_VobObject& to, int well_known, const GCL_String& comment,
                                               const GCL_String& view_tag, VDL_Hyperlink& out) const {
    if (!status.is_ok()) return;
    GCL_StatusCapture capture(status);
    VDL_EventInfo event(comment);
    vob_dbid_t dbid = 0;
    if (status.set_code(vob_hlink_create_wk(from.vob().vob_handle(), from.dbid(), to.vob().vob_handle(), to.dbid(),
                                            well_known, vdl_or_null(view_tag), vdl_or_null(view_tag),
                                            event.record(), &dbid)) != 0)
        return;
    out = VDL_Hyperlink(status, from.vob(), dbid);
}

void VDL_HyperlinkManager::delete_hyperlink(GCL_Status& status, const VDL_Hyperlink& hyperlink,
                                            const GCL_String& comment) const {
    GCL_StatusCapture capture(status);
    VDL_EventInfo event(comment);
    const GCL_String view_tag = hyperlink.view_tag_name();
    status.set_code(vob_hlink_delete(hyperlink.vob().vob_handle(), hyperlink.dbid(), vdl_or_null(view_tag),
                                     event.record()));
}

void VDL_HyperlinkManager::hyperlinks_of(GCL_Status& status, VDL_HandleCollection* list, const VDL_VobObject& object,
                                         const VDL_HyperlinkType& type, int direction) const {
    GCL_StatusCapture capture(status);
    list->Clear();
    const VDL_Vob owner = vob();
    const vob_dbid_t type_dbid = type.is_null() ? 0 : type.dbid();
    // Pass 1 the hyperlinks from the object, pass 2 those to it.
    for (int pass = 1; pass <= 2; ++pass) {
        if (direction != 0 && direction != pass) continue;
        const bool done = walk<vob_hlink_handle_t>(
            status, owner,
            [&](vob_cursor_t* cursor, vob_hlink_handle_t* hlinks, int* count) {
                return vob_obj_next_hlinks(owner.vob_handle(), object.dbid(), type_dbid, pass == 2 ? 1 : 0, cursor,
                                           kBatch, hlinks, count);
            },
            [&](vob_hlink_handle_t handle) {
                const VDL_HyperlinkComposite composite(status, owner, handle);
                if (!status.is_ok()) return false;
                list->Append(composite);
                return true;
            });
        if (!done) return;
    }
    status.clear();
}

void VDL_HyperlinkManager::hyperlinks_of(GCL_Status& status, VDL_HandleCollection* list, const VDL_VobObject& object,
                                         int direction) const {
    hyperlinks_of(status, list, object, VDL_HyperlinkType(), direction);
}

void VDL_HyperlinkManager::hyperlinks_of(GCL_Status& status, VDL_HandleCollection* list, const VDL_VobObject& object,
                                         int well_known, int direction) const {
    GCL_StatusCapture capture(status);
    const VDL_Vob owner = vob();
    vob_dbid_t dbid = 0;
    owner.well_known_object(status, well_known, dbid);
    if (!status.is_ok()) return;
    const VDL_HyperlinkType type(status, owner, dbid);
    if (!status.is_ok()) return;
    hyperlinks_of(status, list, object, type, direction);
}
