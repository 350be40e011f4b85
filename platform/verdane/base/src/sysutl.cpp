// Accounts of the local system.
#include "sysutl.h"

#include "internal.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// Id records: "VS", a kind byte, a version byte, the id as 32 bits (little
// end first), zeros.
constexpr unsigned char kUser = 'u', kGroup = 'g';

// The value-initialised record supplies the trailing zeros that read_sid insists on, so equal kind
// and id give identical bytes. Id 1000 is 0x3E8 and is stored as E8 03 00 00 from byte 4 on.
tbs_sid_t make_sid(unsigned char kind, uint32_t id) {
    tbs_sid_t sid{};
    sid.bytes[0] = 'V';
    sid.bytes[1] = 'S';
    sid.bytes[2] = kind;
    sid.bytes[3] = 1;
    for (int i = 0; i < 4; ++i) sid.bytes[4 + i] = static_cast<unsigned char>(id >> (8 * i));
    return sid;
}

// Reverse of make_sid. A null record, a wrong kind or a non-zero byte in the tail is refused, and
// *id is written only on success.
bool read_sid(const tbs_sid_t* sid, unsigned char kind, uint32_t* id) {
    if (!sid || sid->bytes[0] != 'V' || sid->bytes[1] != 'S' || sid->bytes[2] != kind ||
        sid->bytes[3] != 1)
        return false;
    for (size_t i = 8; i < TBS_SID_SIZE; ++i)
        if (sid->bytes[i]) return false;
    uint32_t v = 0;
    // The cast to 32 unsigned bits comes before the shift; a plain byte would be promoted to int,
    // where moving 0x80 up by 24 does not fit.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(sid->bytes[4 + i]) << (8 * i);
    *id = v;
    return true;
}

// One account entry with its own buffer. Lookup answers 0, TBS_ST_NOT_FOUND
// or the status of the system error.
struct Pw {
    // The strings of pw lie inside buf. They are valid only while this object lives and buf is not
    // resized, so a name must be copied or interned before the entry goes away.
    passwd pw{};
    std::vector<char> buf = std::vector<char>(4096);
};

// Runs a reentrant lookup again with a larger buffer while it answers ERANGE. The call must fetch
// buf.data() and buf.size() anew each time, because resize moves the storage; the lambdas below do
// so by capturing the entry by reference. Sizes go 4096, 16384 and so on up to 16 MiB, after which
// ERANGE is treated as a plain error.
template <class R, class F>
tbs_status_t lookup_loop(std::vector<char>& buf, R** res, F call) {
    for (;;) {
        int rc = call();
        if (rc == ERANGE && buf.size() < (1u << 24)) {
            buf.resize(buf.size() * 4);
            continue;
        }
        // The get..._r functions return 0 with a null result when there is no such entry, so a
        // zero code alone does not mean success.
        if (rc == 0) return *res ? TBS_ST_OK : TBS_ST_NOT_FOUND;
        // Some lookups report an unknown name as one of these.
        if (rc == ENOENT || rc == ESRCH || rc == EBADF || rc == EPERM) return TBS_ST_NOT_FOUND;
        return tbs_errno2status(rc);
    }
}

tbs_status_t pw_by_name(const char* name, Pw& p) {
    passwd* res = nullptr;
    return lookup_loop(p.buf, &res, [&] {
        return getpwnam_r(name, &p.pw, p.buf.data(), p.buf.size(), &res);
    });
}

tbs_status_t pw_by_uid(uid_t uid, Pw& p) {
    passwd* res = nullptr;
    return lookup_loop(p.buf, &res, [&] {
        return getpwuid_r(uid, &p.pw, p.buf.data(), p.buf.size(), &res);
    });
}

// The same ownership as in Pw: the strings of gr point into buf.
struct Gr {
    group gr{};
    std::vector<char> buf = std::vector<char>(4096);
};

tbs_status_t gr_by_name(const char* name, Gr& g) {
    group* res = nullptr;
    return lookup_loop(g.buf, &res, [&] {
        return getgrnam_r(name, &g.gr, g.buf.data(), g.buf.size(), &res);
    });
}

tbs_status_t gr_by_gid(gid_t gid, Gr& g) {
    group* res = nullptr;
    return lookup_loop(g.buf, &res, [&] {
        return getgrgid_r(gid, &g.gr, g.buf.data(), g.buf.size(), &res);
    });
}

bool bad_name(const char* name) { return !name || !*name; }

// A name-to-id call: the account entry of the name, then the id record of
// the number `id` takes from it.
template <class Entry, class Find, class Id>
tbs_status_t name_to_sid(const char* call, const char* name, tbs_sid_t* sid, Find find,
                         unsigned char kind, Id id) {
    int code = 0;
    // A non-zero answer ends the call with the status left in code, before the arguments are
    // examined.
    if (vdbase::enter(call, &code)) return code;
    if (bad_name(name) || !sid) return TBS_ST_INVALID;
    Entry e;
    // The early return leaves *sid untouched when the name is unknown or the lookup fails.
    if (tbs_status_t st = find(name, e)) return st;
    *sid = make_sid(kind, id(e));
    return TBS_ST_OK;
}

// An id-to-name call: the account entry of the record's number, then its
// name; null when the record is not of the kind or names no account.
template <class Entry, class Find, class Name>
const char* sid_to_name(const char* call, const tbs_sid_t* sid, unsigned char kind, Find find,
                        Name name_of) {
    if (vdbase::enter(call)) return nullptr;
    uint32_t id = 0;
    // The kind byte is compared here, so a group record passed to a user call gives null instead
    // of the user who happens to have the same number.
    if (!read_sid(sid, kind, &id)) return nullptr;
    Entry e;
    if (find(id, e) != TBS_ST_OK) return nullptr;
    const char* name = name_of(e);
    // The name points into e, which is destroyed on return, so the caller is given the interned
    // string instead.
    return name ? vdbase::intern(name) : nullptr;
}

}  // namespace

extern "C" {

const char* sysutl_myloginname(void) {
    if (vdbase::enter("verdane.sysutl.myloginname")) return nullptr;
    Pw p;
    if (pw_by_uid(getuid(), p) != TBS_ST_OK || !p.pw.pw_name || !*p.pw.pw_name) return nullptr;
    return vdbase::intern(p.pw.pw_name);
}

const char* sysutl_mygroupname(void) {
    if (vdbase::enter("verdane.sysutl.mygroupname")) return nullptr;
    Gr g;
    if (gr_by_gid(getgid(), g) != TBS_ST_OK || !g.gr.gr_name || !*g.gr.gr_name) return nullptr;
    return vdbase::intern(g.gr.gr_name);
}

tbs_status_t sysutl_user_to_usid(const char* name, int flags, tbs_sid_t* sid) {
    return name_to_sid<Pw>("verdane.sysutl.user_to_usid", name, sid, pw_by_name, kUser,
                           [](const Pw& p) { return p.pw.pw_uid; });
}

tbs_status_t sysutl_group_to_gsid(const char* name, int flags, tbs_sid_t* sid) {
    return name_to_sid<Gr>("verdane.sysutl.group_to_gsid", name, sid, gr_by_name, kGroup,
                           [](const Gr& g) { return g.gr.gr_gid; });
}

tbs_status_t sysutl_user_to_gsid(const char* name, int flags, tbs_sid_t* sid) {
    return name_to_sid<Pw>("verdane.sysutl.user_to_gsid", name, sid, pw_by_name, kGroup,
                           [](const Pw& p) { return p.pw.pw_gid; });
}

const char* sysutl_usid_to_user(const tbs_sid_t* sid, int flags, int reserved) {
    return sid_to_name<Pw>("verdane.sysutl.usid_to_user", sid, kUser,
                           [](uint32_t id, Pw& p) { return pw_by_uid(static_cast<uid_t>(id), p); },
                           [](const Pw& p) { return p.pw.pw_name; });
}

const char* sysutl_gsid_to_group(const tbs_sid_t* sid, int flags, int reserved) {
    return sid_to_name<Gr>("verdane.sysutl.gsid_to_group", sid, kGroup,
                           [](uint32_t id, Gr& g) { return gr_by_gid(static_cast<gid_t>(id), g); },
                           [](const Gr& g) { return g.gr.gr_name; });
}

tbs_status_t sysutl_usid_to_uid(const tbs_sid_t* sid, uid_t* uid) {
    int code = 0;
    if (vdbase::enter("verdane.sysutl.usid_to_uid", &code)) return code;
    uint32_t id = 0;
    if (!uid || !read_sid(sid, kUser, &id)) return TBS_ST_INVALID;
    *uid = static_cast<uid_t>(id);
    return TBS_ST_OK;
}

tbs_status_t sysutl_gsid_to_gid(const tbs_sid_t* sid, gid_t* gid) {
    int code = 0;
    if (vdbase::enter("verdane.sysutl.gsid_to_gid", &code)) return code;
    uint32_t id = 0;
    if (!gid || !read_sid(sid, kGroup, &id)) return TBS_ST_INVALID;
    *gid = static_cast<gid_t>(id);
    return TBS_ST_OK;
}

const char* sysutl_user_to_fullname(const char* name) {
    if (vdbase::enter("verdane.sysutl.user_to_fullname")) return nullptr;
    if (bad_name(name)) return nullptr;
    Pw p;
    if (pw_by_name(name, p) != TBS_ST_OK || !p.pw.pw_gecos) return nullptr;
    std::string full(p.pw.pw_gecos);
    full = full.substr(0, full.find(','));
    if (full.empty()) return nullptr;
    return vdbase::intern(full);
}

int sysutl_get_homedir(const char* name, size_t size, char* buf) {
    if (vdbase::enter("verdane.sysutl.get_homedir")) return 0;
    if (bad_name(name) || !buf || size == 0) return 0;
    buf[0] = '\0';
    Pw p;
    if (pw_by_name(name, p) != TBS_ST_OK || !p.pw.pw_dir || !*p.pw.pw_dir) return 0;
    size_t len = std::strlen(p.pw.pw_dir);
    if (len + 1 > size) return 0;
    std::memcpy(buf, p.pw.pw_dir, len + 1);
    return 1;
}

tbs_status_t sysutl_user_groups(const char* name, tbs_sid_t* gids, int* count) {
    int code = 0;
    if (vdbase::enter("verdane.sysutl.user_groups", &code)) return code;
    if (bad_name(name) || !count || *count < 0 || (*count > 0 && !gids)) return TBS_ST_INVALID;
    Pw p;
    if (tbs_status_t st = pw_by_name(name, p)) return st;
    std::vector<gid_t> groups(32);
    for (;;) {
        int n = static_cast<int>(groups.size());
        if (getgrouplist(name, p.pw.pw_gid, groups.data(), &n) >= 0) {
            groups.resize(static_cast<size_t>(n));
            break;
        }
        if (n <= static_cast<int>(groups.size())) n = static_cast<int>(groups.size()) * 2;
        if (n > 65536) return TBS_ST_TOO_BIG;
        groups.resize(static_cast<size_t>(n));
    }
    // Primary group first, each group once.
    std::vector<gid_t> ordered{p.pw.pw_gid};
    for (gid_t g : groups)
        if (g != p.pw.pw_gid) ordered.push_back(g);
    int room = *count;
    for (int i = 0; i < room && i < static_cast<int>(ordered.size()); ++i)
        gids[i] = make_sid(kGroup, ordered[static_cast<size_t>(i)]);
    *count = static_cast<int>(ordered.size());
    return room < *count ? TBS_ST_TOO_BIG : TBS_ST_OK;
}

const char* sysutl_myhostname(void) {
    if (vdbase::enter("verdane.sysutl.myhostname")) return nullptr;
    char buf[256];
    if (gethostname(buf, sizeof buf) != 0) return nullptr;
    buf[sizeof buf - 1] = '\0';
    return vdbase::intern(buf);
}

}  // extern "C"
