// The message library: formatting and redirection per kind.
#include "imsg.h"

#include "internal.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace {

// Formats messages and hands each to the procedure installed for its kind, which writes to stderr
// unless replaced. The format comes either directly from the caller or by index from a msg_table;
// imsg_print only wraps its arguments for imsg_vprint, which formats the text and passes it to
// deliver. All kinds share one context pointer.
int default_proc(void*, const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
    return 0;
}

// Guards g_procs and g_context together, so deliver cannot pair a procedure with the context of
// another installation.
std::mutex g_mu;
imsg_redirect_proc_t g_procs[IMSG_KIND_COUNT] = {
    default_proc, default_proc, default_proc, default_proc, default_proc, default_proc,
    default_proc, default_proc, default_proc, default_proc, default_proc,
};
void* g_context = nullptr;

}  // namespace

namespace vdbase {

// Hands the text to the procedure of its kind, outside the lock so that a
// procedure may print or reinstall procedures itself.
void deliver(int kind, const char* text) {
    imsg_redirect_proc_t proc;
    void* ctx;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        // The kind is not checked here: it must lie in 0 to IMSG_KIND_COUNT - 1, as imsg_vprint
        // ensures.
        proc = g_procs[kind];
        ctx = g_context;
    }
    (proc ? proc : default_proc)(ctx, text);
}

}  // namespace vdbase

namespace {

// Measures on a copy, because vsnprintf uses up its va_list and a long text needs a second pass
// over args. A length of 511 still fits `small` with its terminator; 512 resizes `out` to 513
// bytes, then trims it to 512.
bool vformat(std::string& out, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return false;
    if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
        return true;
    }
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    return true;
}

}  // namespace

extern "C" {

int imsg_get_redirect_procs(int count, imsg_redirect_proc_t* procs, void** context) {
    int code = 0;
    if (vdbase::enter("verdane.imsg.get_redirect_procs", &code)) return code;
    if (count < 1 || count > IMSG_KIND_COUNT || !procs) return 1;
    std::lock_guard<std::mutex> lock(g_mu);
    for (int i = 0; i < count; ++i) procs[i] = g_procs[i];
    if (context) *context = g_context;
    return 0;
}

int imsg_set_redirect_procs(const imsg_redirect_proc_t* procs, int count, void* context) {
    int code = 0;
    if (vdbase::enter("verdane.imsg.set_redirect_procs", &code)) return code;
    if (count < 1 || count > IMSG_KIND_COUNT || !procs) return 1;
    std::lock_guard<std::mutex> lock(g_mu);
    for (int i = 0; i < count; ++i) g_procs[i] = procs[i] ? procs[i] : default_proc;
    g_context = context;
    return 0;
}

int imsg_vprint(int kind, const void* source, int index, va_list args) {
    int code = 0;
    if (vdbase::enter("verdane.imsg.print", &code)) return code;
    if (kind < 0 || kind >= IMSG_KIND_COUNT || !source || index < -1) return 1;
    const char* format = nullptr;
    if (index == -1) {
        format = static_cast<const char*>(source);
    } else {
        const auto* table = static_cast<const msg_table*>(source);
        if (index < table->count && table->texts) format = table->texts[index];
        if (!format) {
            char text[200];
            std::snprintf(text, sizeof text, "Message %d not found in catalogue \"%s\".\n", index,
                          table->component ? table->component : "(none)");
            vdbase::deliver(IMSG_K_ERROR, text);
            return 1;
        }
    }
    std::string text;
    if (!vformat(text, format, args)) return 1;
    vdbase::deliver(kind, text.c_str());
    return 0;
}

int imsg_print(int kind, const void* source, int index, ...) {
    va_list args;
    va_start(args, index);
    int rc = imsg_vprint(kind, source, index, args);
    va_end(args);
    return rc;
}

}  // extern "C"

namespace {

// The program name, made at its first use (under g_mu); never destroyed, so
// exit-time callers still find it.
std::string& app_name() {
    static auto* name = new std::string;
    return *name;
}

}  // namespace

extern "C" {

int imsg_set_app_name(const char* name) {
    int code = 0;
    if (vdbase::enter("verdane.imsg.set_app_name", &code)) return code;
    std::lock_guard<std::mutex> lock(g_mu);
    app_name().assign(name ? name : "");
    return 0;
}

const char* imsg_app_name(void) {
    vdbase::enter("verdane.imsg.app_name");
    std::lock_guard<std::mutex> lock(g_mu);
    return app_name().c_str();
}

namespace {

int g_verbosity = 1;

std::map<std::string, int>& trace_levels() {
    static std::map<std::string, int> levels;
    return levels;
}

}  // namespace

int imsg_get_desired_verbosity(void) {
    std::lock_guard<std::mutex> lock(g_mu);
    return g_verbosity;
}

int imsg_set_desired_verbosity(int verbosity) {
    std::lock_guard<std::mutex> lock(g_mu);
    g_verbosity = verbosity;
    return 0;
}

int imsg_tracing_on(const char* facility, int level) {
    if (!facility || level < 1) return 0;
    std::lock_guard<std::mutex> lock(g_mu);
    auto it = trace_levels().find(facility);
    return it != trace_levels().end() && it->second >= level ? 1 : 0;
}

int imsg_set_trace_level(const char* facility, int level) {
    if (!facility) return 1;
    std::lock_guard<std::mutex> lock(g_mu);
    trace_levels()[facility] = level;
    return 0;
}

}  // extern "C"
