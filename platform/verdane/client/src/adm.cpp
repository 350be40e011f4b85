// Tunables of the version file system: the defaults.
#include "adm.h"

#include "frame.h"

using namespace vdclient;

extern "C" int adm_verfs_get_tunables(adm_verfs_tunables_t* tunables) {
    if (int c = enter("verdane.adm.verfs_get_tunables")) return c;
    if (!tunables) return VDCL_ST_BAD_ARGUMENT;
    *tunables = adm_verfs_tunables_t{};
    return 0;
}
