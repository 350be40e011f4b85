// Host information of the local host.
#include "lbrk.h"

#include "frame.h"

#include <cstdlib>
#include <strings.h>
#include <sys/utsname.h>

using namespace vdclient;

extern "C" {

int lbrk_hostinfo(const char* host, lbrk_hostinfo_t* info) {
    if (int c = enter("verdane.lbrk.hostinfo")) return c;
    if (!host || !info) return VDCL_ST_BAD_ARGUMENT;
    const std::string local = vdstore::current_host();
    if (::strcasecmp(host, local.c_str()) != 0) return VDCL_ST_UNKNOWN_HOST;
    struct utsname u {};
    ::uname(&u);
    lbrk_hostinfo_t r{};
    r.host = stg_strdup(local.c_str());
    const char* texts[9] = {u.machine, u.release, "Windows NT", "", "", "", "", "", ""};
    bool ok = r.host != nullptr;
    for (int i = 0; i < 9; ++i) ok = (r.text[i] = stg_strdup(texts[i])) != nullptr && ok;
    if (!ok) {
        lbrk_hostinfo_free(r);
        return VDCL_ST_NO_MEMORY;
    }
    *info = r;
    return 0;
}

void lbrk_hostinfo_free(lbrk_hostinfo_t info) {
    enter("verdane.lbrk.hostinfo_free");
    stg_free(info.host);
    for (char* t : info.text) stg_free(t);
}

int lbrk_hostinfo_parse_opts(const lbrk_hostinfo_t* info, lbrk_hostopts_t** opts) {
    if (int c = enter("verdane.lbrk.hostinfo_parse_opts")) return c;
    if (!info || !opts) return VDCL_ST_BAD_ARGUMENT;
    auto* o = static_cast<lbrk_hostopts_t*>(stg_malloc(sizeof(lbrk_hostopts_t)));
    if (!o) return VDCL_ST_NO_MEMORY;
    o->flag = info->text[8] ? static_cast<int32_t>(std::strtol(info->text[8], nullptr, 10)) : 0;
    *opts = o;
    return 0;
}

void lbrk_hostinfo_free_opts(lbrk_hostopts_t* opts) {
    enter("verdane.lbrk.hostinfo_free_opts");
    stg_free(opts);
}

int lbrk_get_port(const char* host, uint16_t* port) {
    if (int c = enter("verdane.lbrk.get_port")) return c;
    if (!host || !port) return VDCL_ST_BAD_ARGUMENT;
    if (::strcasecmp(host, vdstore::current_host().c_str()) != 0) return VDCL_ST_UNKNOWN_HOST;
    *port = LBRK_PORT;
    return 0;
}

}  // extern "C"
