// Attribute types, attribute values and attributes, with the conversions
// between value descriptions and the VOB service's value-description record.
#pragma once

#include "vdl_attype_info.h"
#include "vdl_vob_object.h"

// The library's copy of one value record of the VOB service; it owns its
// text or bytes.
class VDL_Value {
public:
    VDL_Value();
    explicit VDL_Value(const vob_value_t& record);
    VDL_Value(const VDL_Value& other);
    VDL_Value& operator=(const VDL_Value& other);
    ~VDL_Value();

    void from_string(GCL_Status& status, const GCL_String& text, int32_t kind);
    GCL_String to_string() const;

    bool operator==(const VDL_Value& other) const;
    bool operator!=(const VDL_Value& other) const { return !(*this == other); }
    bool less(GCL_Status& status, const VDL_Value& other) const;
    bool less_equal(GCL_Status& status, const VDL_Value& other) const;
    bool greater(GCL_Status& status, const VDL_Value& other) const;
    bool greater_equal(GCL_Status& status, const VDL_Value& other) const;
    bool between(GCL_Status& status, const VDL_Value& lower, const VDL_Value& upper, bool inclusive) const;

    int32_t kind() const { return record_.kind; }
    const vob_value_t& record() const { return record_; }

private:
    void copy_from(const vob_value_t& record);
    void free_data();
    // The order of this value against the other; false with the code.
    bool order(GCL_Status& status, const VDL_Value& other, int& out) const;

    vob_value_t record_;
};

// Assigns the service's record to the description: a kind from 0 to 5, the
// texts the record has (the others kept), its allowed values put at the
// front one by one, so they stand in reverse order before any held ones.
void vdl_assign_vinfo(VDL_AttributeTypeInfo& info, const vob_attype_vinfo_t& record);
// The service's record of the description (allowed values in list order);
// the caller frees it with `vob_attype_free_vinfo`.
void vdl_to_vinfo(GCL_Status& status, const VDL_AttributeTypeInfo& info, vob_attype_vinfo_t& out, int flag);

class VDL_AttributeTypeRep : public VDL_TypeObjRep {
public:
    VDL_AttributeTypeRep() = default;
    using VDL_TypeObjRep::VDL_TypeObjRep;
    ~VDL_AttributeTypeRep() override;

    void print(std::ostream& out) const override;
    void apply_update(GCL_Status& status, const VDL_Update& update, const GCL_String& comment) override;

    static VDL_AttributeTypeRep* null_body();

    // The description, into an output that is cleared first.
    void info(GCL_Status& status, VDL_AttributeTypeInfo& out) const;

private:
    void redefine(GCL_Status& status, const VDL_Update& update, const GCL_String& comment);
};

class VDL_AttributeType : public VDL_TypeObj {
public:
    VDL_AttributeType();
    explicit VDL_AttributeType(const VDL_VobObject& other);
    explicit VDL_AttributeType(VDL_AttributeTypeRep* body) : VDL_TypeObj(body) {}
    VDL_AttributeType(GCL_Status& status, const VDL_ObjectSelector& selector);
    VDL_AttributeType(GCL_Status& status, const VDL_ObjectSelector& selector, const VDL_Vob& vob);
    VDL_AttributeType(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid);
    VDL_AttributeType(const VDL_AttributeType& other) = default;
    VDL_AttributeType& operator=(const VDL_AttributeType& other) {
        VDL_TypeObj::operator=(other);
        return *this;
    }

    VDL_AttributeTypeRep* rep() const { return static_cast<VDL_AttributeTypeRep*>(body_); }

    void info(GCL_Status& status, VDL_AttributeTypeInfo& out) const { rep()->info(status, out); }
};

// One attribute of an object: its type and its value.
class VDL_Attribute {
public:
    VDL_Attribute() = default;
    VDL_Attribute(const VDL_AttributeType& type, const VDL_Value& value) : type_(type), value_(value) {}

    bool operator==(const VDL_Attribute& other) const { return type_ == other.type_ && value_ == other.value_; }

    const VDL_AttributeType& type() const { return type_; }
    const VDL_Value& value() const { return value_; }
    void set_type(const VDL_AttributeType& type) { type_ = type; }
    void set_value(const VDL_Value& value) { value_ = value; }

private:
    VDL_AttributeType type_;
    VDL_Value value_;
};
