// Operating-system accounts held by name: users, groups, their lists and an
// identity (user, primary group, group list). A name holding a NUL is looked
// up nowhere: its lookups answer 1001.
#pragma once

#include <cstddef>
#include <cstdint>

#include "adt_collection.h"
#include "gcl_status.h"
#include "gcl_string.h"
#include "tbs.h"

class GCL_OSGroup;

class GCL_OSUser {
public:
    GCL_OSUser() = default;
    // The current login name; 1001 when there is none.
    explicit GCL_OSUser(GCL_Status& status);
    // The name of the id; 1001 when the id names no user.
    GCL_OSUser(GCL_Status& status, const tbs_sid_t& id);
    GCL_OSUser(GCL_Status& status, const GCL_String& name);
    explicit GCL_OSUser(const GCL_String& name) : name_(name) {}
    GCL_OSUser(const GCL_OSUser& other) = default;
    GCL_OSUser& operator=(const GCL_OSUser& other) = default;

    bool operator==(const GCL_OSUser& other) const { return name_.compare(other.name_) == 0; }
    bool operator!=(const GCL_OSUser& other) const { return !(*this == other); }

    const GCL_String& name() const { return name_; }
    // 0, 1002 for a name without an account, 1001 otherwise; captured.
    tbs_sid_t user_id(GCL_Status& status) const;
    // The full name, or the login name when there is none.
    GCL_String full_name() const;
    GCL_String home_dir(GCL_Status& status) const;
    GCL_OSGroup primary_group(GCL_Status& status) const;

private:
    GCL_String name_;
};

class GCL_OSGroup {
public:
    GCL_OSGroup() = default;
    explicit GCL_OSGroup(GCL_Status& status);
    GCL_OSGroup(GCL_Status& status, const tbs_sid_t& id);
    GCL_OSGroup(GCL_Status& status, const GCL_String& name);
    explicit GCL_OSGroup(const GCL_String& name) : name_(name) {}
    GCL_OSGroup(const GCL_OSGroup& other) = default;
    GCL_OSGroup& operator=(const GCL_OSGroup& other) = default;

    bool operator==(const GCL_OSGroup& other) const { return name_.compare(other.name_) == 0; }
    bool operator!=(const GCL_OSGroup& other) const { return !(*this == other); }

    const GCL_String& name() const { return name_; }
    tbs_sid_t group_id(GCL_Status& status) const;

private:
    GCL_String name_;
};

class GCL_OSUserList : public ADT_TDynamicCollection<GCL_OSUser, ADT_CUnmanaged> {
public:
    using Base = ADT_TDynamicCollection<GCL_OSUser, ADT_CUnmanaged>;
    explicit GCL_OSUserList(uint32_t chunk_size) : Base(chunk_size) {}
    GCL_OSUserList(const GCL_OSUserList& other) : Base(other) {}
    ~GCL_OSUserList() override = default;
    GCL_OSUserList& operator=(const ADT_TCollection<GCL_OSUser>& other) override {
        Base::operator=(other);
        return *this;
    }
    GCL_OSUserList& operator=(const Base& other) override {
        Base::operator=(other);
        return *this;
    }
    virtual GCL_OSUserList& operator=(const GCL_OSUserList& other) {
        Base::operator=(static_cast<const Base&>(other));
        return *this;
    }
};

class GCL_OSGroupList : public ADT_TDynamicCollection<GCL_OSGroup, ADT_CUnmanaged> {
public:
    using Base = ADT_TDynamicCollection<GCL_OSGroup, ADT_CUnmanaged>;
    explicit GCL_OSGroupList(uint32_t chunk_size) : Base(chunk_size) {}
    GCL_OSGroupList(const GCL_OSGroupList& other) : Base(other) {}
    ~GCL_OSGroupList() override = default;
    GCL_OSGroupList& operator=(const ADT_TCollection<GCL_OSGroup>& other) override {
        Base::operator=(other);
        return *this;
    }
    GCL_OSGroupList& operator=(const Base& other) override {
        Base::operator=(other);
        return *this;
    }
    virtual GCL_OSGroupList& operator=(const GCL_OSGroupList& other) {
        Base::operator=(static_cast<const Base&>(other));
        return *this;
    }
};

// A credentials record as the VOB library fills it: a user id, a primary
// group id, a signed 32-bit count of further groups and that many group ids,
// packed one after the other. size is the number of bytes the record holds.
struct GCL_Credentials {
    static constexpr size_t kUserOffset = 0;
    static constexpr size_t kGroupOffset = TBS_SID_SIZE;
    static constexpr size_t kCountOffset = 2 * TBS_SID_SIZE;
    static constexpr size_t kGroupsOffset = kCountOffset + 4;

    const unsigned char* bytes;
    size_t size;
};

class GCL_OSIdentity {
public:
    GCL_OSIdentity() = default;
    // Built from a credentials record; a malformed record (no bytes, fewer
    // than the header or than its groups need) leaves no part and 1001, a
    // failed lookup no part and its code in the status.
    GCL_OSIdentity(GCL_Status& status, const GCL_Credentials& record);
    GCL_OSIdentity(const GCL_OSIdentity& other);
    GCL_OSIdentity& operator=(const GCL_OSIdentity& other);
    ~GCL_OSIdentity();

    GCL_OSUser& user();
    void set_user(const GCL_OSUser& user);
    GCL_OSGroup& group();
    void set_group(const GCL_OSGroup& group);
    GCL_OSGroupList& groups();
    void set_groups(const GCL_OSGroupList& groups);

    bool has_user() const { return user_ != nullptr; }
    bool has_group() const { return group_ != nullptr; }
    bool has_groups() const { return groups_ != nullptr; }

private:
    void drop();

    GCL_OSUser* user_ = nullptr;
    GCL_OSGroup* group_ = nullptr;
    GCL_OSGroupList* groups_ = nullptr;
};
