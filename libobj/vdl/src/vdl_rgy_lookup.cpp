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

VDL_RgyLookup::Outcome VDL_RgyLookup::settle(GCL_Status& status, int rc) const {
    if (rc != 0) {
        status.set_code(rc);
        return kFailed;
    }
    if (count_ == 0) {
        status.set_code(VDL_ST_NOT_FOUND);
        return kNone;
    }
    if (count_ > 1) {
        status.set_code(VDL_ST_DUPLICATE);
        return kDuplicate;
    }
    status.set_code(0);
    return kOne;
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

int vdl_read_text(rgy_entry_t entry, int field, GCL_String& out) {
    const char* text = nullptr;
    const int rc = rgy_getstring_from_entry_const(entry, field, &text);
    if (rc == 0) out = GCL_String(text);
    return rc;
}

int vdl_read_comment(rgy_entry_t entry, GCL_String& out) {
    const int rc = vdl_read_text(entry, RGY_FIELD_COMMENT, out);
    if (rc != RGY_ST_NO_FIELD) return rc;
    out = GCL_String();
    return 0;
}

int vdl_read_oid(rgy_entry_t entry, int field, VDL_Oid& out) {
    tbs_uuid_t uuid = TBS_UUID_NULL;
    const int rc = rgy_getuuid_from_entry_fast(entry, field, &uuid);
    if (rc == 0) out = VDL_Oid(VDL_Uuid(uuid));
    return rc;
}

bool vdl_default_region(GCL_Status& status, int index, GCL_String& out) {
    GCL_StatusCapture capture(status);
    char region[1024] = "";
    const int rc = rgy_get_default_region(sizeof region, region);
    status.set_code(rc);
    if (rc != 0) {
        if (index >= 0) vdl_print(_vdl_vdl_msg_table_adr(), index);
        return false;
    }
    out = GCL_String(region);
    return true;
}
