// The base services' fault points, met through the site's one fault plan.
#include "internal.h"

#include "core/faultplan.h"

namespace vdbase {

bool enter(const char* name, int* code) {
    int planned = 0;
    if (!tlvd_fault_enter(name, &planned)) return false;
    if (code) *code = planned;
    return true;
}

}  // namespace vdbase
