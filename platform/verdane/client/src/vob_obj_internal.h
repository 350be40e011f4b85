// What the object, event and value calls of the VOB service share: texts
// kept for the life of the process, event and hyperlink handles, the call
// frame over an opened VOB.
#pragma once

#include "frame.h"
#include "vob.h"
#include "vob_hlink_internal.h"
#include "vob_types_internal.h"

#include <string>
#include <vector>

namespace vdclient {

// The text, kept once for the life of the process: records that point at it
// stay valid whatever becomes of the caller's area.
const char* kept_text(const std::string& text);
// A kept array of kept texts (null for none).
const char* const* kept_texts(const std::vector<std::string>& texts);

// An event of a VOB behind a vob_event_handle_t.
struct EventObject : Object {
    uintptr_t vob = 0;
    int64_t id = 0;
};
// The handle of the event: one per event and process, owned by its VOB.
uintptr_t event_handle(uintptr_t vob, int64_t id);
// The event kind (VOB_EVENT_*) of a recorded event.
int event_kind(const vdstore::Event& e);

// One call over an opened VOB: the fault point, the handle, store errors as
// statuses.
template <class F> int vob_call(const char* name, const std::string& detail, vob_handle_t vob, F&& f) {
    if (int c = enter(name, detail)) return c;
    vdstore::Vob* v = vob_of(from_handle(vob));
    if (!v) return VDCL_ST_BAD_HANDLE;
    return guarded([&] { return f(*v); });
}

// The same for a call that only reads: its reads share one read transaction.
template <class F> int vob_read(const char* name, const std::string& detail, vob_handle_t vob, F&& f) {
    return vob_call(name, detail, vob, [&](vdstore::Vob& v) {
        vdstore::Vob::Reading r(v);
        return f(v);
    });
}

// The object's record; TBS_ST_NOT_FOUND (thrown) when there is none.
vdstore::ObjectInfo need_object(vdstore::Vob& v, int64_t dbid);

// A value of the kind from the store's text form, pointing into text.
int parse_value(int kind, const std::string& text, vob_value_t* value);
// The store's text form of a value.
int value_text(const vob_value_t* value, std::string* text);

}  // namespace vdclient
