// Attribute types, their value descriptions and attribute values.
#include "vdl_attribute_type.h"

#include <cstring>
#include <ostream>
#include <vector>

#include "gcl_debug.h"
#include "vdl_internal.h"
#include "vdl_update.h"

namespace {

constexpr int kMsgEqualityFailed = 37;
const char* const kValueSource = "\\libobj\\vdl\\vdl_value";


// The text between double quotes.
GCL_String quoted(const char* text) {
    GCL_String q("\"");
    q.append(text);
    q.append("\"");
    return q;
}

}  // namespace

// ---- VDL_Value

VDL_Value::VDL_Value() : record_{} {}

VDL_Value::VDL_Value(const vob_value_t& record) : record_{} { copy_from(record); }

VDL_Value::VDL_Value(const VDL_Value& other) : record_{} { copy_from(other.record_); }

VDL_Value& VDL_Value::operator=(const VDL_Value& other) {
    if (this != &other) {
        free_data();
        copy_from(other.record_);
    }
    return *this;
}

VDL_Value::~VDL_Value() { free_data(); }

void VDL_Value::copy_from(const vob_value_t& record) {
    record_ = record;
    if (record.kind == 4 && record.data.text) {
        const size_t n = std::strlen(record.data.text) + 1;
        record_.data.text = new char[n];
        std::memcpy(record_.data.text, record.data.text, n);
    } else if (record.kind == 5 && record.data.bytes) {
        auto* bytes = new unsigned char[record.size ? record.size : 1];
        std::memcpy(bytes, record.data.bytes, record.size);
        record_.data.bytes = bytes;
    }
}

void VDL_Value::free_data() {
    if (record_.kind == 4)
        delete[] record_.data.text;
    else if (record_.kind == 5)
        delete[] static_cast<unsigned char*>(record_.data.bytes);
    record_ = vob_value_t{};
}

void VDL_Value::from_string(GCL_Status& status, const GCL_String& text, int32_t kind) {
    GCL_StatusCapture capture(status);
    vob_value_t made{};
    if (status.set_code(vob_val_str_to_value(kind, text.chars(), VDCL_HEAP_AREA, &made)) != 0) return;
    free_data();
    copy_from(made);
    vob_val_free_value(&made);
}

GCL_String VDL_Value::to_string() const {
    char* text = nullptr;
    if (vob_val_value_to_str(&record_, 0, VDCL_HEAP_AREA, &text) != 0 || !text) return GCL_String();
    GCL_String copy(text);
    stg_free(text);
    return copy;
}

bool VDL_Value::operator==(const VDL_Value& other) const {
    GCL_Status status;
    GCL_StatusCapture capture(status);
    int equal = 0;
    const int rc = vob_val_eq_value(&record_, &other.record_, &equal);
    if (rc != 0) {
        status.set_code(rc);
        vdl_log_cleanup_error(kValueSource, __LINE__, kMsgEqualityFailed, rc, status);
        return false;
    }
    return equal != 0;
}

bool VDL_Value::order(GCL_Status& status, const VDL_Value& other, int& out) const {
    GCL_StatusCapture capture(status);
    return status.set_code(vob_val_cmp_value(&record_, &other.record_, &out)) == 0;
}

bool VDL_Value::less(GCL_Status& status, const VDL_Value& other) const {
    int o = 0;
    return order(status, other, o) && o < 0;
}
bool VDL_Value::less_equal(GCL_Status& status, const VDL_Value& other) const {
    int o = 0;
    return order(status, other, o) && o < 1;
}
bool VDL_Value::greater(GCL_Status& status, const VDL_Value& other) const {
    int o = 0;
    return order(status, other, o) && o > 0;
}
bool VDL_Value::greater_equal(GCL_Status& status, const VDL_Value& other) const {
    int o = 0;
    return order(status, other, o) && o >= 0;
}

bool VDL_Value::between(GCL_Status& status, const VDL_Value& lower, const VDL_Value& upper, bool inclusive) const {
    int first = 0;
    if (!order(status, lower, first)) return false;
    const bool second = inclusive ? less_equal(status, upper) : less(status, upper);
    return (inclusive ? first >= 0 : first > 0) && second && status.is_ok();
}

// ---- the service's value-description record

void vdl_assign_vinfo(VDL_AttributeTypeInfo& info, const vob_attype_vinfo_t& record) {
    info.set_kind(record.kind);
    if (record.default_value) info.set_default_value(VDL_Value(*record.default_value).to_string().chars());
    if (record.lower) info.set_lower_bound(VDL_Value(*record.lower).to_string().chars(), record.lower_exclusive == 0);
    if (record.upper) info.set_upper_bound(VDL_Value(*record.upper).to_string().chars(), record.upper_exclusive == 0);
    VDL_StringList values(info.enum_list());
    for (int i = 0; i < record.value_count; ++i) values.Insert(VDL_Value(record.values[i]).to_string());
    info.set_enum_values(values);
}

void vdl_to_vinfo(GCL_Status& status, const VDL_AttributeTypeInfo& info, vob_attype_vinfo_t& out, int flag) {
    GCL_StatusCapture capture(status);
    const VDL_StringList& list = info.enum_list();
    std::vector<const char*> values;
    for (uint32_t i = 0; i < list.Length(); ++i) values.push_back(list[i].chars());
    status.set_code(vob_attype_strs_to_vinfo(info.kind_name(), info.default_value(), info.lower_bound(),
                                             info.lower_inclusive() ? 0 : 1, info.upper_bound(),
                                             info.upper_inclusive() ? 0 : 1, values.empty() ? nullptr : values.data(),
                                             static_cast<int>(values.size()), flag, &out));
}

// ---- VDL_AttributeTypeRep

VDL_AttributeTypeRep::~VDL_AttributeTypeRep() = default;

VDL_AttributeTypeRep* VDL_AttributeTypeRep::null_body() {
    static VDL_AttributeTypeRep* const body = vdl_make_null_body<VDL_AttributeTypeRep>();
    return body;
}

void VDL_AttributeTypeRep::info(GCL_Status& status, VDL_AttributeTypeInfo& out) const {
    GCL_StatusCapture capture(status);
    vob_attype_vinfo_t record{};
    if (status.set_code(vob_attype_get_info(vob_handle(), dbid_, VDCL_HEAP_AREA, &record)) != 0) return;
    // A reused description holds only this type's values afterwards.
    out.clear();
    vdl_assign_vinfo(out, record);
    vob_attype_free_vinfo(&record);
    status.clear();
}

void VDL_AttributeTypeRep::redefine(GCL_Status& status, const VDL_Update& update, const GCL_String& comment) {
    GCL_StatusCapture capture(status);
    const VDL_AttributeTypeUpdate copy(update);
    if (!copy.has_own_changes()) {
        status.clear();
        return;
    }
    int master = 0;
    int occurs_code = 0;
    if (copy.has_master_kind())
        master = copy.master_kind();
    else if (master_kind(status, master), !status.is_ok())
        return;
    if (copy.has_occurs())
        occurs_code = copy.occurs();
    else if (occurs(status, occurs_code), !status.is_ok())
        return;
    const int global = copy.has_globalness() ? copy.globalness() : VOB_GLOBALNESS_AS_IS;

    VDL_AttributeTypeInfo description;
    if (copy.has_info()) {
        description = copy.info();
    } else {
        VDL_AttributeTypeInfo current;
        info(status, current);
        if (!status.is_ok()) return;
        // Back into the VOB's own order; string values and bounds quoted once.
        const bool strings = current.kind() == VDL_AttributeTypeInfo::KIND_STRING;
        auto text = [strings](const char* t) -> GCL_String { return strings ? quoted(t) : GCL_String(t); };
        description.set_kind(current.kind());
        if (current.default_value()) description.set_default_value(text(current.default_value()).chars());
        if (current.lower_bound())
            description.set_lower_bound(text(current.lower_bound()).chars(), current.lower_inclusive());
        if (current.upper_bound())
            description.set_upper_bound(text(current.upper_bound()).chars(), current.upper_inclusive());
        VDL_StringList values(32);
        const VDL_StringList& held = current.enum_list();
        for (uint32_t i = held.Length(); i > 0; --i) values.Append(text(held[i - 1].chars()));
        description.set_enum_values(values);
    }
    vob_attype_vinfo_t record{};
    vdl_to_vinfo(status, description, record, 1);
    if (!status.is_ok()) return;
    VDL_EventInfo event(comment);
    status.set_code(vob_attype_redefine(vob_handle(), dbid_, occurs_code, global, 0, master, &record,
                                        vdl_or_null(view_tag_name()), event.record()));
    vob_attype_free_vinfo(&record);
}

void VDL_AttributeTypeRep::apply_update(GCL_Status& status, const VDL_Update& update, const GCL_String& comment) {
    status.clear();
    GCL_Status redefinition;
    redefine(redefinition, update, comment);
    VDL_TypeObjRep::apply_update(status, update, comment);
    settle(status, redefinition);
}

void VDL_AttributeTypeRep::print(std::ostream& out) const {
    GCL_IndentBlock block("Attribute Type");
    VDL_TypeObjRep::print(out);
    const char* p = gcl_indent_prefix();
    GCL_Status status;
    VDL_AttributeTypeInfo d;
    info(status, d);
    if (!status.is_ok()) {
        out << p << "ERROR: Failed to get Attribute Type Restrictions." << "\n" << p << status.message().chars() << "\n";
        return;
    }
    out << p << "Type: " << (d.kind_name() ? d.kind_name() : "NULL") << "\n";
    if (d.default_value()) out << p << "Default Value: " << d.default_value() << "\n";
    if (d.lower_bound())
        out << p << "Greater than " << (d.lower_inclusive() ? "or equal to " : "") << d.lower_bound() << "\n";
    if (d.upper_bound())
        out << p << "Less than " << (d.upper_inclusive() ? "or equal to " : "") << d.upper_bound() << "\n";
    if (!d.enum_list().IsEmpty()) {
        out << p << "Enum Values:" << "\n";
        const GCL_String inner = vdl_deeper_prefix();
        for (uint32_t i = 0; i < d.enum_list().Length(); ++i)
            out << inner.chars() << "\"" << d.enum_list()[i].chars() << "\"" << "\n";
    }
}

// ---- handle

VDL_AttributeType::VDL_AttributeType() : VDL_TypeObj(VDL_AttributeTypeRep::null_body()) {}

VDL_AttributeType::VDL_AttributeType(const VDL_VobObject& other) : VDL_TypeObj(NoBody{}) {
    share_if<VDL_AttributeTypeRep>(other);
}

VDL_AttributeType::VDL_AttributeType(GCL_Status& status, const VDL_ObjectSelector& selector)
    : VDL_TypeObj(new VDL_AttributeTypeRep(status, selector, VDL_ObjSelKind::of_meta_type(VDL_MT_ATTRIBUTE_TYPE))) {}

VDL_AttributeType::VDL_AttributeType(GCL_Status& status, const VDL_ObjectSelector& selector, const VDL_Vob& vob)
    : VDL_TypeObj(
          new VDL_AttributeTypeRep(status, selector, VDL_ObjSelKind::of_meta_type(VDL_MT_ATTRIBUTE_TYPE), vob)) {}

VDL_AttributeType::VDL_AttributeType(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid)
    : VDL_TypeObj(new VDL_AttributeTypeRep(status, vob, dbid, false)) {}
