// Start-up of the base library.
#include "ks.h"

#include "internal.h"

#include <sodium.h>

extern "C" tbs_status_t ks_system_init(void) {
    int code = 0;
    if (vdbase::enter("verdane.ks.system_init", &code)) return code;
    if (sodium_init() < 0) return TBS_ST_ERR;
    return vdbase::private_dir().empty() ? TBS_ST_ACCESS : TBS_ST_OK;
}
