/* Clean-up frames: handlers that run when the platform raises a failure
 * through the code that registered them.
 *
 * A frame is the caller's own record (usually a local variable) registered
 * on the calling thread's stack of frames by pfm_cleanup_start and taken off
 * by pfm_cleanup_rls. pfm_raise runs the handlers of every registered frame
 * of the thread, the latest first, each taken off before it runs, and then
 * answers the raised code, which the raising call answers as its status: a
 * raise unwinds no stack frames, so destructors and the callers' own clean-up
 * run as usual. A handler may call pfm_raise itself to pass the raise on; the
 * remaining frames then run inside that call, and none runs twice. */
#pragma once

#include "tbs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A handler: called with its frame's argument and the raised code. */
typedef void (*pfm_cleanup_proc_t)(void* arg, int code);

typedef struct pfm_frame {
    pfm_cleanup_proc_t proc;
    void* arg;
    struct pfm_frame* next; /* the frame registered before, while registered */
    int registered;
} pfm_frame_t;

/* Registers frame with its handler and argument. Answers 0, TBS_ST_INVALID
 * for a null frame or handler, TBS_ST_EXISTS when frame is registered
 * already. */
tbs_status_t pfm_cleanup_start(pfm_frame_t* frame, pfm_cleanup_proc_t proc, void* arg);

/* Takes frame off without running it, together with any frame registered
 * after it and not yet released. Answers 0, TBS_ST_NOT_FOUND when frame is
 * not registered on this thread (a raise ran it already, or it was released:
 * nothing happens). */
tbs_status_t pfm_cleanup_rls(pfm_frame_t* frame);

/* Runs the handlers as above and answers code (TBS_ST_ERR for 0). A planned
 * fault answers its code and runs no handler. */
tbs_status_t pfm_raise(int code);

#ifdef __cplusplus
}
#endif
