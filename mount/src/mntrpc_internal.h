// What the parts of the mount library share: its catalogues by index, the
// option values of a mount entry and the library's message calls.
#pragma once

#include "mntrpc.h"
#include "rgy.h"

#include <string>

namespace mntrpc {

// Indexes into the "mntrpc" catalogue.
enum {
    kMsgMountDenied = 0,
    kMsgDuplicateTag = 13,
    kMsgDuplicateTagIn = 14,
    kMsgNoKey = 18,
    kMsgNoGlobalPath = 19,
    kMsgNotRegistered = 20,
    kMsgStorageNotFound = 22,
    kMsgNoTagInfo = 27,
    kMsgMounted = 30,
    kMsgNotMounted = 31,
    kMsgMounting = 34,
    kMsgUnmounting = 35,
    kMsgNotADir = 37,
    kMsgUnableToMount = 54,
    kMsgUnableToUnmount = 55,
};

// Indexes into the "mount_verfs" catalogue.
enum {
    kVerfsObsoleteOptions = 11,
    kVerfsNoBrokerPort = 13,
    kVerfsBadUuid = 14,
    kVerfsNotResponding = 15,
    kVerfsNoVobId = 16,
    kVerfsBadNumber = 17,
};

// The integer value of the option (0x hexadecimal, a leading 0 octal, else
// decimal); 0 when absent, and 0 with a message when it has no number.
int mntopt_int_value(const mntrpc_mntent_t* entry, const char* name);
// A new copy (released with stg_free) of the option's value: it begins after
// blanks and tabs and ends before a blank, "," or tab; null when the option
// is absent, has no "=" or an empty value.
char* mntopt_str_value(const mntrpc_mntent_t* entry, const char* name);

// The options a mount gives the file system, before the family uuid: a
// privileged caller's own, else the entry's (field 7), with "nosuid" added for
// a tag that is not public unless "suid" occurs in them. Answers 0, or 1002
// after a message when the entry's options cannot be read.
int mount_options(const char* caller, rgy_entry_t e, bool is_public, std::string& options);

// Whether the option is present.
inline bool has_option(const mntrpc_mntent_t* entry, const char* name) { return hasmntopt(entry, name) != nullptr; }

}  // namespace mntrpc
