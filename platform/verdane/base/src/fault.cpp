// Fault plan and call counters.
#include "vdbase_fault.h"

#include "internal.h"

#include "core/site.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace {

enum class Source { Api, Env, File };

struct Fault {
    int code = 0;
    long remaining = 0;  // negative: every call
    Source source = Source::Api;
};

struct Plan {
    std::mutex mu;
    bool loaded = false;
    std::string site;  // the site whose plan file was read
    std::map<std::string, Fault, std::less<>> faults;
    std::map<std::string, long, std::less<>> calls;
    std::map<std::string, long, std::less<>> fired;
};

// Never destroyed: calls made from static destructors still find it.
Plan& plan() {
    static Plan* p = new Plan;
    return *p;
}

constexpr const char* kPlanFile = "/faults/vdbase";
constexpr size_t kPlanFileMax = 1 << 20;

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

std::string_view trim(std::string_view s) {
    const char* blanks = " \t\r";
    size_t b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

// "name=code[xN]" entries, separated by commas or line ends, into the plan;
// blank entries and lines beginning with '#' are passed over. A fault of
// another source under the same name is left alone unless `override` is
// set. Answers false when an entry was malformed.
bool parse_plan(Plan& p, std::string_view text, Source source, bool override) {
    bool ok = true;
    while (!text.empty()) {
        size_t cut = text.find_first_of(",\n");
        std::string_view entry = trim(text.substr(0, cut));
        text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
        if (entry.empty() || entry.front() == '#') continue;
        size_t eq = entry.find('=');
        if (eq == 0 || eq == std::string_view::npos) { ok = false; continue; }
        std::string_view name = trim(entry.substr(0, eq)), value = trim(entry.substr(eq + 1));
        long times = -1, code = 0;
        if (size_t x = value.find('x'); x != std::string_view::npos) {
            if (!parse_long(value.substr(x + 1), times) || times <= 0) { ok = false; continue; }
            value = value.substr(0, x);
        }
        if (name.empty() || !parse_long(value, code) || code < INT_MIN || code > INT_MAX) {
            ok = false;
            continue;
        }
        auto it = p.faults.find(name);
        if (it != p.faults.end() && it->second.source != source && !override) continue;
        p.faults[std::string(name)] = Fault{static_cast<int>(code), times, source};
    }
    return ok;
}

bool load_env(Plan& p) {
    const char* env = std::getenv("TLVD_VDBASE_FAULTS");
    return env ? parse_plan(p, env, Source::Env, true) : true;
}

// <site>/faults/vdbase, when there is one.
bool load_file(Plan& p, const std::string& site) {
    if (site.empty()) return true;
    const std::string path = site + kPlanFile;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < kPlanFileMax)
        text.append(buf, static_cast<size_t>(n));
    ::close(fd);
    if (n < 0 || text.size() > kPlanFileMax) return false;
    return parse_plan(p, text, Source::File, false);
}

void drop_file_faults(Plan& p) {
    for (auto it = p.faults.begin(); it != p.faults.end();)
        it = it->second.source == Source::File ? p.faults.erase(it) : std::next(it);
}

// The whole plan afresh: the site's file, then the environment over it.
bool load_all(Plan& p) {
    p.loaded = true;
    p.site = core::site_dir().string();
    bool ok = load_file(p, p.site);
    return load_env(p) && ok;
}

// Loads the plan at the first call, and the plan file of a new site when the
// process has moved to another one.
void ensure_loaded(Plan& p) {
    if (!p.loaded) {
        load_all(p);
        return;
    }
    std::string site = core::site_dir().string();
    if (site == p.site) return;
    drop_file_faults(p);
    p.site = std::move(site);
    load_file(p, p.site);
}

// The named entry of one of the plan's counters; 0 when there is none.
long counter(std::map<std::string, long, std::less<>> Plan::*which, const char* name) {
    if (!name) return 0;
    Plan& p = plan();
    std::lock_guard<std::mutex> lock(p.mu);
    const auto& counts = p.*which;
    auto it = counts.find(std::string_view(name));
    return it == counts.end() ? 0 : it->second;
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
    else p.faults[name] = Fault{code, times < 0 ? -1L : static_cast<long>(times), Source::Api};
    return 0;
}

long vdbase_call_count(const char* name) { return counter(&Plan::calls, name); }

long vdbase_fault_fired(const char* name) { return counter(&Plan::fired, name); }

int vdbase_fault_reset(void) {
    Plan& p = plan();
    std::lock_guard<std::mutex> lock(p.mu);
    p.faults.clear();
    p.calls.clear();
    p.fired.clear();
    return load_all(p) ? 0 : 1;
}

}  // extern "C"
