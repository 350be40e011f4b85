// Hyperlink handles and hyperlink records, shared by the walks that hand
// out hyperlinks and by the command library's listing.
#pragma once

#include "vob.h"

#include "frame.h"

namespace vdclient {

// What a vob_hlink_handle_t stands for: a hyperlink kept in its VOB, or the
// arrow (link.arrow) that another VOB's hyperlink leaves on one of its objects.
struct HlinkObject : Object {
    vdstore::Hyperlink link;
};

// Runs f(vob) guarded for the call's VOB handle; a null out-argument is
// refused (VDCL_ST_BAD_ARGUMENT), a handle that is no VOB's too.
template <class F> int with_vob(vob_handle_t vob, const void* out, F&& f) {
    vdstore::Vob* v = vob_of(from_handle(vob));
    if (!v) return VDCL_ST_BAD_HANDLE;
    if (!out) return VDCL_ST_BAD_ARGUMENT;
    return guarded([&] { return f(*v); });
}

// The same for a call that only reads: its reads share one read transaction.
template <class F> int with_vob_read(vob_handle_t vob, const void* out, F&& f) {
    return with_vob(vob, out, [&](vdstore::Vob& v) {
        vdstore::Vob::Reading r(v);
        return f(v);
    });
}

// A new handle for the hyperlink, owned by the VOB handle.
vob_hlink_handle_t hlink_handle(uintptr_t vob, const vdstore::Hyperlink& link);
// The hyperlink of a handle; null when it is none.
const vdstore::Hyperlink* hlink_of(vob_hlink_handle_t handle);

// Fills info with the hyperlink kept in the VOB of handle vob; put places
// each text (null: out of memory, which throws std::bad_alloc).
void hlink_info(uintptr_t vob, const vdstore::Hyperlink& link, const std::function<char*(const std::string&)>& put,
                vob_hlink_info_s* info);


}  // namespace vdclient
