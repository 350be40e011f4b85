// Attribute-type value descriptions.
#include "vdl_attype_info.h"

#include <cstring>

namespace {

bool valid_kind(int32_t kind) { return static_cast<uint32_t>(kind) <= 5; }

bool same_text(const GCL_String* a, const GCL_String* b) {
    if (!a || !b) return a == b;
    return a->length() == b->length() && std::memcmp(a->chars(), b->chars(), a->length()) == 0;
}

}  // namespace

VDL_AttributeTypeInfo::VDL_AttributeTypeInfo()
    : kind_(0), default_value_(nullptr), lower_bound_(nullptr), upper_bound_(nullptr), upper_inclusive_(0),
      lower_inclusive_(0), enum_values_(new VDL_StringList(32)) {}

VDL_AttributeTypeInfo::VDL_AttributeTypeInfo(int32_t kind, const char* default_value, const char* lower_bound,
                                             bool lower_inclusive, const char* upper_bound, bool upper_inclusive,
                                             const ADT_TCollection<GCL_String>& enum_values)
    : VDL_AttributeTypeInfo() {
    kind_ = kind;
    replace(default_value_, default_value);
    replace(lower_bound_, lower_bound);
    replace(upper_bound_, upper_bound);
    lower_inclusive_ = lower_inclusive;
    upper_inclusive_ = upper_inclusive;
    *enum_values_ = enum_values;
}

VDL_AttributeTypeInfo::VDL_AttributeTypeInfo(const VDL_AttributeTypeInfo& other) : VDL_AttributeTypeInfo() {
    *this = other;
}

VDL_AttributeTypeInfo& VDL_AttributeTypeInfo::operator=(const VDL_AttributeTypeInfo& other) {
    if (this == &other) return *this;
    if (valid_kind(other.kind_)) kind_ = other.kind_;
    replace(default_value_, other.default_value());
    replace(lower_bound_, other.lower_bound());
    replace(upper_bound_, other.upper_bound());
    lower_inclusive_ = other.lower_inclusive_;
    upper_inclusive_ = other.upper_inclusive_;
    if (enum_values_ != other.enum_values_) *enum_values_ = *other.enum_values_;
    return *this;
}

VDL_AttributeTypeInfo::~VDL_AttributeTypeInfo() {
    clear();
    delete enum_values_;
}

bool VDL_AttributeTypeInfo::operator==(const VDL_AttributeTypeInfo& other) const {
    return kind_ == other.kind_ && lower_inclusive_ == other.lower_inclusive_ &&
           upper_inclusive_ == other.upper_inclusive_ && same_text(default_value_, other.default_value_) &&
           same_text(lower_bound_, other.lower_bound_) && same_text(upper_bound_, other.upper_bound_) &&
           *enum_values_ == *other.enum_values_;
}

const char* VDL_AttributeTypeInfo::kind_name(int32_t kind) {
    static const char* const names[] = {nullptr, "integer", "real", "time", "string", "opaque"};
    return valid_kind(kind) ? names[kind] : nullptr;
}

void VDL_AttributeTypeInfo::replace(GCL_String*& field, const char* text) {
    GCL_String* fresh = text ? new GCL_String(text) : nullptr;
    delete field;
    field = fresh;
}

void VDL_AttributeTypeInfo::clear() {
    replace(default_value_, nullptr);
    replace(lower_bound_, nullptr);
    replace(upper_bound_, nullptr);
    kind_ = 0;
    lower_inclusive_ = 0;
    upper_inclusive_ = 0;
    enum_values_->Clear();
}

void VDL_AttributeTypeInfo::set_default_value(const char* text) { replace(default_value_, text); }

void VDL_AttributeTypeInfo::set_lower_bound(const char* text, bool inclusive) {
    replace(lower_bound_, text);
    lower_inclusive_ = inclusive;
}

void VDL_AttributeTypeInfo::set_upper_bound(const char* text, bool inclusive) {
    replace(upper_bound_, text);
    upper_inclusive_ = inclusive;
}

void VDL_AttributeTypeInfo::set_kind(int32_t kind) {
    if (valid_kind(kind)) kind_ = kind;
}

void VDL_AttributeTypeInfo::set_enum_values(const ADT_TCollection<GCL_String>& values) {
    if (&values != enum_values_) *enum_values_ = values;
}

VDL_StringList* VDL_AttributeTypeInfo::enum_values() const { return new VDL_StringList(*enum_values_); }
