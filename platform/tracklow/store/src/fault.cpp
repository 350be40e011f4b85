// The store's fault points, met through the site's one fault plan.
#include "db.h"
#include "internal.h"

#include "core/faultplan.h"

namespace tlstore {

void fault_point(const char* name) {
    int code = 0;
    if (tlvd_fault_enter(name, &code))
        throw Error(code, std::string("The call ") + name + " failed (planned fault " + std::to_string(code) + ").");
}

}  // namespace tlstore
