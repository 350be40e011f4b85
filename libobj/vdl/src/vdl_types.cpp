// Branch, element, hyperlink and label types: their prints and
// redefinitions, and the element and hyperlink types' queries.
#include "vdl_types.h"

#include <ostream>
#include <vector>

#include "gcl_debug.h"
#include "vdl_internal.h"
#include "vdl_update.h"

namespace {

constexpr size_t kBuffer = 1024;
constexpr int kAttrTypeBatch = 8;


// A type-object field: the update's when set, else fetched.
template <class Fetch>
bool field(GCL_Status& status, bool set, int from_update, int& out, Fetch fetch) {
    if (set) {
        out = from_update;
        return true;
    }
    fetch(status, out);
    return status.is_ok();
}

}  // namespace

#define VDL_TYPE_NULL_BODY(Rep)                                    \
    Rep* Rep::null_body() {                                        \
        static Rep* const body = vdl_make_null_body<Rep>();        \
        return body;                                               \
    }                                                              \
    Rep::~Rep() = default;
VDL_TYPE_NULL_BODY(VDL_BranchTypeRep)
VDL_TYPE_NULL_BODY(VDL_LabelTypeRep)
VDL_TYPE_NULL_BODY(VDL_ElementTypeRep)
VDL_TYPE_NULL_BODY(VDL_HyperlinkTypeRep)
#undef VDL_TYPE_NULL_BODY

// ---- branch types

void VDL_BranchTypeRep::apply_update(GCL_Status& status, const VDL_Update& update, const GCL_String& comment) {
    GCL_Status redefinition;
    {
        GCL_StatusCapture capture(redefinition);
        const VDL_BranchTypeUpdate copy(update);
        int occurs_code = 0;
        if (copy.has_own_changes() &&
            field(redefinition, copy.has_occurs(), copy.occurs(), occurs_code,
                  [this](GCL_Status& s, int& o) { occurs(s, o); })) {
            VDL_EventInfo event(comment);
            redefinition.set_code(vob_brtype_redefine(vob_handle(), dbid_, occurs_code,
                                                      copy.has_globalness() ? copy.globalness() : VOB_GLOBALNESS_AS_IS,
                                                      0, vdl_or_null(view_tag_name()), event.record()));
        }
    }
    VDL_TypeObjRep::apply_update(status, update, comment);
    settle(status, redefinition);
}

void VDL_BranchTypeRep::print(std::ostream& out) const {
    GCL_IndentBlock block("Branch Type");
    VDL_TypeObjRep::print(out);
}

// ---- label types

void VDL_LabelTypeRep::apply_update(GCL_Status& status, const VDL_Update& update, const GCL_String& comment) {
    GCL_Status redefinition;
    {
        GCL_StatusCapture capture(redefinition);
        const VDL_LabelTypeUpdate copy(update);
        int occurs_code = 0;
        int master = 0;
        if (copy.has_own_changes() &&
            field(redefinition, copy.has_occurs(), copy.occurs(), occurs_code,
                  [this](GCL_Status& s, int& o) { occurs(s, o); }) &&
            field(redefinition, copy.has_master_kind(), copy.master_kind(), master,
                  [this](GCL_Status& s, int& o) { master_kind(s, o); })) {
            VDL_EventInfo event(comment);
            redefinition.set_code(vob_lbtype_redefine(vob_handle(), dbid_, occurs_code,
                                                      copy.has_globalness() ? copy.globalness() : VOB_GLOBALNESS_AS_IS,
                                                      0, master, vdl_or_null(view_tag_name()), event.record()));
        }
    }
    VDL_TypeObjRep::apply_update(status, update, comment);
    settle(status, redefinition);
}

void VDL_LabelTypeRep::print(std::ostream& out) const {
    GCL_IndentBlock block("Label Type");
    VDL_TypeObjRep::print(out);
}

// ---- element types

void VDL_ElementTypeRep::element_supertype(GCL_Status& status, VDL_ElementType& out) const {
    VDL_VobObject super;
    supertype(status, super);
    if (status.is_ok()) out = VDL_ElementType(status, super.vob(), super.dbid());
}

void VDL_ElementTypeRep::type_manager(GCL_Status& status, GCL_String& out, vob_dbid_t& provider) const {
    GCL_StatusCapture capture(status);
    char buf[kBuffer] = "";
    if (status.set_code(vob_type_find_mgr_name(vob_handle(), dbid_, &provider, sizeof buf, buf)) != 0) {
        out = GCL_String();
        provider = 0;
        return;
    }
    out = GCL_String(buf);
    status.clear();
}

void VDL_ElementTypeRep::ptime(GCL_Status& status, bool& out) const {
    GCL_StatusCapture capture(status);
    int first = 0;
    int second = 0;
    if (status.set_code(vob_eltype_get_info(vob_handle(), dbid_, &first, &second)) != 0) return;
    out = second != 0;
    status.clear();
}

void VDL_ElementTypeRep::merge_type(GCL_Status& status, int& out) const {
    GCL_StatusCapture capture(status);
    int merge = 0;
    if (status.set_code(vob_eltype_get_mergetype(vob_handle(), dbid_, &merge)) == 0) out = merge;
}

void VDL_ElementTypeRep::apply_update(GCL_Status& status, const VDL_Update& update, const GCL_String& comment) {
    GCL_Status redefinition;
    [&] {
        GCL_StatusCapture capture(redefinition);
        const VDL_ElementTypeUpdate copy(update);
        if (!copy.has_own_changes()) return;
        const uint32_t own = copy.own_flags();
        GCL_String manager;
        bool manager_given = true;
        if (own & VDL_ElementTypeUpdate::TYPE_MANAGER) {
            manager = copy.type_manager();
        } else {
            vob_dbid_t provider = 0;
            type_manager(redefinition, manager, provider);
            if (!redefinition.is_ok()) return;
            manager_given = provider == dbid_;
        }
        vob_dbid_t super = 0;
        if (own & VDL_ElementTypeUpdate::SUPERTYPE) {
            super = copy.supertype();
        } else {
            // A type without a supertype (1002) keeps none.
            VDL_VobObject current;
            supertype(redefinition, current);
            if (redefinition.code() == VDL_ST_NOT_FOUND)
                redefinition.clear();
            else if (!redefinition.is_ok())
                return;
            else
                super = current.dbid();
        }
        bool keep_time = false;
        if (own & VDL_ElementTypeUpdate::PTIME)
            keep_time = copy.ptime();
        else if (ptime(redefinition, keep_time), !redefinition.is_ok())
            return;
        int merge = 0;
        if (own & VDL_ElementTypeUpdate::MERGE_TYPE)
            merge = copy.merge_type();
        else if (merge_type(redefinition, merge), !redefinition.is_ok())
            return;
        VDL_EventInfo event(comment);
        redefinition.set_code(vob_eltype_redefine(
            vob_handle(), dbid_, manager_given ? vdl_or_null(manager) : nullptr, super,
            copy.has_globalness() ? copy.globalness() : VOB_GLOBALNESS_AS_IS, 0, 0, 0, keep_time ? 1 : 0, merge,
            vdl_or_null(view_tag_name()), event.record()));
    }();
    VDL_TypeObjRep::apply_update(status, update, comment);
    settle(status, redefinition);
}

void VDL_ElementTypeRep::print(std::ostream& out) const {
    GCL_IndentBlock block("Element Type Rep");
    VDL_TypeObjRep::print(out);
    const char* p = gcl_indent_prefix();
    auto failed = [&](const char* line, const GCL_Status& s) {
        out << p << line << "\n" << p << s.message().chars() << "\n";
    };
    GCL_Status status;
    GCL_String manager;
    vob_dbid_t provider = 0;
    type_manager(status, manager, provider);
    if (status.is_ok())
        out << p << "Type Manager: " << manager.chars() << "\n";
    else
        failed("ERROR: Failed to get Type Manager.", status);
    VDL_ElementType super;
    element_supertype(status, super);
    if (status.is_ok()) {
        out << p << "Super Type: ";
        super.rep()->print(out);
        out << "\n";
    } else {
        failed("ERROR: Failed to get Super Type.", status);
    }
    bool keep_time = false;
    ptime(status, keep_time);
    if (status.is_ok())
        out << p << "PTime: " << (keep_time ? 1 : 0) << "\n";
    else
        failed("ERROR: Failed to get PTime.", status);
    int merge = 0;
    merge_type(status, merge);
    if (status.is_ok())
        out << p << "MergeType: " << merge << "\n";
    else
        failed("ERROR: Failed to get MergeType.", status);
}

// ---- hyperlink types

void VDL_HyperlinkTypeRep::from_occurs(GCL_Status& status, int& out) const {
    GCL_StatusCapture capture(status);
    int to = 0;
    if (status.set_code(vob_hltype_get_occurs(vob_handle(), dbid_, &out, &to)) == 0) status.clear();
}

void VDL_HyperlinkTypeRep::to_occurs(GCL_Status& status, int& out) const {
    GCL_StatusCapture capture(status);
    int from = 0;
    if (status.set_code(vob_hltype_get_occurs(vob_handle(), dbid_, &from, &out)) == 0) status.clear();
}

void VDL_HyperlinkTypeRep::attribute_types(GCL_Status& status, ADT_TCollection<VDL_AttributeType>& list) const {
    GCL_StatusCapture capture(status);
    // The cursor is closed when the walk stops early.
    VDL_VobCursor cursor(vob_);
    do {
        vob_dbid_t dbids[kAttrTypeBatch] = {};
        int count = 0;
        if (status.set_code(vob_type_next_attr_types(vob_handle(), dbid_, cursor.cursor_address(), kAttrTypeBatch,
                                                     dbids, &count)) != 0)
            return;
        for (int i = 0; i < count && i < kAttrTypeBatch; ++i) {
            const VDL_AttributeType type(status, vob_, dbids[i]);
            if (!status.is_ok()) return;
            list.Append(type);
        }
    } while (!cursor.is_closed());
    status.clear();
}

void VDL_HyperlinkTypeRep::apply_update(GCL_Status& status, const VDL_Update& update, const GCL_String& comment) {
    GCL_Status redefinition;
    [&] {
        GCL_StatusCapture capture(redefinition);
        const VDL_HyperlinkTypeUpdate copy(update);
        if (!copy.has_own_changes()) return;
        const uint32_t own = copy.own_flags();
        int from = 0;
        int to = 0;
        int master = 0;
        if (!field(redefinition, own & VDL_HyperlinkTypeUpdate::FROM_OCCURS, copy.from_occurs(), from,
                   [this](GCL_Status& s, int& o) { from_occurs(s, o); }) ||
            !field(redefinition, own & VDL_HyperlinkTypeUpdate::TO_OCCURS, copy.to_occurs(), to,
                   [this](GCL_Status& s, int& o) { to_occurs(s, o); }) ||
            !field(redefinition, copy.has_master_kind(), copy.master_kind(), master,
                   [this](GCL_Status& s, int& o) { master_kind(s, o); }))
            return;
        std::vector<vob_dbid_t> dbids;
        if (own & VDL_HyperlinkTypeUpdate::ATTRIBUTE_TYPES) {
            const VDL_HandleList& types = copy.attribute_types();
            for (uint32_t i = 0; i < types.Length(); ++i) {
                const auto* body = dynamic_cast<const VDL_VobObjectRep*>(types[i].body());
                dbids.push_back(body ? body->dbid() : 0);
            }
        } else {
            ADT_TDynamicCollection<VDL_AttributeType, ADT_CUnmanaged> current(32);
            attribute_types(redefinition, current);
            if (!redefinition.is_ok()) return;
            for (uint32_t i = 0; i < current.Length(); ++i) dbids.push_back(current[i].dbid());
        }
        VDL_EventInfo event(comment);
        redefinition.set_code(vob_hltype_redefine(
            vob_handle(), dbid_, from, to, copy.has_globalness() ? copy.globalness() : VOB_GLOBALNESS_AS_IS, 0, master,
            dbids.empty() ? nullptr : dbids.data(), static_cast<int>(dbids.size()), vdl_or_null(view_tag_name()),
            event.record()));
    }();
    VDL_TypeObjRep::apply_update(status, update, comment);
    settle(status, redefinition);
}

void VDL_HyperlinkTypeRep::print(std::ostream& out) const {
    GCL_IndentBlock block("Hyperlink Type");
    VDL_TypeObjRep::print(out);
    const char* p = gcl_indent_prefix();
    GCL_Status status;
    GCL_String comment;
    const_cast<VDL_HyperlinkTypeRep*>(this)->creation_comment(status, comment);
    if (status.is_ok())
        out << p << "Comments: " << comment.chars() << "\n";
    else
        out << p << "ERROR: Failed to get comments ." << "\n" << p << status.message().chars() << "\n";
    int code = 0;
    from_occurs(status, code);
    if (status.is_ok()) out << p << "From Occurs: " << occurs_name(code) << "\n";
    to_occurs(status, code);
    if (status.is_ok()) out << p << "To Occurs: " << occurs_name(code) << "\n";
    ADT_TDynamicCollection<VDL_AttributeType, ADT_CUnmanaged> types(32);
    attribute_types(status, types);
    if (!status.is_ok()) return;
    out << p << "Attribute Types: ";
    const GCL_String inner = vdl_deeper_prefix();
    for (uint32_t i = 0; i < types.Length(); ++i) {
        GCL_String name;
        types[i].name(status, name);
        out << "\n" << inner.chars() << (status.is_ok() ? name.chars() : "Unknown");
    }
    if (types.IsEmpty()) out << inner.chars() << "None";
    out << "\n";
}
