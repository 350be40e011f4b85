// Privilege of the calling process.
#include "credutl.h"

#include "internal.h"

#include <unistd.h>

extern "C" int credutl_is_privileged(void) {
    if (vdbase::enter("verdane.credutl.is_privileged")) return 0;
    return geteuid() == 0;
}
