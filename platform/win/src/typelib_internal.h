// Shared between the type-library runtime and the glue registry.
#pragma once

#include <cstdint>

namespace win::dispatch {

// Changes whenever glue is registered or unregistered, so cached glue
// pointers can be checked cheaply.
uint64_t GlueGeneration();

}  // namespace win::dispatch
