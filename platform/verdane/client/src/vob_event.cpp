// Events of VOB objects: found, walked and read, their comments changed,
// and the caller's own event record.
#include "vob_obj_internal.h"

#include "date.h"
#include "sysutl.h"

#include <map>
#include <mutex>

using namespace vdclient;
using vdstore::Error;
using vdstore::Vob;

namespace vdclient {

// Keeps one handle per pair of VOB handle and event id, so that finding the same event again gives
// the same handle and does not add an object each time. The lock covers both lookup and creation;
// without it two threads could each make a handle for one event.
uintptr_t event_handle(uintptr_t vob, int64_t id) {
    static std::mutex m;
    static std::map<std::pair<uintptr_t, int64_t>, uintptr_t> handles;
    std::lock_guard<std::mutex> lock(m);
    // The subscript adds a 0 entry on first use, and h refers to the entry itself, so the
    // assignment below updates the map.
    uintptr_t& h = handles[{vob, id}];
    // A remembered handle may no longer name an event object. It is then replaced by a new one
    // under the same key.
    if (!h || !find_object(h, Kind::event)) {
        auto o = std::make_unique<EventObject>();
        o->vob = vob;
        o->id = id;
        h = add_object(Kind::event, std::move(o), vob);
    }
    return h;
}

// Maps the store's event texts to the kinds of the interface. rfind with position 0 is a
// starts-with test, so "create " followed by anything is a creation. Undoing a checkout counts as
// a checkout event too. A text not listed here falls to VOB_EVENT_MODIFY, so a new kind in the
// store shows as a modification until it is given a line.
int event_kind(const vdstore::Event& e) {
    const std::string& k = e.kind;
    if (k.rfind("create ", 0) == 0 || k == "make hyperlink") return VOB_EVENT_CREATE;
    if (k == "checkin version") return VOB_EVENT_CHECKIN;
    if (k == "checkout version" || k == "uncheckout version") return VOB_EVENT_CHECKOUT;
    if (k == "lock" || k == "lock obsolete") return VOB_EVENT_LOCK;
    if (k == "unlock") return VOB_EVENT_UNLOCK;
    return VOB_EVENT_MODIFY;
}

// A null record and a null comment both give an empty text, which lets callers pass on their event
// argument untested.
std::string event_comment(const vob_event_info_s* event) {
    return event && event->comment ? event->comment : std::string();
}

}  // namespace vdclient

namespace {

std::string d(const char* name, long long value) { return std::string(name) + "=" + std::to_string(value); }

// Lists the object's events of one kind, in the order of the store; callers take back() as the one
// to answer, so that order must be kept. A missing object throws, while an object without a
// matching event gives an empty list. The callers rely on this difference to choose their status.
std::vector<vdstore::Event> events_of(Vob& v, int64_t dbid, int kind) {
    auto all = v.object_events(dbid);
    if (!all) throw Error(TBS_ST_NOT_FOUND, "No such object");
    std::vector<vdstore::Event> out;
    for (auto& e : *all)
        if (kind == VOB_EVENT_ANY || event_kind(e) == kind) out.push_back(std::move(e));
    return out;
}

// Every text comes from kept_text and so stays valid for the life of the process; nothing is
// allocated from area, which is only noted in the record.
void fill_info(const vdstore::Event& e, stg_area_t area, vob_event_info_t* info) {
    *info = vob_event_info_t{};
    info->area = area;
    info->kind = event_kind(e);
    info->time = static_cast<int32_t>(e.time);
    info->user = kept_text(e.user);
    info->group = kept_text(e.group);
    // Set to a kept empty text, so that the field is a readable pointer like the other texts.
    info->user_annotation = kept_text("");
    info->host = kept_text(e.host);
    info->comment = kept_text(e.comment);
    info->object = e.object;
    info->event = e.id;
}

// The store's event of a handle of the VOB.
vdstore::Event need_event(Vob& v, vob_handle_t vob, vob_event_handle_t event) {
    // The handle must have been made under this very VOB handle, since the comparison is between
    // handles and not between VOBs.
    auto* o = find_as<EventObject>(from_handle(event), Kind::event);
    if (!o || o->vob != from_handle(vob)) throw Error(VDCL_ST_BAD_HANDLE, "Not an event of the VOB");
    // The handle holds only the event's id. Reading the event again makes a comment changed in the
    // meantime visible.
    auto e = v.event(o->id);
    if (!e) throw Error(TBS_ST_NOT_FOUND, "The event is gone");
    return *e;
}

}  // namespace

extern "C" {

int vob_obj_find_eventh(vob_handle_t vob, vob_dbid_t dbid, int kind, vob_event_handle_t* event) {
    return vob_read("verdane.vob.obj_find_eventh", d("kind", kind), vob, [&](Vob& v) -> int {
        if (!event) return VDCL_ST_BAD_ARGUMENT;
        auto events = events_of(v, dbid, kind);
        // Here 1002 says that the object exists but has no event of the kind; a missing object has
        // already thrown TBS_ST_NOT_FOUND in events_of.
        if (events.empty()) return 1002;
        *event = to_handle<vob_event_handle_t>(event_handle(from_handle(vob), events.back().id));
        return 0;
    });
}

// Picks the same event as vob_obj_find_eventh, but fills a record at once and makes no handle.
int vob_obj_find_event(vob_handle_t vob, vob_dbid_t dbid, int kind, stg_area_t area, vob_event_info_t* info) {
    return vob_read("verdane.vob.obj_find_event", d("kind", kind), vob, [&](Vob& v) -> int {
        if (!area || !info) return VDCL_ST_BAD_ARGUMENT;
        auto events = events_of(v, dbid, kind);
        if (events.empty()) return 1002;
        fill_info(events.back(), area, info);
        return 0;
    });
}

int vob_obj_next_evenths(vob_handle_t vob, vob_dbid_t dbid, unsigned char kind, vob_cursor_t* cursor, int max,
                         vob_event_handle_t* events, int* count) {
    return vob_read("verdane.vob.obj_next_evenths", d("kind", kind) + ",max=" + std::to_string(max), vob, [&](Vob& v) -> int {
        if (!events) return VDCL_ST_BAD_ARGUMENT;
        const uintptr_t owner = from_handle(vob);
        // The walk's list holds plain ids. A handle is made only when an entry is placed in the
        // caller's array, so listing the events adds no objects by itself.
        return walk<int64_t, vob_cursor_t>(
            Kind::vob_cursor, owner, cursor, max, VOB_MAX_BATCH, count,
            [&] {
                std::vector<int64_t> ids;
                for (const auto& e : events_of(v, dbid, kind)) ids.push_back(e.id);
                return ids;
            },
            [&](const int64_t& id, int i) { events[i] = to_handle<vob_event_handle_t>(event_handle(owner, id)); },
            [&] { return read_hold(owner); });
    });
}

int vob_event_get_info(vob_handle_t vob, vob_event_handle_t event, stg_area_t area, vob_event_info_t* info) {
    return vob_read("verdane.vob.event_get_info", {}, vob, [&](Vob& v) -> int {
        if (!area || !info) return VDCL_ST_BAD_ARGUMENT;
        fill_info(need_event(v, vob, event), area, info);
        return 0;
    });
}

// Joins the new comment with the stored one according to mode. With "a" stored and "b" given,
// VOB_COMMENT_APPEND gives "a", a line break and "b", VOB_COMMENT_PREPEND gives "b", a line break
// and "a", and VOB_COMMENT_REPLACE gives "b".
int vob_event_change_comment(vob_handle_t vob, vob_event_handle_t event, const char* comment, const char* view_tag,
                             int mode) {
    (void)view_tag;
    return vob_call("verdane.vob.event_change_comment", d("mode", mode), vob, [&](Vob& v) -> int {
        // The range test counts on the three modes being consecutive, with append lowest and
        // replace highest.
        if (!comment || mode < VOB_COMMENT_APPEND || mode > VOB_COMMENT_REPLACE) return VDCL_ST_BAD_ARGUMENT;
        auto e = need_event(v, vob, event);
        std::string text = comment;
        // An empty stored comment is skipped, as joining it would leave a stray line break at the
        // start; the next line does the same for the end.
        if (mode == VOB_COMMENT_APPEND && !e.comment.empty()) text = e.comment + "\n" + text;
        if (mode == VOB_COMMENT_PREPEND && !e.comment.empty()) text = text + "\n" + e.comment;
        v.set_event_comment(e.id, text);
        return 0;
    });
}

// Builds a record for the caller as if an event happened now: current user, group, host and time.
// No event is read or stored. The VOB is optional: without one the object is 0, but a handle that
// is given and is no VOB's is refused.
int vob_event_info_get_curr(vob_handle_t vob, stg_area_t area, vob_event_info_t* info) {
    if (int c = enter("verdane.vob.event_info_get_curr", vob ? "vob=1" : "vob=0")) return c;
    if (!area || !info) return VDCL_ST_BAD_ARGUMENT;
    vdstore::Vob* v = nullptr;
    if (vob && !(v = vob_of(from_handle(vob)))) return VDCL_ST_BAD_HANDLE;
    return guarded([&] {
        vdstore::Event e;
        e.user = vdstore::current_user();
        e.group = vdstore::current_group();
        e.host = vdstore::current_host();
        e.time = unix_nt_time(nullptr);
        e.object = v ? v->dbid() : 0;
        fill_info(e, area, info);
        // Must follow fill_info, which derives a kind from the empty kind text and would leave
        // VOB_EVENT_MODIFY here.
        info->kind = 0;
        return 0;
    });
}

}  // extern "C"
