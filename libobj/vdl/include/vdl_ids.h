// Object ids and UUIDs: 16-byte values over the basic-types library's ids.
#pragma once

#include <iosfwd>

#include "vdl_frame.h"

class VDL_Uuid {
public:
    struct Generate {};

    VDL_Uuid();
    VDL_Uuid(const VDL_Uuid& other);
    VDL_Uuid(const tbs_uuid_t& uuid);
    // A new uuid, or the null uuid when generation fails.
    explicit VDL_Uuid(Generate);
    VDL_Uuid(GCL_Status& status, const GCL_String& text);

    VDL_Uuid& operator=(const VDL_Uuid& other);
    bool operator==(const VDL_Uuid& other) const;
    bool operator!=(const VDL_Uuid& other) const { return !(*this == other); }
    bool operator<(const VDL_Uuid& other) const;
    bool operator>(const VDL_Uuid& other) const;
    bool operator<=(const VDL_Uuid& other) const;
    bool operator>=(const VDL_Uuid& other) const;

    uint32_t hash() const;
    bool is_null() const;
    void generate(GCL_Status& status);
    GCL_String to_string() const;
    GCL_String to_display_string() const;

    const tbs_uuid_t& value() const { return uuid_; }

private:
    tbs_uuid_t uuid_;
};

std::ostream& operator<<(std::ostream& out, const VDL_Uuid& uuid);

class VDL_Oid {
public:
    VDL_Oid();
    VDL_Oid(const VDL_Oid& other);
    VDL_Oid(const VDL_Uuid& uuid);
    VDL_Oid(const tbs_oid_t& oid);
    VDL_Oid(GCL_Status& status, const GCL_String& text);

    VDL_Oid& operator=(const VDL_Oid& other);
    bool operator==(const VDL_Oid& other) const;
    bool operator!=(const VDL_Oid& other) const { return !(*this == other); }
    bool operator<(const VDL_Oid& other) const;
    bool operator>(const VDL_Oid& other) const;
    bool operator<=(const VDL_Oid& other) const;
    bool operator>=(const VDL_Oid& other) const;

    uint32_t hash() const;
    bool is_null() const;
    // Only a null id is generated; a set one answers 1085 and stays.
    void generate(GCL_Status& status);
    VDL_Uuid to_uuid() const;
    GCL_String to_string() const;
    GCL_String to_display_string() const;

    const tbs_oid_t& value() const { return oid_; }

private:
    tbs_oid_t oid_;
};
