#include "vdl_ids.h"

#include <cstring>
#include <ostream>

// ---- VDL_Uuid

VDL_Uuid::VDL_Uuid() : uuid_(TBS_UUID_NULL) {}
VDL_Uuid::VDL_Uuid(const VDL_Uuid& other) : uuid_(other.uuid_) {}
VDL_Uuid::VDL_Uuid(const tbs_uuid_t& uuid) : uuid_(uuid) {}

VDL_Uuid::VDL_Uuid(Generate) : uuid_(TBS_UUID_NULL) {
    if (tbs_uuid_gen(&uuid_) != 0) uuid_ = TBS_UUID_NULL;
}

VDL_Uuid::VDL_Uuid(GCL_Status& status, const GCL_String& text) : uuid_(TBS_UUID_NULL) {
    if (tbs_str_to_uuid(text.chars(), &uuid_) == 0) {
        status.set_code(0);
        return;
    }
    if (tbs_dstr_to_uuid(text.chars(), &uuid_) == 0) {
        status.set_code(0);
        return;
    }
    status.reset(VDL_ST_FAILURE);
    status.add_message(GCL_String("String does not represent a valid UUID."));
}

VDL_Uuid& VDL_Uuid::operator=(const VDL_Uuid& other) {
    if (this != &other) uuid_ = other.uuid_;
    return *this;
}

bool VDL_Uuid::operator==(const VDL_Uuid& other) const { return tbs_uuid_eq(&uuid_, &other.uuid_) != 0; }
bool VDL_Uuid::operator<(const VDL_Uuid& other) const { return tbs_uuid_cmp(&uuid_, &other.uuid_) < 0; }
bool VDL_Uuid::operator>(const VDL_Uuid& other) const { return tbs_uuid_cmp(&uuid_, &other.uuid_) > 0; }
bool VDL_Uuid::operator<=(const VDL_Uuid& other) const { return tbs_uuid_cmp(&uuid_, &other.uuid_) <= 0; }
bool VDL_Uuid::operator>=(const VDL_Uuid& other) const { return tbs_uuid_cmp(&uuid_, &other.uuid_) >= 0; }

uint32_t VDL_Uuid::hash() const { return tbs_uuid_to_hash32(&uuid_); }
bool VDL_Uuid::is_null() const { return tbs_uuid_eq(&uuid_, &TBS_UUID_NULL) != 0; }

void VDL_Uuid::generate(GCL_Status& status) {
    const tbs_status_t rc = tbs_uuid_gen(&uuid_);
    if (rc != 0) uuid_ = TBS_UUID_NULL;
    status.set_code(rc);
}

GCL_String VDL_Uuid::to_string() const {
    char buf[TBS_ID_STR_SIZE] = "";
    tbs_uuid_to_str(&uuid_, buf, sizeof buf);
    return GCL_String(buf);
}

GCL_String VDL_Uuid::to_display_string() const {
    char buf[TBS_ID_DSTR_SIZE] = "";
    tbs_uuid_to_dstr(&uuid_, buf, sizeof buf);
    return GCL_String(buf);
}

std::ostream& operator<<(std::ostream& out, const VDL_Uuid& uuid) { return out << uuid.to_string(); }

// ---- VDL_Oid

VDL_Oid::VDL_Oid() : oid_(TBS_OID_NULL) {}
VDL_Oid::VDL_Oid(const VDL_Oid& other) : oid_(other.oid_) {}
VDL_Oid::VDL_Oid(const tbs_oid_t& oid) : oid_(oid) {}

VDL_Oid::VDL_Oid(const VDL_Uuid& uuid) { std::memcpy(oid_.bytes, uuid.value().bytes, sizeof oid_.bytes); }

VDL_Oid::VDL_Oid(GCL_Status& status, const GCL_String& text) : oid_(TBS_OID_NULL) {
    if (tbs_str_to_oid(text.chars(), &oid_) == 0 || tbs_dstr_to_oid(text.chars(), &oid_) == 0) {
        status.set_code(0);
        return;
    }
    status.reset(VDL_ST_FAILURE);
    status.add_message(GCL_String("String does not represent a valid object ID."));
}

VDL_Oid& VDL_Oid::operator=(const VDL_Oid& other) {
    if (this != &other) oid_ = other.oid_;
    return *this;
}

bool VDL_Oid::operator==(const VDL_Oid& other) const { return tbs_oid_eq(&oid_, &other.oid_) != 0; }
bool VDL_Oid::operator<(const VDL_Oid& other) const { return tbs_oid_cmp(&oid_, &other.oid_) < 0; }
bool VDL_Oid::operator>(const VDL_Oid& other) const { return tbs_oid_cmp(&oid_, &other.oid_) > 0; }
bool VDL_Oid::operator<=(const VDL_Oid& other) const { return tbs_oid_cmp(&oid_, &other.oid_) <= 0; }
bool VDL_Oid::operator>=(const VDL_Oid& other) const { return tbs_oid_cmp(&oid_, &other.oid_) >= 0; }

uint32_t VDL_Oid::hash() const { return tbs_oid_to_hash32(&oid_); }
bool VDL_Oid::is_null() const { return tbs_oid_eq(&oid_, &TBS_OID_NULL) != 0; }

void VDL_Oid::generate(GCL_Status& status) {
    if (!is_null()) {
        status.set_code(VDL_ST_OID_SET);
        return;
    }
    tbs_uuid_t fresh = TBS_UUID_NULL;
    const tbs_status_t rc = tbs_uuid_gen(&fresh);
    if (rc == 0) std::memcpy(oid_.bytes, fresh.bytes, sizeof oid_.bytes);
    status.set_code(rc);
}

VDL_Uuid VDL_Oid::to_uuid() const {
    tbs_uuid_t u;
    std::memcpy(u.bytes, oid_.bytes, sizeof u.bytes);
    return VDL_Uuid(u);
}

GCL_String VDL_Oid::to_string() const {
    char buf[TBS_ID_STR_SIZE] = "";
    tbs_oid_to_str(&oid_, buf, sizeof buf);
    return GCL_String(buf);
}

GCL_String VDL_Oid::to_display_string() const {
    char buf[TBS_ID_DSTR_SIZE] = "";
    tbs_oid_to_dstr(&oid_, buf, sizeof buf);
    return GCL_String(buf);
}
