// The fault plan: its entry points driven by the input (plan, reset, switch
// off, enter, read the counters, build names) with arbitrary names, codes and
// counts, checked against a model of what the plan file must hold.
#include "fuzz_support.h"
#include "core/faultplan.h"

#include <map>
#include <string>

namespace {

using tlvd::fuzz::expect;

// An entry with remaining 0 is never kept: the last planned firing erases it.
struct Planned {
    int code;
    int remaining;  // -1: every call
};

struct Counts {
    long calls = 0;
    long fired = 0;
};

// The switch is separate from the plan, because calls are counted while it is on even if nothing
// is planned.
struct Model {
    bool on = false;
    std::map<std::string, Planned> plan;
    std::map<std::string, Counts> counts;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tlvd::fuzz::scratch();
    tlvd::fuzz::Input in{data, size};
    Model m;
    // The plan outlives a single input, so it is switched off here to match the fresh model, which
    // starts off and empty.
    tlvd_fault_off();
    for (int step = 0; step < 64 && !in.empty(); ++step) {
        const uint8_t op = in.u8() % 7;
        const std::string raw = in.str(12);
        const char* name = raw.c_str();
        // The raw string may hold zero bytes. The bytes "ab", 0, "c" give the key "ab", and a
        // leading zero gives an empty key.
        const std::string key(name);  // what the C calls see of it
        switch (op) {
        case 0: {
            const int code = int(in.u32());
            const int times = int(int8_t(in.u8()));
            const int rc = tlvd_fault_set(name, code, times);
            // A count of 0 removes an entry and needs no code, so code 0 is refused only with
            // another count. An empty name is refused in either case.
            const bool refused = key.empty() || (times != 0 && code == 0);
            expect(rc == (refused ? 1 : 0), "tlvd_fault_set answered " + std::to_string(rc));
            if (refused) break;
            m.on = true;
            // Removing a name that was never planned is accepted too, and still switches the plan
            // on. Negative counts, down to -128, are all stored as -1, which never runs out.
            if (times == 0) m.plan.erase(key);
            else m.plan[key] = {code, times < 0 ? -1 : times};
            break;
        }
        case 1:
            expect(tlvd_fault_reset() == 0, "tlvd_fault_reset failed");
            // Reset forgets entries and counters but leaves the plan on, whereas switching off
            // clears the same state and stops the counting.
            m = Model{};
            m.on = true;
            break;
        case 2:
            tlvd_fault_off();
            m = Model{};
            break;
        case 3: {
            // A marker value: when no fault fires, the call must leave code untouched.
            int code = 12345;
            const int fired = tlvd_fault_enter(name, &code);
            bool want = false;
            int want_code = 0;
            if (m.on) {
                ++m.counts[key].calls;
                // An entry planned with count 2 fires on two calls: the first lowers remaining to
                // 1, the second erases it, and the third call only adds to calls.
                if (auto it = m.plan.find(key); it != m.plan.end()) {
                    want = true;
                    want_code = it->second.code;
                    ++m.counts[key].fired;
                    if (it->second.remaining == 1) m.plan.erase(it);
                    else if (it->second.remaining > 1) --it->second.remaining;
                }
            }
            expect(fired == (want ? 1 : 0), "a fault fired or failed to fire: " + key);
            expect(code == (want ? want_code : 12345), "a fault answered the wrong code: " + key);
            break;
        }
        case 4:
        case 5: {
            const long got = op == 4 ? tlvd_fault_calls(name) : tlvd_fault_fired(name);
            long want = 0;
            // Uses find, so that reading a counter adds no entry to the model. While the plan is
            // off the expected answer is 0.
            if (auto it = m.counts.find(key); m.on && it != m.counts.end())
                want = op == 4 ? it->second.calls : it->second.fired;
            expect(got == want, "a counter of " + key + " is " + std::to_string(got) + ", not " + std::to_string(want));
            break;
        }
        case 6: {
            static core::faultplan::Names names("fuzz.");
            const char* full = names(raw);
            // The 5 is the length of "fuzz.". Comparing by explicit length includes zero bytes
            // inside raw, which a plain C string comparison would stop at.
            expect(std::string(full, 5 + raw.size()) == "fuzz." + raw, "a built name is not its prefix and name");
            // Compares pointers, not text: asking again for the same name must return the same
            // storage.
            expect(names(raw) == full, "a name was built twice");
            break;
        }
        }
    }
    return 0;
}
