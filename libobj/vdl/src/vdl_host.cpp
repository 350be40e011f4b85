/*
 * Describes a host by its name and by the texts and option flag that lbrk_hostinfo reports for it.
 * VDL_Host is a handle that forwards to a VDL_HostRep body, where the data is kept. Nothing is
 * looked up until a text or the flag is asked for; the result then stays until refresh() is
 * called. The operating system tests that take no status do not fetch, so their overloads with a
 * status load the data first.
 */
#include "vdl_host.h"

#include "strutl.h"
#include "sysutl.h"
#include "vdl_internal.h"

#include <cstring>

// ---- body

VDL_HostRep::VDL_HostRep() : fetched_(false), option_flag_(false) {}
VDL_HostRep::VDL_HostRep(const GCL_String& name) : name_(name), fetched_(false), option_flag_(false) {}
VDL_HostRep::~VDL_HostRep() = default;

VDL_HostRep* VDL_HostRep::null_body() {
    static VDL_HostRep* const body = vdl_make_null_body<VDL_HostRep>();
    return body;
}

// Null means being the one shared empty body; a separate body without a name is not null.
bool VDL_HostRep::is_null() const { return this == null_body(); }

// The name alone decides; fetched texts are ignored. The cast yields null for a null pointer or
// another body class, giving false.
bool VDL_HostRep::equals(const GCL_Body* other) const {
    const auto* o = dynamic_cast<const VDL_HostRep*>(other);
    return o && strutl_stricoll(name_.chars(), o->name_.chars()) == 0;
}

// Uses a record supplied by the caller, who still has to free it. A missing or empty host name is
// refused.
void VDL_HostRep::set_host_info(GCL_Status& status, const lbrk_hostinfo_t& info) {
    if (!info.host || !*info.host) {
        status.set_code(VDL_ST_FAILURE);
        return;
    }
    status.clear();
    parse_host_info(info);
}

void VDL_HostRep::fetch_host_info(GCL_Status& status) {
    GCL_StatusCapture capture(status);
    lbrk_hostinfo_t info{};
    const int rc = lbrk_hostinfo(name_.chars(), &info);
    status.set_code(rc);
    if (rc != 0) return;
    // Must precede the free, because it reads the record's strings.
    parse_host_info(info);
    lbrk_hostinfo_free(info);
}

void VDL_HostRep::parse_host_info(const lbrk_hostinfo_t& info) {
    // A name the caller chose wins over the one in the record.
    if (name_.length() == 0) name_ = GCL_String(info.host);
    for (int i = 0; i < kTexts; ++i) texts_[i] = GCL_String(info.text[i]);
    lbrk_hostopts_t* opts = nullptr;
    // Options that cannot be parsed count as flag off, not as an error.
    if (lbrk_hostinfo_parse_opts(&info, &opts) == 0 && opts) {
        option_flag_ = opts->flag != 0;
        lbrk_hostinfo_free_opts(opts);
    } else {
        option_flag_ = false;
    }
}

void VDL_HostRep::clear_host_info() {
    for (auto& t : texts_) t = GCL_String();
    fetched_ = false;
}

// After a failure fetched_ stays false, so the next request tries again.
bool VDL_HostRep::ensure_fetched(GCL_Status& status) {
    if (fetched_) {
        status.clear();
        return true;
    }
    fetch_host_info(status);
    if (!status.is_ok()) {
        clear_host_info();
        return false;
    }
    fetched_ = true;
    return true;
}

// Numbers start at 1 and must not exceed kTexts: number 3 reads texts_[2].
void VDL_HostRep::text(GCL_Status& status, int number, GCL_String& out) {
    if (ensure_fetched(status)) out = texts_[number - 1];
}

bool VDL_HostRep::option_flag(GCL_Status& status) { return ensure_fetched(status) && option_flag_; }

// If the new lookup fails, the old texts are dropped as well.
void VDL_HostRep::refresh(GCL_Status& status) {
    fetched_ = false;
    ensure_fetched(status);
}

// ---- handle

VDL_Host::VDL_Host() : GCL_Handle<VDL_HostRep>(VDL_HostRep::null_body()) {}
VDL_Host::VDL_Host(VDL_HostRep* body) : GCL_Handle<VDL_HostRep>(body) {}

VDL_Host::VDL_Host(GCL_Status& status) : GCL_Handle<VDL_HostRep>(new VDL_HostRep) {
    const char* name = sysutl_myhostname();
    // The placeholder name is treated like no name at all, leaving the body unnamed.
    if (!name || std::strcmp(name, "UnknownHost") == 0) {
        status.set_code(VDL_ST_FAILURE);
        return;
    }
    rep()->set_name(GCL_String(name));
    status.clear();
}

// No lookup happens here; an unknown name shows up at the first request for data.
VDL_Host::VDL_Host(GCL_Status& status, const GCL_String& name) : GCL_Handle<VDL_HostRep>(new VDL_HostRep(name)) {
    status.clear();
}

VDL_Host::VDL_Host(const GCL_String& name) : GCL_Handle<VDL_HostRep>(new VDL_HostRep(name)) {}

VDL_Host::VDL_Host(GCL_Status& status, const lbrk_hostinfo_t& info) : GCL_Handle<VDL_HostRep>(new VDL_HostRep) {
    rep()->set_host_info(status, info);
    // The record has already filled the body, so the first request needs no lookup.
    if (status.is_ok()) rep()->mark_fetched();
}

void VDL_Host::name(GCL_Status& status, GCL_String& out) const {
    status.clear();
    out = rep()->name();
}

bool VDL_Host::operator==(const VDL_Host& other) const {
    return strutl_stricoll(rep()->name().chars(), other.rep()->name().chars()) == 0;
}

namespace {
bool same(const GCL_String& text, const char* expected) { return std::strcmp(text.chars(), expected) == 0; }
}  // namespace

bool VDL_Host::is_windows_nt() const { return same(os_name(), "Windows NT"); }
bool VDL_Host::is_windows_9x() const { return strutl_find_str(os_name().chars(), 0, "Windows 9", nullptr) == 1; }
bool VDL_Host::is_windows() const { return is_windows_nt() || is_windows_9x(); }
bool VDL_Host::is_win32s() const { return same(os_name(), "Windows/Win32s"); }
bool VDL_Host::is_other_os() const { return !is_windows() && !is_win32s(); }

// Text 3 is requested for the fetch it triggers and then thrown away. On failure out is not
// written.
#define VDL_HOST_FETCHING_TEST(test)                      \
    void VDL_Host::test(GCL_Status& status, bool& out) { \
        GCL_String ignored;                               \
        rep()->text(status, 3, ignored);                  \
        if (status.is_ok()) out = test();                 \
    }
VDL_HOST_FETCHING_TEST(is_windows_nt)
VDL_HOST_FETCHING_TEST(is_windows_9x)
VDL_HOST_FETCHING_TEST(is_windows)
VDL_HOST_FETCHING_TEST(is_win32s)
VDL_HOST_FETCHING_TEST(is_other_os)
#undef VDL_HOST_FETCHING_TEST
