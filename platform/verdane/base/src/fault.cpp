// Fault plan and call counters.
#include "vdbase_fault.h"

#include "internal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace {

struct Fault {
    int code = 0;
    long remaining = 0;  // negative: every call
};

struct Plan {
    std::mutex mu;
    bool loaded = false;
    std::map<std::string, Fault, std::less<>> faults;
    std::map<std::string, long, std::less<>> calls;
    std::map<std::string, long, std::less<>> fired;
};

// Never destroyed: calls made from static destructors still find it.
Plan& plan() {
    static Plan* p = new Plan;
    return *p;
}

bool parse_long(std::string_view s, long& out) {
    if (s.empty() || s.size() > 20) return false;
    std::string t(s);
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(t.c_str(), &end, 10);
    if (errno || *end) return false;
    out = v;
    return true;
}

// "name=code[xN],..." into the plan; answers false when an entry was malformed.
bool load_env(Plan& p) {
    const char* env = std::getenv("TLVD_VDBASE_FAULTS");
    if (!env) return true;
    bool ok = true;
    std::string_view rest(env);
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string_view entry = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (entry.empty()) continue;
        size_t eq = entry.find('=');
        if (eq == 0 || eq == std::string_view::npos) { ok = false; continue; }
        std::string_view name = entry.substr(0, eq), value = entry.substr(eq + 1);
        long times = -1, code = 0;
        if (size_t x = value.find('x'); x != std::string_view::npos) {
            if (!parse_long(value.substr(x + 1), times) || times <= 0) { ok = false; continue; }
            value = value.substr(0, x);
        }
        if (!parse_long(value, code) || code < INT_MIN || code > INT_MAX) { ok = false; continue; }
        p.faults[std::string(name)] = Fault{static_cast<int>(code), times};
    }
    return ok;
}

void ensure_loaded(Plan& p) {
    if (!p.loaded) {
        p.loaded = true;
        load_env(p);
    }
}

}  // namespace

namespace vdbase {

bool enter(const char* name, int* code) {
    Plan& p = plan();
    std::lock_guard<std::mutex> lock(p.mu);
    ensure_loaded(p);
    ++p.calls[name];
    auto it = p.faults.find(std::string_view(name));
    if (it == p.faults.end()) return false;
    Fault& f = it->second;
    if (code) *code = f.code;
    ++p.fired[name];
    if (f.remaining > 0 && --f.remaining == 0) p.faults.erase(it);
    return true;
}

}  // namespace vdbase

extern "C" {

int vdbase_fault_set(const char* name, int code, int times) {
    if (!name || !*name) return 1;
    Plan& p = plan();
    std::lock_guard<std::mutex> lock(p.mu);
    ensure_loaded(p);
    if (times == 0) p.faults.erase(std::string(name));
    else p.faults[name] = Fault{code, times < 0 ? -1L : static_cast<long>(times)};
    return 0;
}

long vdbase_call_count(const char* name) {
    if (!name) return 0;
    Plan& p = plan();
    std::lock_guard<std::mutex> lock(p.mu);
    auto it = p.calls.find(std::string_view(name));
    return it == p.calls.end() ? 0 : it->second;
}

long vdbase_fault_fired(const char* name) {
    if (!name) return 0;
    Plan& p = plan();
    std::lock_guard<std::mutex> lock(p.mu);
    auto it = p.fired.find(std::string_view(name));
    return it == p.fired.end() ? 0 : it->second;
}

int vdbase_fault_reset(void) {
    Plan& p = plan();
    std::lock_guard<std::mutex> lock(p.mu);
    p.faults.clear();
    p.calls.clear();
    p.fired.clear();
    p.loaded = true;
    return load_env(p) ? 0 : 1;
}

}  // extern "C"
