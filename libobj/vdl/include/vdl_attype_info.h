// The value description of an attribute type as a value: a value kind, an
// optional default, optional bounds each inclusive or not, and the allowed
// values, all as texts in the VOB service's text form. The conversions from
// and to the VOB service's value-description record come with the attribute
// type itself.
#pragma once

#include <cstdint>

#include "adt_collection.h"
#include "gcl_string.h"
#include "vdl_fwd.h"

using VDL_StringList = ADT_TDynamicCollection<GCL_String, ADT_CUnmanaged>;

class VDL_AttributeTypeInfo {
public:
    // Codes of value kinds.
    enum { KIND_NONE = 0, KIND_INTEGER = 1, KIND_REAL = 2, KIND_TIME = 3, KIND_STRING = 4, KIND_OPAQUE = 5 };

    VDL_AttributeTypeInfo();
    // Each text that is not null is copied; the list is copied. The kind is
    // stored as given.
    VDL_AttributeTypeInfo(int32_t kind, const char* default_value, const char* lower_bound, bool lower_inclusive,
                          const char* upper_bound, bool upper_inclusive, const ADT_TCollection<GCL_String>& enum_values);
    VDL_AttributeTypeInfo(const VDL_AttributeTypeInfo& other);
    VDL_AttributeTypeInfo& operator=(const VDL_AttributeTypeInfo& other);
    virtual ~VDL_AttributeTypeInfo();

    bool operator==(const VDL_AttributeTypeInfo& other) const;
    bool operator!=(const VDL_AttributeTypeInfo& other) const { return !(*this == other); }

    // "integer", "real", "time", "string", "opaque"; null for 0 and outside.
    static const char* kind_name(int32_t kind);
    const char* kind_name() const { return kind_name(kind_); }

    void clear();
    void set_default_value(const char* text);
    void set_lower_bound(const char* text, bool inclusive);
    void set_upper_bound(const char* text, bool inclusive);
    // Stored only from 0 to 5.
    void set_kind(int32_t kind);
    void set_enum_values(const ADT_TCollection<GCL_String>& values);

    int32_t kind() const { return kind_; }
    const char* default_value() const { return default_value_ ? default_value_->chars() : nullptr; }
    const char* lower_bound() const { return lower_bound_ ? lower_bound_->chars() : nullptr; }
    const char* upper_bound() const { return upper_bound_ ? upper_bound_->chars() : nullptr; }
    bool lower_inclusive() const { return lower_inclusive_ != 0; }
    bool upper_inclusive() const { return upper_inclusive_ != 0; }
    // A new copy of the list, owned by the caller.
    VDL_StringList* enum_values() const;
    const VDL_StringList& enum_list() const { return *enum_values_; }

private:
    static void replace(GCL_String*& field, const char* text);

    int32_t kind_;
    GCL_String* default_value_;
    GCL_String* lower_bound_;
    GCL_String* upper_bound_;
    uint8_t upper_inclusive_;
    uint8_t lower_inclusive_;
    VDL_StringList* enum_values_;
};
