// Pieces the library's sources share: the shared empty bodies and the
// registry lookup by key.
#pragma once

#include "rgy.h"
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
