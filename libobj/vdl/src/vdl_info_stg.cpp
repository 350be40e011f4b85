// The shared info area of the info stores, the object cache switch and the
// VOB object cursor.
#include "vdl_info_stg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vdl_frame.h"

namespace {

constexpr size_t kAreaSize = 4096;
constexpr int32_t kReclaimAfter = 500;
constexpr int kMsgCursorClose = 38;
const char* const kCursorSource = "\\libobj\\vdl\\vdl_vob_cursor";

stg_area_t g_area = nullptr;
int32_t g_users = 0;
int32_t g_releases = 0;

VDL_VobObjectCacheRep* g_cache = nullptr;

bool env_is(const char* word) {
    const char* v = std::getenv("LIBOBJ_CACHE");
    return v && std::strcmp(v, word) == 0;
}

}  // namespace

// ---- the shared info area

stg_area_t vdl_info_stg_area() { return g_area; }
int32_t vdl_info_stg_use_count() { return g_users; }
int32_t vdl_info_stg_release_count() { return g_releases; }

void vdl_info_stg_acquire() {
    if (!g_area) g_area = stg_create_area(kAreaSize);
    ++g_users;
}

void vdl_info_stg_release() {
    if (--g_users == 0) stg_free_area(g_area, 1);
    vdl_reclaim_hlink_storage();
}

void vdl_reclaim_hlink_storage() {
    ++g_releases;
    if (g_releases > kReclaimAfter && !VDL_VobObjectCache::is_enabled()) {
        stg_free_area(g_area, 1);
        g_releases = 0;
    }
}

// ---- the object cache

VDL_VobObjectCacheRep::~VDL_VobObjectCacheRep() {
    if (use_count_ != 0) {
        GCL_Status status;
        disable(status);
    }
}

VDL_VobObjectCacheRep* VDL_VobObjectCacheRep::instance() {
    if (!g_cache) {
        g_cache = new VDL_VobObjectCacheRep;
        g_cache->retain();
    }
    return g_cache;
}

VDL_VobObjectCacheRep* VDL_VobObjectCacheRep::existing() { return g_cache; }

bool VDL_VobObjectCacheRep::is_verbose() { return env_is("verbose"); }
bool VDL_VobObjectCacheRep::is_off() { return env_is("off"); }

void VDL_VobObjectCacheRep::enable(GCL_Status& status) {
    if (is_off()) {
        status.clear();
        return;
    }
    if (is_verbose()) {
        std::fputs("======================= enabling vob object cache\n", stdout);
        std::fflush(stdout);
    }
    GCL_StatusCapture capture(status);
    if (status.set_code(vob_ob_all_cache_action(nullptr, 1, 1)) != 0) {
        GCL_Status undo;
        undo.set_code(vob_ob_all_cache_action(nullptr, 2, 1));
    } else {
        status.clear();
    }
}

void VDL_VobObjectCacheRep::disable(GCL_Status& status) {
    ++generation_;
    if (is_verbose()) {
        std::fputs("======================= disabling vob object cache\n", stdout);
        std::fputs("======================= vob object cache stats:\n", stdout);
        std::fflush(stdout);
        GCL_Status stats;
        print_statistics(stats);
    }
    GCL_StatusCapture capture(status);
    if (status.set_code(vob_ob_all_cache_action(nullptr, 2, 1)) == 0) status.clear();
}

void VDL_VobObjectCacheRep::cache_action(GCL_Status& status, int action) {
    GCL_StatusCapture capture(status);
    status.set_code(vob_ob_all_cache_action(nullptr, action, 1));
}

void VDL_VobObjectCacheRep::print_statistics(GCL_Status& status) { cache_action(status, 4); }

void VDL_VobObjectCacheRep::switch_on() {
    if (use_count_ < 1) {
        GCL_Status status;
        enable(status);
        if (status.is_ok()) use_count_ = 1;
    } else {
        ++use_count_;
    }
}

void VDL_VobObjectCacheRep::switch_off() {
    if (use_count_ == 1) {
        use_count_ = 0;
        GCL_Status status;
        disable(status);
    } else if (use_count_ > 1) {
        --use_count_;
    }
}

VDL_VobObjectCache::VDL_VobObjectCache() : GCL_Handle<VDL_VobObjectCacheRep>(VDL_VobObjectCacheRep::instance()) {
    rep()->switch_on();
}

VDL_VobObjectCache::~VDL_VobObjectCache() { rep()->switch_off(); }

bool VDL_VobObjectCache::is_enabled() {
    const VDL_VobObjectCacheRep* c = VDL_VobObjectCacheRep::existing();
    return c && c->use_count() > 0;
}

int32_t VDL_VobObjectCache::current_generation() {
    const VDL_VobObjectCacheRep* c = VDL_VobObjectCacheRep::existing();
    return c ? c->current_generation() : 0;
}

bool VDL_VobObjectCache::is_current(int32_t generation) {
    const VDL_VobObjectCacheRep* c = VDL_VobObjectCacheRep::existing();
    return c && c->is_current(generation);
}

// ---- the VOB object cursor

VDL_VobCursor::~VDL_VobCursor() {
    if (cursor_) {
        GCL_Status status;
        GCL_StatusCapture capture(status);
        const int code = vob_ob_cursor_close(handle_, &cursor_);
        if (code != 0) {
            status.set_code(code);
            vdl_log_cleanup_error(kCursorSource, __LINE__, kMsgCursorClose, code, status);
        }
    }
}
