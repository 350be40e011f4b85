// Info stores over the information records of the VOB service (a
// hyperlink's, an event's or a lock's), whose texts the service writes into
// one storage area shared by every store; the scoped switch of the VOB
// service's object cache; and the owner of one VOB-service cursor.
#pragma once

#include <cstdint>
#include <cstring>

#include "gcl_handle.h"
#include "gcl_status.h"
#include "stg.h"
#include "vdl_fwd.h"
#include "vob.h"

// ---- the shared info area

// The area every info store shares, its use count and the release counter
// of the reclaim rule. One set for all record types.
stg_area_t vdl_info_stg_area();
int32_t vdl_info_stg_use_count();
int32_t vdl_info_stg_release_count();
void vdl_info_stg_acquire();
void vdl_info_stg_release();
// At every release: above 500 releases while no object cache is alive, the
// area is emptied and the counter restarts. The VOB service keeps the texts
// of the records it fills for the life of the process, so records of live
// stores stay readable across it.
void vdl_reclaim_hlink_storage();

// One information record of the VOB service and the VOB it belongs to. The
// VOB is held as the handle base of its `VDL_Vob` (the handle holds only the
// body pointer), so that the store does not need the VOB's class.
template <class T>
class VDL_InfoStg {
public:
    explicit VDL_InfoStg(const GCL_HandleBase& vob) : vob_(vob) {
        std::memset(static_cast<void*>(&record_), 0x01, sizeof record_);
        acquire();
    }
    VDL_InfoStg(const VDL_InfoStg& other) : record_(other.record_), vob_(other.vob_) { acquire(); }
    VDL_InfoStg& operator=(const VDL_InfoStg& other) {
        if (this != &other) {
            vob_ = other.vob_;
            record_ = other.record_;
        }
        return *this;
    }
    // Releases the area, then the VOB.
    virtual ~VDL_InfoStg() { release(); }

    stg_area_t area() const { return vdl_info_stg_area(); }
    T* record() { return &record_; }
    const T* record() const { return &record_; }
    // A copy of the VOB handle; defined beside `VDL_Vob`.
    VDL_Vob vob() const;
    const GCL_HandleBase& vob_handle_base() const { return vob_; }

    static void acquire() { vdl_info_stg_acquire(); }
    static void release() { vdl_info_stg_release(); }

private:
    T record_;
    GCL_HandleBase vob_;
};

using VDL_HlinkInfoStg = VDL_InfoStg<vob_hlink_info_s>;
using VDL_EventInfoStg = VDL_InfoStg<vob_event_info_s>;
using VDL_LockInfoStg = VDL_InfoStg<vob_lock_info_s>;

// ---- the object cache

class VDL_VobObjectCacheRep : public GCL_Body {
public:
    VDL_VobObjectCacheRep() = default;
    VDL_VobObjectCacheRep(const VDL_VobObjectCacheRep&) = delete;
    VDL_VobObjectCacheRep& operator=(const VDL_VobObjectCacheRep&) = delete;
    ~VDL_VobObjectCacheRep() override;

    bool is_null() const override { return false; }
    bool equals(const GCL_Body*) const override { return false; }

    // The one body, made on first use and kept for the life of the program.
    static VDL_VobObjectCacheRep* instance();
    // The body when it was made, else null.
    static VDL_VobObjectCacheRep* existing();

    int32_t use_count() const { return use_count_; }
    int32_t generation() const { return generation_; }
    int32_t current_generation() const { return use_count_ > 0 ? generation_ : 0; }
    bool is_current(int32_t generation) const { return use_count_ > 0 && generation == generation_; }

    static bool is_verbose();
    static bool is_off();

    void enable(GCL_Status& status);
    void disable(GCL_Status& status);
    void cache_action(GCL_Status& status, int action);
    void print_statistics(GCL_Status& status);

    // Switching on and off for one handle.
    void switch_on();
    void switch_off();

private:
    int32_t use_count_ = 0;
    int32_t generation_ = 100;
};

// While at least one handle lives, the VOB service caches VOB objects.
class VDL_VobObjectCache : public GCL_Handle<VDL_VobObjectCacheRep> {
public:
    VDL_VobObjectCache();
    ~VDL_VobObjectCache();
    VDL_VobObjectCache(const VDL_VobObjectCache&) = delete;
    VDL_VobObjectCache& operator=(const VDL_VobObjectCache&) = delete;

    static bool is_enabled();
    static int32_t current_generation();
    static bool is_current(int32_t generation);
};

// ---- the VOB object cursor

// Owns one cursor of the VOB service and closes it when it goes.
class VDL_VobCursor {
public:
    // Defined beside `VDL_Vob`: the VOB's body and its platform handle.
    explicit VDL_VobCursor(const VDL_Vob& vob);
    VDL_VobCursor(const GCL_HandleBase& vob, vob_handle_t handle) : vob_(vob), handle_(handle) {}
    VDL_VobCursor(const VDL_VobCursor&) = delete;
    VDL_VobCursor& operator=(const VDL_VobCursor&) = delete;
    // A close that fails is an internal error only.
    ~VDL_VobCursor();

    bool is_closed() const { return cursor_ == nullptr; }
    vob_cursor_t* cursor_address() { return &cursor_; }
    vob_cursor_t cursor() const { return cursor_; }
    vob_handle_t vob_handle() const { return handle_; }

private:
    GCL_HandleBase vob_;
    vob_handle_t handle_;
    vob_cursor_t cursor_ = nullptr;
};
