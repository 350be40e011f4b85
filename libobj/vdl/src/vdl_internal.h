// Pieces the library's sources share: the shared empty bodies and the
// registry lookup by key.
#pragma once

#include <utility>

#include "rgy.h"
#include "vob.h"
#include "vdl_frame.h"
#include "vdl_ids.h"

// A body for a class's shared empty body: made once, held for the rest of
// the run.
template <class Rep>
Rep* vdl_make_null_body() {
    Rep* body = new Rep;
    body->retain();
    return body;
}

// A text field of an entry into out; 0, or the registry's code.
int vdl_read_text(rgy_entry_t entry, int field, GCL_String& out);
// The same for a comment, which may be absent.
int vdl_read_comment(rgy_entry_t entry, GCL_String& out);
// A uuid field of an entry into out as an object id.
int vdl_read_oid(rgy_entry_t entry, int field, VDL_Oid& out);
// The host's default region; on failure the status holds the code and,
// when index is not negative, that "libobj/vdl" text is printed.
bool vdl_default_region(GCL_Status& status, int index, GCL_String& out);

// One registry lookup by key: at most two entries, deleted afterwards with
// the cursor closed, each failure of those an internal error naming the
// source file with the given catalogue indexes.
class VDL_RgyLookup {
public:
    VDL_RgyLookup(const char* file, int delete_index, int close_index)
        : file_(file), delete_index_(delete_index), close_index_(close_index) {}
    ~VDL_RgyLookup();
    VDL_RgyLookup(const VDL_RgyLookup&) = delete;
    VDL_RgyLookup& operator=(const VDL_RgyLookup&) = delete;

    int find_by_string(int kind, const char* region, int field, const GCL_String& value);
    int find_by_uuid(int kind, const char* region, int field, const VDL_Uuid& value);

    // Puts the lookup's outcome into the status: the registry's code, 1002
    // for no entry, 1067 for two, 0 for one.
    enum Outcome { kFailed, kNone, kDuplicate, kOne };
    Outcome settle(GCL_Status& status, int rc) const;

    int count() const { return count_; }
    rgy_entry_t entry(int i) const { return entries_[i]; }

    // Deletes the entries and closes the cursor; the status gives the
    // messages of the internal errors and is not changed.
    void finish(const GCL_Status& status);

    static constexpr int kMax = 2;

private:
    const char* file_;
    int delete_index_;
    int close_index_;
    rgy_cursor_t cursor_ = nullptr;
    rgy_entry_t entries_[kMax] = {nullptr, nullptr};
    int count_ = 0;
    bool finished_ = false;
};

// The indentation prefix one level deeper than the current one.
GCL_String vdl_deeper_prefix();

// The "libobj/vdl" catalogue.
inline const msg_table* vdl_catalogue() { return _vdl_vdl_msg_table_adr(); }

// A text for the services' optional arguments: null when empty.
inline const char* vdl_or_null(const GCL_String& text) { return text.length() != 0 ? text.chars() : nullptr; }

// An open walk of the VOB service, closed by the platform's clean-up frame
// when the platform raises through it (the frame's procedure takes a
// `VDL_Walk*`).
using VDL_Walk = std::pair<vob_handle_t, vob_cursor_t*>;
void vdl_close_walk_on_raise(void* walk, int code);
