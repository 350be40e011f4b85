// The comment of an event record, until the record's own family answers it.
#include "vob_types_internal.h"

namespace vdclient {

__attribute__((weak)) std::string event_comment(const struct vob_event_info_s*) { return {}; }

}  // namespace vdclient
