#include "vdl_internal.h"

int VDL_RgyLookup::find_by_string(int kind, const char* region, int field, const GCL_String& value) {
    int count = 0;
    const int rc = rgy_findbystring_entry(kind, 0, region, field, value.chars(), &cursor_, kMax, entries_, &count);
    count_ = rc == 0 ? count : 0;
    return rc;
}

int VDL_RgyLookup::find_by_uuid(int kind, const char* region, int field, const VDL_Uuid& value) {
    int count = 0;
    const int rc = rgy_findbyuuid_entry(kind, 0, region, field, &value.value(), &cursor_, kMax, entries_, &count);
    count_ = rc == 0 ? count : 0;
    return rc;
}

void VDL_RgyLookup::finish(const GCL_Status& status) {
    if (finished_) return;
    finished_ = true;
    for (int i = 0; i < count_ && i < kMax; ++i) {
        if (!entries_[i]) continue;
        const int rc = rgy_delete_entry(&entries_[i]);
        if (rc != 0) vdl_log_cleanup_error(file_, __LINE__, delete_index_, rc, status);
        entries_[i] = nullptr;
    }
    if (cursor_) {
        const int rc = rgy_close_cursor(cursor_);
        if (rc != 0) vdl_log_cleanup_error(file_, __LINE__, close_index_, rc, status);
        cursor_ = nullptr;
    }
}

VDL_RgyLookup::~VDL_RgyLookup() {
    if (!finished_) finish(GCL_Status());
}
