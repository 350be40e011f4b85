// Shared helpers of the store (not installed).
#pragma once

namespace vdstore {

// Counts a call of the fault plan's name; throws vdstore::Error with the
// planned code when a fault fires.
void fault_point(const char* name);

}  // namespace vdstore
