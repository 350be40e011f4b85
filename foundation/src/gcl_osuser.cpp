/*
 * Turns account names into ids and back through the sysutl calls, reporting each result as a code
 * on the caller's GCL_Status. Users and groups hold just a name, so ids, home directories and
 * primary groups are looked up anew at each call. GCL_OSIdentity owns up to three heap parts, each
 * null until it is filled from a credentials record, copied or first asked for. Building from a
 * record is all or nothing: the first failure drops the parts made so far.
 */
#include "gcl_osuser.h"

#include <cstring>

#include "sysutl.h"

namespace {

// Code of a name-to-id answer.
int32_t lookup_code(tbs_status_t st) {
    if (st == 0) return 0;
    return st == TBS_ST_NOT_FOUND ? 1002 : 1001;
}

// A name the C lookups would read cut short at its first NUL.
bool holds_nul(const GCL_String& name) { return std::memchr(name.chars(), '\0', name.length()) != nullptr; }

// A name-to-id lookup of the base services, captured on the status; 1001
// for a name holding a NUL.
tbs_sid_t lookup_id(GCL_Status& status, tbs_status_t (*lookup)(const char*, int, tbs_sid_t*),
                    const GCL_String& name) {
    tbs_sid_t id{};
    if (holds_nul(name)) {
        status.set_code(1001);
        return id;
    }
    // The guard must exist before the lookup runs, so that messages the call issues land on this
    // status.
    GCL_StatusCapture capture(status);
    const int32_t code = lookup_code(lookup(name.chars(), 0, &id));
    if (code == 0) status.clear();
    else status.set_code(code);
    return id;
}

void take_name(GCL_Status& status, GCL_String& name, const char* text) {
    if (text) {
        name = GCL_String(text);
        status.clear();
    } else {
        // The name is left untouched here, so a constructor that fails yields an object with an
        // empty name.
        status.set_code(1001);
    }
}

}  // namespace

// ---- users

GCL_OSUser::GCL_OSUser(GCL_Status& status) { take_name(status, name_, sysutl_myloginname()); }

GCL_OSUser::GCL_OSUser(GCL_Status& status, const tbs_sid_t& id) {
    take_name(status, name_, sysutl_usid_to_user(&id, 1, 0));
}

// The name is taken without a lookup; an unknown account first shows when user_id or another query
// is called.
GCL_OSUser::GCL_OSUser(GCL_Status& status, const GCL_String& name) : name_(name) { status.clear(); }

tbs_sid_t GCL_OSUser::user_id(GCL_Status& status) const { return lookup_id(status, sysutl_user_to_usid, name_); }

GCL_String GCL_OSUser::full_name() const {
    if (holds_nul(name_)) return name_;
    const char* full = sysutl_user_to_fullname(name_.chars());
    return full ? GCL_String(full) : name_;
}

GCL_String GCL_OSUser::home_dir(GCL_Status& status) const {
    char buffer[1024];
    buffer[0] = '\0';
    // Non-zero means success here, unlike the tbs_status_t calls, where 0 does.
    if (!holds_nul(name_) && sysutl_get_homedir(name_.chars(), sizeof buffer, buffer) != 0) {
        // GCL_String reads up to the NUL, so the forced last byte keeps it inside the buffer even
        // when the path fills it.
        buffer[sizeof buffer - 1] = '\0';
        status.clear();
        return GCL_String(buffer);
    }
    status.set_code(1001);
    return GCL_String("");
}

GCL_OSGroup GCL_OSUser::primary_group(GCL_Status& status) const {
    if (holds_nul(name_)) {
        status.set_code(1001);
        return GCL_OSGroup();
    }
    // Stays open over both steps, user to group id and group id to name, because the returned
    // group is built before the guard is destroyed. A user not found gives 1002; a group id
    // without a name gives 1001.
    GCL_StatusCapture capture(status);
    tbs_sid_t id{};
    const tbs_status_t st = sysutl_user_to_gsid(name_.chars(), 0, &id);
    if (st != 0) {
        status.set_code(lookup_code(st));
        return GCL_OSGroup();
    }
    return GCL_OSGroup(status, id);
}

// ---- groups

GCL_OSGroup::GCL_OSGroup(GCL_Status& status) { take_name(status, name_, sysutl_mygroupname()); }

GCL_OSGroup::GCL_OSGroup(GCL_Status& status, const tbs_sid_t& id) {
    take_name(status, name_, sysutl_gsid_to_group(&id, 1, 0));
}

GCL_OSGroup::GCL_OSGroup(GCL_Status& status, const GCL_String& name) : name_(name) { status.clear(); }

tbs_sid_t GCL_OSGroup::group_id(GCL_Status& status) const {
    return lookup_id(status, sysutl_group_to_gsid, name_);
}

// ---- identity

GCL_OSIdentity::GCL_OSIdentity(GCL_Status& status, const GCL_Credentials& record) {
    // The size test also keeps the subtraction for room below from wrapping.
    if (!record.bytes || record.size < GCL_Credentials::kGroupsOffset) {
        status.set_code(1001);
        return;
    }
    auto sid_at = [&](size_t offset) {
        tbs_sid_t id;
        // Copied bytewise because the packed record promises no alignment.
        std::memcpy(id.bytes, record.bytes + offset, TBS_SID_SIZE);
        return id;
    };
    int32_t count = 0;
    std::memcpy(&count, record.bytes + GCL_Credentials::kCountOffset, sizeof count);
    // Dividing rounds down to whole ids, so space for two and a half groups gives room 2 and a
    // count of 3 is refused. A negative count passes the test below and ends, like 0, in an empty
    // list.
    const size_t room = (record.size - GCL_Credentials::kGroupsOffset) / TBS_SID_SIZE;
    if (count > 0 && static_cast<size_t>(count) > room) {
        status.set_code(1001);
        return;
    }

    user_ = new GCL_OSUser(status, sid_at(GCL_Credentials::kUserOffset));
    // The constructor sets or clears the status itself, so this reflects the lookup just made and
    // not what the caller passed in.
    if (!status.is_ok()) {
        drop();
        return;
    }
    group_ = new GCL_OSGroup(status, sid_at(GCL_Credentials::kGroupOffset));
    if (!status.is_ok()) {
        drop();
        return;
    }
    groups_ = new GCL_OSGroupList(8);
    for (int32_t i = 0; i < count; ++i) {
        GCL_OSGroup g(status, sid_at(GCL_Credentials::kGroupsOffset + static_cast<size_t>(i) * TBS_SID_SIZE));
        if (!status.is_ok()) {
            drop();
            return;
        }
        groups_->Insert(g);
    }
}

GCL_OSIdentity::GCL_OSIdentity(const GCL_OSIdentity& other) { *this = other; }

GCL_OSIdentity& GCL_OSIdentity::operator=(const GCL_OSIdentity& other) {
    // Without this test, drop would delete the very parts about to be copied.
    if (this == &other) return *this;
    drop();
    if (other.user_) user_ = new GCL_OSUser(*other.user_);
    if (other.group_) group_ = new GCL_OSGroup(*other.group_);
    if (other.groups_) groups_ = new GCL_OSGroupList(*other.groups_);
    return *this;
}

GCL_OSIdentity::~GCL_OSIdentity() { drop(); }

void GCL_OSIdentity::drop() {
    delete user_;
    delete group_;
    delete groups_;
    // Null pointers let drop run again and let the accessors make new parts.
    user_ = nullptr;
    group_ = nullptr;
    groups_ = nullptr;
}

// Asking creates an empty user, after which has_user is true. The reference holds until the
// identity is assigned to or destroyed.
GCL_OSUser& GCL_OSIdentity::user() {
    if (!user_) user_ = new GCL_OSUser;
    return *user_;
}

// Assigns into the existing part, so references handed out earlier see the new value. The
// parameter hides the method, hence this->.
void GCL_OSIdentity::set_user(const GCL_OSUser& user) { this->user() = user; }

GCL_OSGroup& GCL_OSIdentity::group() {
    if (!group_) group_ = new GCL_OSGroup;
    return *group_;
}

void GCL_OSIdentity::set_group(const GCL_OSGroup& group) { this->group() = group; }

GCL_OSGroupList& GCL_OSIdentity::groups() {
    if (!groups_) groups_ = new GCL_OSGroupList(8);
    return *groups_;
}

void GCL_OSIdentity::set_groups(const GCL_OSGroupList& groups) { this->groups() = groups; }
