// Status objects with captured message stacks, the capture guard, the
// message collector, the internal-error check and the library's catalogue.
#pragma once

#include <cstdint>

#include "adt_collection.h"
#include "adt_stack.h"
#include "gcl_string.h"
#include "imsg.h"

// Texts captured on a status, most recent on top.
class GCL_ErrMsgStack : public ADT_TUnboundedStack<GCL_String, ADT_CUnmanaged> {
public:
    using Base = ADT_TUnboundedStack<GCL_String, ADT_CUnmanaged>;

    GCL_ErrMsgStack() = default;
    GCL_ErrMsgStack(const GCL_ErrMsgStack& other) : Base(other) {}
    ~GCL_ErrMsgStack() override = default;

    GCL_ErrMsgStack& operator=(const ADT_TStack<GCL_String>& other) override {
        Base::operator=(other);
        return *this;
    }
    GCL_ErrMsgStack& operator=(const Base& other) override {
        Base::operator=(other);
        return *this;
    }
    virtual GCL_ErrMsgStack& operator=(const GCL_ErrMsgStack& other) {
        Base::operator=(static_cast<const Base&>(other));
        return *this;
    }
};

class GCL_Status {
public:
    GCL_Status();
    // A copy is a fresh status assigned from the other: code and messages,
    // never the other's open captures.
    GCL_Status(const GCL_Status& other);
    ~GCL_Status();

    GCL_Status& operator=(const GCL_Status& other);
    bool operator==(const GCL_Status& other) const { return code_ == other.code_; }
    bool operator==(int32_t code) const { return code_ == code; }

    bool is_ok() const { return code_ == 0; }
    int32_t code() const { return code_; }
    void clear();
    // A code of 0 also drops the messages.
    int32_t set_code(int32_t code);
    // Stores the code and always drops the messages.
    void reset(int32_t code);
    void end_operation() {}

    void add_message(const GCL_String& text);
    // All texts joined, oldest first.
    GCL_String message() const;
    // The stack, or null before the first text.
    const GCL_ErrMsgStack* messages() const { return stack_; }

    void begin_capture();
    void end_capture();
    int32_t capture_depth() const { return depth_; }

private:
    int32_t code_;
    GCL_ErrMsgStack* stack_;
    int32_t depth_;
    imsg_redirect_proc_t saved_procs_[IMSG_KIND_COUNT];
    void* saved_context_;
};

// The redirect procedure of a capturing status; the context is the status.
extern "C" int gcl_status_imsg_callback(void* context, const char* text);

// Process-wide capture switch, on at start-up.
void gcl_status_capture_off();
void gcl_status_capture_on();
bool gcl_status_capture_is_on();

// Captures on the status for the life of the guard (while the switch is on).
class GCL_StatusCapture {
public:
    explicit GCL_StatusCapture(GCL_Status& status);
    ~GCL_StatusCapture();
    GCL_StatusCapture(const GCL_StatusCapture&) = delete;
    GCL_StatusCapture& operator=(const GCL_StatusCapture&) = delete;

private:
    GCL_Status& status_;
};

// While it lives, collects the texts of message kinds 0 and 1 (as kind 0),
// 4 and 5 (as 4) and 6 and 7 (as 6), passes the other kinds on to the
// procedures it found, and keeps status capture off.
class GCL_ImsgCollector {
public:
    using List = ADT_TDynamicCollection<GCL_String, ADT_CUnmanaged>;

    GCL_ImsgCollector();
    virtual ~GCL_ImsgCollector();
    GCL_ImsgCollector(const GCL_ImsgCollector&) = delete;
    GCL_ImsgCollector& operator=(const GCL_ImsgCollector&) = delete;

    virtual bool has_output() const;
    // Replaces the caller's list (deleting it) by a copy of the collected
    // texts, most recent first; nothing when given the collector's own list.
    virtual void copy_output(List*& out) const;
    virtual void clear();
    // Puts the text at the front and notes its kind.
    virtual void add(const char* text, int kind);
    virtual bool kind_seen(int kind) const;
    virtual void add(const GCL_String& text, int kind);

    const List& output() const { return *list_; }

private:
    List* list_;
    imsg_redirect_proc_t installed_[IMSG_KIND_COUNT];
    imsg_redirect_proc_t replaced_[IMSG_KIND_COUNT];
    void* replaced_context_;
    bool capture_was_on_;
    unsigned char seen_[IMSG_KIND_COUNT];

    template <int Kind>
    static int collect(void* context, const char* text);
    template <int Kind>
    static int forward(void* context, const char* text);
};

// True when the condition holds; otherwise sets 1001 on the status and logs
// an internal error under a capture on it, and answers false.
bool gcl_check_status(GCL_Status& status, bool condition, const char* file, int line);

// The library's message catalogue.
extern "C" const msg_table* _gcl_gcl_msg_table_adr(void);

// Indexes into the library's catalogue.
enum {
    GCL_MSG_NOT_IMPLEMENTED = 0,
    GCL_MSG_UNEXPECTED = 1,
    GCL_MSG_ASSERTION = 2,
    GCL_MSG_STATUS_USAGE = 3
};
