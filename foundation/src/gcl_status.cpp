/*
 * Carries a result code with a stack of messages, and redirects the imsg output procedures so that
 * library messages land on a status or in a collector. A GCL_StatusCapture guard brackets a call,
 * and nested captures on one status install the callback just once. GCL_ImsgCollector takes over
 * the same procedures for its lifetime, gathers some kinds and forwards the others, and switches
 * status capture off meanwhile. Both put back the procedures they found, so overlapping captures
 * and collectors must end in reverse order.
 */
#include "gcl_status.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tbs.h"

namespace {

bool g_capture_on = true;

const char* const kTexts[] = {
    "Not yet implemented.\n",
    "Unexpected error.\n",
    "Assertion failure.\n",
    "GCL_Status class usage error occurred.\nFile: %s Line: %d\nReason: %s\n",
};
// Each id belongs to the text at the same position, so the two arrays must change together.
const uint16_t kIds[] = {1, 2, 3, 4};
const msg_table kCatalogue = {"gcl_libobj", "gcl", 1, 4, kTexts, kIds};

}  // namespace

extern "C" const msg_table* _gcl_gcl_msg_table_adr(void) { return &kCatalogue; }

// ---- GCL_Status

GCL_Status::GCL_Status() : code_(0), stack_(nullptr), depth_(0), saved_context_(nullptr) {
    for (auto& p : saved_procs_) p = nullptr;
}

GCL_Status::GCL_Status(const GCL_Status& other) : GCL_Status() { *this = other; }

GCL_Status::~GCL_Status() {
    // The installed callback has this object as its context, so it must be taken out before the
    // object goes away.
    if (depth_ > 0) imsg_set_redirect_procs(saved_procs_, IMSG_KIND_COUNT, saved_context_);
    delete stack_;
}

GCL_Status& GCL_Status::operator=(const GCL_Status& other) {
    if (this == &other) return *this;
    code_ = other.code_;
    // Copied before the old stack is deleted, so a failed allocation leaves that stack in place.
    // The capture depth and saved procedures stay with each object and are not copied.
    GCL_ErrMsgStack* copy = other.stack_ ? new GCL_ErrMsgStack(*other.stack_) : nullptr;
    delete stack_;
    stack_ = copy;
    return *this;
}

void GCL_Status::clear() {
    code_ = 0;
    delete stack_;
    stack_ = nullptr;
}

// A nonzero code keeps the messages collected so far; zero drops them. reset() drops them for any
// code.
int32_t GCL_Status::set_code(int32_t code) {
    code_ = code;
    if (code == 0) {
        delete stack_;
        stack_ = nullptr;
    }
    return code_;
}

void GCL_Status::reset(int32_t code) {
    code_ = code;
    delete stack_;
    stack_ = nullptr;
}

void GCL_Status::add_message(const GCL_String& text) {
    if (!stack_) stack_ = new GCL_ErrMsgStack;
    stack_->Push(text);
}

GCL_String GCL_Status::message() const {
    GCL_String result;
    if (!stack_ || stack_->IsEmpty()) return result;
    ADT_TDynamicCollection<GCL_String> oldest_first(8);
    ADT_TStackIterator<GCL_String> it(*stack_);
    // The stack is walked from the newest message, and Insert puts each one in front, which
    // restores the order of arrival. After pushes of "a" and "b" the walk gives b, a and the
    // result is "ab".
    for (; !it.is_done(); it.next()) oldest_first.Insert(*it.current());
    ADT_TCollectionIterator<GCL_String> in(oldest_first);
    for (; !in.is_done(); in.next()) result.append(*in.current());
    return result;
}

void GCL_Status::begin_capture() {
    // Only the outermost capture saves and installs. A nested one would save this callback as the
    // earlier procedure and never get back to the real one.
    if (depth_ == 0) {
        imsg_get_redirect_procs(IMSG_KIND_COUNT, saved_procs_, &saved_context_);
        imsg_redirect_proc_t mine[IMSG_KIND_COUNT];
        for (auto& p : mine) p = gcl_status_imsg_callback;
        imsg_set_redirect_procs(mine, IMSG_KIND_COUNT, this);
    }
    ++depth_;
}

void GCL_Status::end_capture() {
    // An end without a matching begin is ignored.
    if (depth_ <= 0) return;
    if (--depth_ == 0) imsg_set_redirect_procs(saved_procs_, IMSG_KIND_COUNT, saved_context_);
}

extern "C" int gcl_status_imsg_callback(void* context, const char* text) {
    auto* status = static_cast<GCL_Status*>(context);
    if (!status) return 0;
    status->add_message(GCL_String(text));
    // Read again for each message, so the copy to standard output can be turned on or off during
    // the run.
    const char* copy = std::getenv("GCL_STATUS_IMSG_COPY");
    if (copy && (std::strcmp(copy, "true") == 0 || std::strcmp(copy, "TRUE") == 0)) {
        std::fputs(text ? text : "", stdout);
        std::fflush(stdout);
    }
    return 0;
}

// ---- capture switch and guard

void gcl_status_capture_off() { g_capture_on = false; }
void gcl_status_capture_on() { g_capture_on = true; }
bool gcl_status_capture_is_on() { return g_capture_on; }

GCL_StatusCapture::GCL_StatusCapture(GCL_Status& status) : status_(status) {
    // The destructor reads the switch again, so it must have the same value at both ends for the
    // depth to balance.
    if (g_capture_on) status_.begin_capture();
}

GCL_StatusCapture::~GCL_StatusCapture() {
    if (g_capture_on) status_.end_capture();
}

// ---- collector

template <int Kind>
int GCL_ImsgCollector::collect(void* context, const char* text) {
    static_cast<GCL_ImsgCollector*>(context)->add(text, Kind);
    return 0;
}

// The kinds the collector does not collect reach the procedure it found,
// with the context that procedure was installed with.
template <int Kind>
int GCL_ImsgCollector::forward(void* context, const char* text) {
    auto* self = static_cast<GCL_ImsgCollector*>(context);
    // The collector sits in the context argument, so the earlier procedure has to be given its own
    // saved context.
    imsg_redirect_proc_t p = self->replaced_[Kind];
    return p ? p(self->replaced_context_, text) : 0;
}

GCL_ImsgCollector::GCL_ImsgCollector() : list_(new List(32)), replaced_context_(nullptr) {
    for (auto& f : seen_) f = 0;
    for (auto& p : replaced_) p = nullptr;
    imsg_get_redirect_procs(IMSG_KIND_COUNT, replaced_, &replaced_context_);
    // Neighbouring slots share one kind: a message through slot 1 is recorded as kind 0, and
    // likewise 5 as 4 and 7 as 6.
    installed_[0] = installed_[1] = &collect<0>;
    installed_[4] = installed_[5] = &collect<4>;
    installed_[6] = installed_[7] = &collect<6>;
    // A kept library procedure (null) needs no context of its own.
    installed_[2] = replaced_[2] ? &forward<2> : nullptr;
    installed_[3] = replaced_[3] ? &forward<3> : nullptr;
    installed_[8] = replaced_[8] ? &forward<8> : nullptr;
    installed_[9] = replaced_[9] ? &forward<9> : nullptr;
    installed_[10] = replaced_[10] ? &forward<10> : nullptr;
    imsg_set_redirect_procs(installed_, IMSG_KIND_COUNT, this);
    // With capture off, status guards inside the collector's lifetime can't redirect the messages
    // away from it.
    capture_was_on_ = g_capture_on;
    g_capture_on = false;
}

namespace {
bool lost_output_notice() {
    static const bool on = [] {
        const char* v = std::getenv("IMSG_LOST_OUTPUT");
        return v && *v;
    }();
    return on;
}
}  // namespace

GCL_ImsgCollector::~GCL_ImsgCollector() {
    imsg_set_redirect_procs(replaced_, IMSG_KIND_COUNT, replaced_context_);
    g_capture_on = capture_was_on_;
    if (lost_output_notice() && has_output()) {
        std::fputs("Notice: some imsg output may not have been displayed:\n", stdout);
        ADT_TCollectionIterator<GCL_String> it(*list_);
        for (; !it.is_done(); it.next()) std::printf("%s\n", it.current()->chars());
        std::fflush(stdout);
    }
    delete list_;
}

bool GCL_ImsgCollector::has_output() const { return !list_->IsEmpty(); }

void GCL_ImsgCollector::copy_output(List*& out) const {
    // Passing in the collector's own list changes nothing. Any other list is deleted and replaced,
    // so it must be null or come from new.
    if (out == list_) return;
    delete out;
    out = new List(*list_);
}

void GCL_ImsgCollector::clear() {
    list_->Clear();
    for (auto& f : seen_) f = 0;
}

void GCL_ImsgCollector::add(const char* text, int kind) { add(GCL_String(text), kind); }

void GCL_ImsgCollector::add(const GCL_String& text, int kind) {
    list_->Insert(text);
    // Text with a kind outside the range is still stored; it just marks no kind as seen.
    if (kind >= 0 && kind < IMSG_KIND_COUNT) seen_[kind] = 1;
}

bool GCL_ImsgCollector::kind_seen(int kind) const {
    return kind >= 0 && kind < IMSG_KIND_COUNT && seen_[kind] != 0;
}

// ---- internal-error check

bool gcl_check_status(GCL_Status& status, bool condition, const char* file, int line) {
    if (condition) return true;
    // The guard is up before the error is logged, so the logged text joins code 1001 on the
    // status.
    GCL_StatusCapture capture(status);
    status.set_code(1001);
    tbs_log_int_error("gcl", &kCatalogue, GCL_MSG_UNEXPECTED, file, line, 0);
    return false;
}
