// Fault plan and call counters in the site.
#include "vdstore/fault.h"

#include "db.h"

#include "core/faultplan.h"

namespace {

std::filesystem::path plan_file() { return vdstore::verdane_dir() / "faults.db"; }

// The site may be unusable (no folder); a plan is then absent.
template <class F>
auto guarded(F f, decltype(f()) fallback) {
    try {
        return f();
    } catch (...) {
        return fallback;
    }
}

}  // namespace

extern "C" {

int vdstore_fault_set(const char* name, int code, int times) {
    return guarded([&] { return core::faultplan::set(plan_file(), name, code, times); }, 1);
}
int vdstore_fault_reset(void) { return guarded([] { return core::faultplan::reset(plan_file()); }, 1); }
void vdstore_fault_off(void) {
    guarded([] { core::faultplan::off(plan_file()); return 0; }, 0);
}
int vdstore_fault_enter(const char* name, int* code) {
    return guarded([&] { return core::faultplan::enter(plan_file(), name, code); }, 0);
}
long vdstore_call_count(const char* name) { return guarded([&] { return core::faultplan::calls(plan_file(), name); }, 0L); }
long vdstore_fault_fired(const char* name) { return guarded([&] { return core::faultplan::fired(plan_file(), name); }, 0L); }

}  // extern "C"
