// Credentials of the calling process.
#include "credutl.h"

#include "internal.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern "C" tbs_status_t credutl_get_sid_credentials(credutl_sid_credentials_t* creds) {
    int code = 0;
    if (vdbase::enter("verdane.credutl.get_sid_credentials", &code)) return code ? code : TBS_ST_ERR;
    if (!creds) return TBS_ST_INVALID;
    credutl_sid_credentials_t c;
    std::memset(&c, 0, sizeof c);
    c.uid = getuid();
    c.gid = getgid();
    c.euid = geteuid();
    c.egid = getegid();
    int n = getgroups(0, nullptr);
    if (n < 0) return tbs_errno2status(errno);
    std::vector<gid_t> groups(static_cast<size_t>(n) + 1);
    n = getgroups(static_cast<int>(groups.size()), groups.data());
    if (n < 0) return tbs_errno2status(errno);
    for (int i = 0; i < n && c.ngroups < CREDUTL_MAX_GROUPS; ++i)
        c.groups[c.ngroups++] = groups[static_cast<size_t>(i)];
    c.set_owner = 1;
    *creds = c;
    return TBS_ST_OK;
}
