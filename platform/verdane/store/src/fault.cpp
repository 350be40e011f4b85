// The store's fault points, met through the site's one fault plan.
#include "internal.h"

#include "vdstore/store.h"

#include "core/faultplan.h"

namespace vdstore {

void fault_point(const char* name) {
    int code = 0;
    if (tlvd_fault_enter(name, &code)) throw Error(code, std::string("Planned failure of ") + name);
}

}  // namespace vdstore
