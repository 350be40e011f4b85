// Hyperlinks: making and removing them, their records, their descriptions,
// the handles of walks and the walk over a hyperlink type.
#include "vob.h"

#include "frame.h"
#include "vob_hlink_internal.h"
#include "vob_obj_internal.h"
#include "vob_types_internal.h"

#include <cstring>
#include <tuple>
#include <mutex>
#include <map>
#include <new>

using namespace vdclient;

namespace vdclient {

vob_hlink_handle_t hlink_handle(uintptr_t vob, const vdstore::Hyperlink& link) {
    // One handle per hyperlink (or arrow) and VOB handle, holding the record
    // last read, so that walks repeated for the life of the process reuse them.
    static auto* mu = new std::mutex;
    // The arrow flag is part of the key, so a hyperlink and an arrow with the same dbid keep
    // separate handles. Mutex and map are allocated and never deleted, so they remain usable while
    // static objects are being destroyed at exit.
    static auto* handles = new std::map<std::tuple<uintptr_t, int64_t, bool>, uintptr_t>;
    std::lock_guard<std::mutex> lock(*mu);
    uintptr_t& h = (*handles)[{vob, link.dbid, link.arrow}];
    // A handle that is still live keeps its value and has its record refreshed; one that is gone
    // is replaced, and h writes the new value into the map.
    if (auto* o = h ? find_as<HlinkObject>(h, Kind::hlink) : nullptr) {
        o->link = link;
    } else {
        auto fresh = std::make_unique<HlinkObject>();
        fresh->link = link;
        h = add_object(Kind::hlink, std::move(fresh), vob);
    }
    return to_handle<vob_hlink_handle_t>(h);
}

// The pointer leads into the handle's own record and is not a copy, so the handle keeps ownership
// of it. find_as tests the kind, so a handle of something else gives null.
const vdstore::Hyperlink* hlink_of(vob_hlink_handle_t handle) {
    auto* o = find_as<HlinkObject>(from_handle(handle), Kind::hlink);
    return o ? &o->link : nullptr;
}

// Describes both ends of a hyperlink. The from end lies in the given VOB. The to end takes one of
// two ways: with no to_vob in the record it is in the same VOB, otherwise the other VOB is opened
// and the object searched there.
void hlink_info(uintptr_t vob, const vdstore::Hyperlink& link, const std::function<char*(const std::string&)>& put,
                vob_hlink_info_s* info) {
    // Turns a null answer of put into an exception, so each text below is either placed or ends
    // the call.
    auto text = [&](const std::string& s) {
        char* p = put(s);
        if (!p) throw std::bad_alloc();
        return p;
    };
    // Cleared first, because the code below sets only the fields that apply: the remote and
    // unavailable flags stay 0 unless they are set.
    std::memset(info, 0, sizeof *info);
    info->vob = to_handle<vob_handle_t>(vob);
    info->hlink = link.dbid;
    info->name = text(link.name);
    info->from_vob = info->vob;
    info->from_hltype = link.hltype;
    info->from_obj = link.from;
    info->from_text = text(link.from_text);
    info->to_text = text(link.to_text);
    // This case also takes a hyperlink without a to object: to_obj is then the record's to value,
    // and to_vob still names this VOB.
    if (link.to_vob.null()) {
        info->to_vob = info->vob;
        info->to_hltype = link.hltype;
        info->to_obj = link.to;
        return;
    }
    // The to end in another VOB: unavailable when that VOB or its object is gone.
    info->to_remote = 1;
    // A dbid has meaning only inside its own VOB, so the object is found by its oid and the
    // hyperlink type by its name. A type missing over there is no failure; it gives to_hltype 0.
    try {
        auto other = vdstore::Vob::open_family(link.to_vob);
        auto obj = other->object_by_oid(link.to_oid);
        if (!obj) throw vdstore::Error(TBS_ST_NOT_FOUND, "The hyperlink's to-object is gone");
        auto t = other->find_type(VDSTORE_MT_HYPERLINK_TYPE, link.type_name);
        // The lookups through other have to come before this line, as the move hands the VOB over
        // to the new handle.
        info->to_vob = to_handle<vob_handle_t>(vob_handle_of(std::move(other)));
        info->to_hltype = t ? t->dbid : 0;
        info->to_obj = obj->first;
    } catch (const vdstore::Error&) {
        // Store errors mark the end as unavailable and do not fail the call; other exceptions,
        // such as std::bad_alloc, go on. to_hltype and to_obj are still 0 here, since they are
        // assigned after the last step that can throw, and to_remote stays 1.
        info->to_unavailable = 1;
        info->to_vob = nullptr;
    }
}

}  // namespace vdclient

namespace {

// Copies as many bytes as the interface's id holds, so the store's id must have at least that
// many.
tbs_oid_t to_oid(const vdstore::Oid& o) {
    tbs_oid_t out;
    std::memcpy(out.bytes, o.bytes.data(), sizeof out.bytes);
    return out;
}

vdstore::Hyperlink need_hlink(vdstore::Vob& v, vob_dbid_t dbid) {
    auto h = v.hyperlink(dbid);
    if (!h) throw vdstore::Error(TBS_ST_NOT_FOUND, "No such hyperlink");
    return *h;
}

std::string hltype_name(vdstore::Vob& v, vob_dbid_t dbid) { return need_type(v, dbid, VDSTORE_MT_HYPERLINK_TYPE).name; }

// A hyperlink of the type from `from` of v to `to` of to_vob (0: none).
int make_hlink(vdstore::Vob& v, const std::string& type, vob_dbid_t from, const char* from_text, vob_handle_t to_vob,
               vob_dbid_t to, const char* to_text, const vob_event_info_s* event, vob_dbid_t* hlink) {
    // Null texts are taken as empty ones, since a std::string cannot be built from a null pointer.
    const std::string ft = from_text ? from_text : "", tt = to_text ? to_text : "";
    // Decided before to_vob is looked at, so a single-ended hyperlink can be made with a null
    // to_vob.
    if (!to) {
        *hlink = v.apply_hyperlink(type, from, ft, 0, tt, event_comment(event)).dbid;
        return 0;
    }
    // In this case the other VOB's handle matters, and a bad one is refused before the store is
    // changed. The hyperlink itself is still made through v, the VOB of the from end.
    vdstore::Vob* other = vob_of(from_handle(to_vob));
    if (!other) return VDCL_ST_BAD_HANDLE;
    *hlink = v.apply_hyperlink(type, from, ft, *other, to, tt, event_comment(event)).dbid;
    return 0;
}

// Copies text into the area as a NUL-terminated text; null when it has no room.
char* area_text(stg_area_t area, const std::string& text) {
    // One byte more than the text for the NUL; c_str guarantees that this byte can be read, so the
    // copy stays in bounds. The memory belongs to the area and is not freed here.
    auto* p = static_cast<char*>(area_alloc(area, text.size() + 1));
    if (p) std::memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

// A null text gives a pair of quotes with nothing between. Quotes inside the text are not escaped.
std::string quoted(const char* text) { return std::string("\"") + (text ? text : "") + "\""; }

// One end of a description: the name when given, then the quoted text.
std::string end_text(int unavailable, const char* name, const char* text) {
    // Tested first, so that neither the name nor the text shows for an end that cannot be reached.
    if (unavailable) return "(unavailable)";
    return name ? std::string(name) + " " + quoted(text) : quoted(text);
}

// Puts the hyperlink's name and a colon before the body and copies the whole into the area. When
// the area has no room, *text is null and the status is VDCL_ST_NO_MEMORY.
int describe(const vob_hlink_info_s* info, const std::string& body, stg_area_t area, char** text) {
    if (!info || !text) return VDCL_ST_BAD_ARGUMENT;
    return guarded([&] {
        const std::string whole = std::string(info->name ? info->name : "") + ": " + body;
        *text = area_text(area, whole);
        return *text ? 0 : VDCL_ST_NO_MEMORY;
    });
}

}  // namespace

extern "C" {

// Makes a hyperlink of any type. The two flags and reserved go only into the detail given to
// enter, and the unnamed parameters are ignored.
int vob_hlink_create(vob_handle_t vob, vob_dbid_t hltype, vob_dbid_t from, const char* from_text, const char* to_text,
                     vob_handle_t to_vob, vob_dbid_t to, vob_dbid_t, const char*, int flag1, int flag2, int reserved,
                     const char*, const char*, const struct vob_event_info_s* event, vob_dbid_t* hlink) {
    if (int c = enter("verdane.vob.hlink_create", "flag1=" + std::to_string(flag1) + ",flag2=" + std::to_string(flag2) +
                                                      ",reserved=" + std::to_string(reserved)))
        return c;
    return with_vob(vob, hlink, [&](vdstore::Vob& v) -> int {
        // The store applies hyperlinks by type name, so the dbid is turned into a name first; a
        // dbid that fails in need_type throws before anything is made.
        return make_hlink(v, hltype_name(v, hltype), from, from_text, to_vob, to, to_text, event, hlink);
    });
}

int vob_hlink_create_wk(vob_handle_t vob_a, vob_dbid_t a, vob_handle_t vob_b, vob_dbid_t b, int wk, const char*,
                        const char*, const struct vob_event_info_s* event, vob_dbid_t* hlink) {
    if (int c = enter("verdane.vob.hlink_create_wk", "wk=" + std::to_string(wk))) return c;
    // Merge is the one well-known type accepted; the type is then used by its fixed name, without
    // a dbid from the caller.
    if (wk != VOB_WK_HLTYPE_MERGE) return VDCL_ST_BAD_ARGUMENT;
    return with_vob(vob_a, hlink, [&](vdstore::Vob& v) -> int {
        // make_hlink looks at the to handle only when b is not 0, so this test is what refuses a
        // bad vob_b in the other case.
        if (!vob_of(from_handle(vob_b))) return VDCL_ST_BAD_HANDLE;
        return make_hlink(v, "Merge", a, nullptr, vob_b, b, nullptr, event, hlink);
    });
}

int vob_hlink_delete(vob_handle_t vob, vob_dbid_t hlink, const char*, const struct vob_event_info_s* event) {
    if (int c = enter("verdane.vob.hlink_delete")) return c;
    // There is no out-argument to test; the parameter's own address, never null, stands in its
    // place.
    return with_vob(vob, &hlink, [&](vdstore::Vob& v) -> int {
        v.remove_hyperlink(hlink, event_comment(event));
        return 0;
    });
}

// Reads a hyperlink into a record. The area must be given, but is not used for the texts.
int vob_hlink_get_info(vob_handle_t vob, vob_dbid_t hlink, stg_area_t area, struct vob_hlink_info_s* info) {
    if (int c = enter("verdane.vob.hlink_get_info")) return c;
    if (!area) return VDCL_ST_BAD_ARGUMENT;
    // The read variant is used because hlink_info makes several lookups, which then share one read
    // transaction. The kept texts may be shared with other records, so although the fields are
    // char* they must not be written through.
    return with_vob_read(vob, info, [&](vdstore::Vob& v) -> int {
        // Kept for the life of the process, as event and lock texts are, so
        // that emptying the area never ends a record still in use.
        hlink_info(from_handle(vob), need_hlink(v, hlink),
                   [](const std::string& s) { return const_cast<char*>(kept_text(s)); }, info);
        return 0;
    });
}

// The id text of a hyperlink is its stored name.
int vob_hlink_get_idstr(vob_handle_t vob, vob_dbid_t hlink, size_t size, char* buf) {
    if (int c = enter("verdane.vob.hlink_get_idstr", "size=" + std::to_string(size))) return c;
    return with_vob_read(vob, buf, [&](vdstore::Vob& v) -> int { return copy_out(need_hlink(v, hlink).name, buf, size); });
}

// Formats both ends. For a hyperlink named L1 with from_name a.c, an empty from text, no to_name
// and the to text x, the result is L1: a.c "" -> "x".
int vob_hlink_fmt_info(const struct vob_hlink_info_s* info, const char* from_name, const char* to_name,
                       stg_area_t area, char** text) {
    if (int c = enter("verdane.vob.hlink_fmt_info")) return c;
    // describe tests info as well, but its argument is built from info's fields before it is
    // entered.
    if (!info) return VDCL_ST_BAD_ARGUMENT;
    return describe(info,
                    end_text(info->from_unavailable, from_name, info->from_text) + " -> " +
                        end_text(info->to_unavailable, to_name, info->to_text),
                    area, text);
}

// Formats one end only, with the arrow showing which. Using L1, a.c and an empty text, a from end
// gives L1: a.c "" -> and a to end gives L1: -> a.c "".
int vob_hlink_fmt_single_ended_info(const struct vob_hlink_info_s* info, int from_end, const char* name,
                                    stg_area_t area, char** text) {
    if (int c = enter("verdane.vob.hlink_fmt_single_ended_info", "from_end=" + std::to_string(from_end ? 1 : 0)))
        return c;
    if (!info) return VDCL_ST_BAD_ARGUMENT;
    return describe(info,
                    from_end ? end_text(info->from_unavailable, name, info->from_text) + " ->"
                             : "-> " + end_text(info->to_unavailable, name, info->to_text),
                    area, text);
}

// Gives the ends of a handle's hyperlink as object ids, which hold across VOBs where dbids do not.
// A handle may stand for a hyperlink kept in this VOB or for an arrow left by another VOB's
// hyperlink; the two are filled from different fields.
int vob_hlink_hlinkh_get_arrow(vob_handle_t vob, vob_hlink_handle_t hlinkh, struct vob_hlink_arrow_s* arrow) {
    if (int c = enter("verdane.vob.hlink_hlinkh_get_arrow")) return c;
    const vdstore::Hyperlink* h = hlink_of(hlinkh);
    if (!h) return VDCL_ST_BAD_HANDLE;
    return with_vob_read(vob, arrow, [&](vdstore::Vob& v) -> int {
        // An object that is not found gives the null id and does not fail the call, so the
        // remaining fields are still filled.
        auto oid_of = [&](vob_dbid_t dbid) {
            auto o = v.object(dbid);
            return o ? to_oid(o->oid) : TBS_OID_NULL;
        };
        std::memset(arrow, 0, sizeof *arrow);
        arrow->hlink = to_oid(h->oid);
        // For an arrow the link and its from end are in the other VOB, and the to end is the
        // object in this one.
        if (h->arrow) {
            // Looked up by name in the VOB of the call, so the dbid handed out belongs to that
            // VOB; 0 when it has no such type.
            auto t = v.find_type(VDSTORE_MT_HYPERLINK_TYPE, h->type_name);
            arrow->arrow = 1;
            arrow->hltype = t ? t->dbid : 0;
            arrow->hlink_vob = to_oid(h->from_vob);
            arrow->from_vob = to_oid(h->from_vob);
            arrow->from_obj = to_oid(h->from_oid);
            arrow->to_vob = to_oid(v.family());
            arrow->to_obj = oid_of(h->to);
            return 0;
        }
        arrow->hltype = h->hltype;
        arrow->hlink_vob = to_oid(v.family());
        arrow->from_vob = to_oid(v.family());
        arrow->from_obj = oid_of(h->from);
        // The to end is in another VOB, in this one, or absent. In the last case both to ids keep
        // the zero bytes of the memset above.
        if (!h->to_vob.null()) {
            arrow->to_vob = to_oid(h->to_vob);
            arrow->to_obj = to_oid(h->to_oid);
        } else if (h->to) {
            arrow->to_vob = to_oid(v.family());
            arrow->to_obj = oid_of(h->to);
        }
        return 0;
    });
}

// Leads from a handle to the VOB and dbid where the hyperlink is kept. For a hyperlink of this VOB
// that is the caller's own handle; for an arrow the other VOB is opened and a handle for it is
// given.
int vob_hlink_hlinkh_get_hlink(vob_handle_t vob, vob_hlink_handle_t hlinkh, vob_handle_t* hlink_vob,
                               vob_dbid_t* hlink) {
    if (int c = enter("verdane.vob.hlink_hlinkh_get_hlink")) return c;
    const vdstore::Hyperlink* h = hlink_of(hlinkh);
    if (!h) return VDCL_ST_BAD_HANDLE;
    if (!hlink_vob) return VDCL_ST_BAD_ARGUMENT;
    return with_vob(vob, hlink, [&](vdstore::Vob&) -> int {
        if (!h->arrow) {
            *hlink_vob = vob;
            *hlink = h->dbid;
            return 0;
        }
        auto other = vdstore::Vob::open_family(h->from_vob);
        // The record's dbid is of no use in the other VOB, so the hyperlink is searched there by
        // its oid.
        auto obj = other->object_by_oid(h->oid);
        // Returning here, before vob_handle_of is reached, means that a failed search leaves no
        // new VOB handle behind.
        if (!obj) return TBS_ST_NOT_FOUND;
        *hlink_vob = to_handle<vob_handle_t>(vob_handle_of(std::move(other)));
        *hlink = obj->first;
        return 0;
    });
}

int vob_hlink_hlinkh_get_info(vob_handle_t vob, vob_hlink_handle_t hlinkh, vob_hlinkh_info_t* info) {
    if (int c = enter("verdane.vob.hlink_hlinkh_get_info")) return c;
    const vdstore::Hyperlink* h = hlink_of(hlinkh);
    if (!h) return VDCL_ST_BAD_HANDLE;
    return with_vob(vob, info, [&](vdstore::Vob&) -> int {
        // An arrow is refused because the answer carries bare dbids, with no field to say that
        // they belong to another VOB. vob_hlink_hlinkh_get_hlink is the call that resolves an
        // arrow.
        if (h->arrow) return VDCL_ST_FOREIGN;
        info->from = h->from;
        info->hlink = h->dbid;
        // Both texts point into the record held by the handle and are not copied; the caller must
        // not free them.
        info->text1 = h->from_text.c_str();
        info->text2 = h->to_text.c_str();
        return 0;
    });
}

int vob_hltype_next_hlinks(vob_handle_t vob, vob_dbid_t hltype, vob_cursor_t* cursor, int max,
                           vob_hlink_handle_t* hlinks, int* count) {
    if (int c = enter("verdane.vob.hltype_next_hlinks", "max=" + std::to_string(max))) return c;
    if (!hlinks) return VDCL_ST_BAD_ARGUMENT;
    // cursor is passed as the pointer to test, so a null cursor is refused before the walk begins.
    return with_vob_read(vob, cursor, [&](vdstore::Vob& v) -> int {
        return walk<vdstore::Hyperlink, vob_cursor_t>(
            Kind::vob_cursor, from_handle(vob), cursor, max, VOB_MAX_BATCH, count,
            [&] {
                // Called only for its check: a dbid that is no hyperlink type throws here, where
                // an empty list could otherwise hide the mistake. The name is not used.
                hltype_name(v, hltype);
                return v.hyperlinks_of_type(hltype);
            },
            [&](const vdstore::Hyperlink& h, int i) { hlinks[i] = hlink_handle(from_handle(vob), h); },
            [&] { return read_hold(from_handle(vob)); });
    });
}

}  // extern "C"
