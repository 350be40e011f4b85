// Clean-up frames: a per-thread stack of handlers that a raise runs.
#include "pfm.h"

#include "internal.h"

namespace {

thread_local pfm_frame_t* t_top = nullptr;

}  // namespace

extern "C" {

tbs_status_t pfm_cleanup_start(pfm_frame_t* frame, pfm_cleanup_proc_t proc, void* arg) {
    int code = 0;
    if (vdbase::enter("verdane.pfm.cleanup_start", &code)) return code;
    if (!frame || !proc) return TBS_ST_INVALID;
    for (pfm_frame_t* f = t_top; f; f = f->next)
        if (f == frame) return TBS_ST_EXISTS;
    frame->proc = proc;
    frame->arg = arg;
    frame->next = t_top;
    frame->registered = 1;
    t_top = frame;
    return TBS_ST_OK;
}

tbs_status_t pfm_cleanup_rls(pfm_frame_t* frame) {
    int code = 0;
    if (vdbase::enter("verdane.pfm.cleanup_rls", &code)) return code;
    bool found = false;
    for (pfm_frame_t* f = t_top; f && !found; f = f->next) found = f == frame;
    if (!found) return TBS_ST_NOT_FOUND;
    for (;;) {
        pfm_frame_t* f = t_top;
        t_top = f->next;
        f->next = nullptr;
        f->registered = 0;
        if (f == frame) return TBS_ST_OK;
    }
}

tbs_status_t pfm_raise(int code) {
    int planned = 0;
    if (vdbase::enter("verdane.pfm.raise", &planned)) return planned;
    if (code == 0) code = TBS_ST_ERR;
    while (pfm_frame_t* f = t_top) {
        t_top = f->next;
        f->next = nullptr;
        f->registered = 0;
        f->proc(f->arg, code);
    }
    return code;
}

}  // extern "C"
