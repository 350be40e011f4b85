// Shared between the type-library runtime and the glue registry.
#pragma once

#include <atomic>
#include <cstdint>

namespace win::dispatch {

// Changes whenever glue is registered or unregistered, so cached glue
// pointers can be checked cheaply.
extern std::atomic<uint64_t> glue_generation;
inline uint64_t current_glue_generation() { return glue_generation.load(std::memory_order_acquire); }

}  // namespace win::dispatch
