// Fault plan and call counters in the site.
#include "tlstore/fault.h"

#include "db.h"
#include "internal.h"

#include "core/faultplan.h"

namespace {

std::filesystem::path plan_file() { return tlstore::tracklow_dir() / "faults.db"; }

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

namespace tlstore {

void fault_point(const char* name) {
    int code = 0;
    if (tlstore_fault_enter(name, &code))
        throw Error(code, std::string("The call ") + name + " failed (planned fault " + std::to_string(code) + ").");
}

}  // namespace tlstore

extern "C" {

int tlstore_fault_set(const char* name, int code, int times) {
    return guarded([&] { return core::faultplan::set(plan_file(), name, code, times); }, 1);
}
int tlstore_fault_reset(void) { return guarded([] { return core::faultplan::reset(plan_file()); }, 1); }
void tlstore_fault_off(void) {
    guarded([] { core::faultplan::off(plan_file()); return 0; }, 0);
}
int tlstore_fault_enter(const char* name, int* code) {
    return guarded([&] { return core::faultplan::enter(plan_file(), name, code); }, 0);
}
long tlstore_call_count(const char* name) { return guarded([&] { return core::faultplan::calls(plan_file(), name); }, 0L); }
long tlstore_fault_fired(const char* name) { return guarded([&] { return core::faultplan::fired(plan_file(), name); }, 0L); }

}  // extern "C"
