// VOB objects, named objects and type objects.
#include "vdl_vob_object.h"

#include <ostream>

#include "credutl.h"
#include "gcl_debug.h"
#include "pfm.h"
#include "strutl.h"
#include "vdl_attribute_type.h"
#include "vdl_internal.h"
#include "vdl_trigger_type.h"
#include "vdl_update.h"
#include "vdl_view_tag.h"

namespace {

constexpr size_t kBuffer = 1024;
// Longest object name read back, terminator included.
constexpr size_t kNameBuffer = 256;
// Most attributes asked for in one call, and also the size of the arrays that receive them, so the
// two cannot drift apart.
constexpr int kAttrBatch = 16;
// Message numbers that resolve_name prints for a name that is not found, an object of the wrong
// meta type, and a selector of an unfit kind.
constexpr int kMsgNotFound = 23;
constexpr int kMsgWrongMetaType = 24;
constexpr int kMsgNotSelected = 39;
// Passed to gcl_check_status with the line number, to say where a check for a null object failed.
const char* const kNamedSource = "\\libobj\\vdl\\vdl_named_obj_rep";
const char* const kTypeSource = "\\libobj\\vdl\\vdl_type_obj_rep";



// The selector given out for null objects: kind DBID with the number 0 as its name. It is built
// once and not freed, so the reference stays good.
const VDL_ObjectSelector& null_selector() {
    static const VDL_ObjectSelector* const selector = [] {
        GCL_Status status;
        return new VDL_ObjectSelector(status, GCL_String(strutl_u32tostr(0, 10, 10)),
                                      VDL_ObjSelKind(VOB_OBJSEL_DBID).to_string(), GCL_String());
    }();
    return *selector;
}

}  // namespace

// Returns the indent prefix one level further in than the current one. The width of a level is the
// prefix length divided by the depth: 8 characters at depth 2 make 4 per level, so the result has
// 12. At depth 0 there is nothing to divide, and one space is used.
GCL_String vdl_deeper_prefix() {
    GCL_String prefix(gcl_indent_prefix());
    const int32_t depth = gcl_indent_depth();
    const uint32_t unit = depth > 0 ? prefix.length() / static_cast<uint32_t>(depth) : 1;
    prefix.append(depth > 0 ? gcl_indent_prefix() : " ", unit);
    return prefix;
}

// Tells whether objects of this meta type have names. The ranges include both ends: 18 and 27
// pass, 19 and 26 do not. The checking constructor of VDL_NamedObjRep relies on it.
bool vdl_is_named_meta_type(int m) { return (m >= 12 && m <= 18) || m == 20 || m == 24 || (m >= 27 && m <= 44); }

// ---- VDL_VobObjectRep

VDL_VobObjectRep::VDL_VobObjectRep() : dbid_(0), meta_type_(0) {}

// Takes the dbid as given, without asking the database, so a wrong one shows up in a later call. A
// meta type of 0 means "not known yet".
VDL_VobObjectRep::VDL_VobObjectRep(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid)
    : vob_(vob), dbid_(dbid), meta_type_(0) {
    status.clear();
}

// As above, but can check the meta type; an expected value of 0 skips that. On a mismatch the body
// still holds the VOB and dbid, and just the status reports VDL_ST_BAD_KIND.
VDL_VobObjectRep::VDL_VobObjectRep(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid, int expected)
    : vob_(vob), dbid_(dbid), meta_type_(0) {
    status.clear();
    if (expected == 0) return;
    int found = 0;
    meta_type(status, found);
    if (status.is_ok() && found != expected) status.set_code(VDL_ST_BAD_KIND);
}

// Lets the database resolve a selector of any kind it accepts. The meta type and the selector are
// kept, which spares later calls from looking them up.
VDL_VobObjectRep::VDL_VobObjectRep(GCL_Status& status, const VDL_ObjectSelector& selector) : dbid_(0), meta_type_(0) {
    GCL_StatusCapture capture(status);
    VDL_ObjSelKind kind;
    selector.kind(kind);
    vob_handle_t handle = nullptr;
    vob_dbid_t dbid = 0;
    int mtype = 0;
    if (status.set_code(vob_resolve_general(selector.text().chars(), kind.value(), nullptr, 0, &handle, &dbid, nullptr,
                                            &mtype, nullptr, nullptr, nullptr)) != 0)
        return;
    // The VOB is opened into a local, and the fields are set after that worked. A failure
    // therefore leaves dbid and meta type at 0.
    VDL_Vob vob(status, handle);
    if (!status.is_ok()) return;
    vob_ = vob;
    dbid_ = dbid;
    meta_type_ = mtype;
    selector_ = selector;
}

VDL_VobObjectRep::~VDL_VobObjectRep() = default;

// Shared by the null handles of this class. VDL_NamedObjRep and VDL_TypeObjRep have their own, so
// that a null handle holds a body of the matching class.
VDL_VobObjectRep* VDL_VobObjectRep::null_body() {
    static VDL_VobObjectRep* const body = vdl_make_null_body<VDL_VobObjectRep>();
    return body;
}

bool VDL_VobObjectRep::equals(const GCL_Body* other) const {
    const auto* o = dynamic_cast<const VDL_VobObjectRep*>(other);
    return o && *this == *o;
}

// Identity is the VOB and the dbid. The oid, meta type and selector are left out because they are
// filled in on demand and may differ between two bodies for the same object.
bool VDL_VobObjectRep::operator==(const VDL_VobObjectRep& other) const {
    return dbid_ == other.dbid_ && vob_ == other.vob_;
}

void VDL_VobObjectRep::clear() {
    vob_ = VDL_Vob();
    dbid_ = 0;
    oid_ = VDL_Oid();
    meta_type_ = 0;
}

// Stores the pair without checking that such an object exists.
void VDL_VobObjectRep::set(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid) {
    vob_ = vob;
    dbid_ = dbid;
    status.clear();
}

// For callers that already know the oid; storing it saves oid() a database call.
void VDL_VobObjectRep::set(const VDL_Vob& vob, vob_dbid_t dbid, const VDL_Oid& oid) {
    vob_ = vob;
    dbid_ = dbid;
    oid_ = oid;
}

// The VOB and oid are stored before the dbid is looked up, so after a failure the status is the
// one sign that the body is not usable.
void VDL_VobObjectRep::set(GCL_Status& status, const VDL_Vob& vob, const VDL_Oid& oid) {
    vob_ = vob;
    oid_ = oid;
    status.set_code(vob_obj_oid_to_dbid(vob_.vob_handle(), &oid.value(), &dbid_));
}

// Resolves a selector that gives an oid or a dbid. It opens the VOB named in the selector's
// context, gets the dbid, and asks whether the object exists. The fields are set after the last
// check, so a failure leaves the body as it was.
void VDL_VobObjectRep::resolve_selector(GCL_Status& status, const VDL_ObjectSelector& selector) {
    GCL_StatusCapture capture(status);
    VDL_ObjSelKind kind;
    selector.kind(kind);
    if (kind != VOB_OBJSEL_OID && kind != VOB_OBJSEL_DBID) {
        status.set_code(VDL_ST_BAD_KIND);
        return;
    }
    // An oid or dbid is looked up within one VOB, so the context part of the selector is turned
    // into a VOB selector and opened first.
    const VDL_ObjectSelector context(status, selector.vob_context(), VDL_ObjSelKind(VDL_ObjSelKind::VOB));
    if (!status.is_ok()) return;
    const VDL_Vob vob(status, context);
    if (!status.is_ok()) return;
    VDL_Oid oid;
    vob_dbid_t dbid = 0;
    if (kind == VOB_OBJSEL_OID) {
        oid = VDL_Oid(status, selector.name());
        if (!status.is_ok()) return;
        if (status.set_code(vob_obj_oid_to_dbid(vob.vob_handle(), &oid.value(), &dbid)) != 0) return;
    } else {
        // A name that does not convert to a number ends with VDL_ST_FAILURE, before any lookup of
        // the object.
        long number = 0;
        if (strutl_strtol(selector.name().chars(), 0, &number) != 0) {
            status.set_code(VDL_ST_FAILURE);
            return;
        }
        dbid = number;
    }
    int exists = 0;
    if (status.set_code(vob_obj_exists(vob.vob_handle(), dbid, &exists)) != 0) return;
    // The answer flag decides: a made-up dbid does not resolve.
    if (exists == 0) {
        status.set_code(VDL_ST_NOT_FOUND);
        return;
    }
    // For a dbid selector the stored oid is the default one; oid() fetches the real one when it is
    // first asked for.
    vob_ = vob;
    oid_ = oid;
    dbid_ = dbid;
    selector_ = selector;
    status.clear();
}

// Fetches the oid on first use and keeps it. After a failed fetch the null oid is returned with no
// status, and since nothing was stored, the next call tries again.
const VDL_Oid& VDL_VobObjectRep::oid() {
    if (tbs_oid_eq(&oid_.value(), &TBS_OID_NULL)) {
        tbs_oid_t fetched = TBS_OID_NULL;
        if (vob_obj_get_oid(vob_handle(), dbid_, &fetched) == 0) oid_ = VDL_Oid(fetched);
    }
    return oid_;
}

// A known meta type is answered from the field. Otherwise the database is asked each time, because
// this const method does not store the answer.
void VDL_VobObjectRep::meta_type(GCL_Status& status, int& out) const {
    if (meta_type_ != 0) {
        out = meta_type_;
        status.clear();
        return;
    }
    GCL_StatusCapture capture(status);
    status.set_code(vob_obj_get_mtype(vob_handle(), dbid_, &out));
}

// Bundles what the vdl_obj_ functions need to act on this object. It is built anew for each call,
// so it reflects the current fields.
VDL_EventTarget VDL_VobObjectRep::event_target() const {
    VDL_EventTarget target;
    target.vob = vob_;
    target.vob_handle = vob_handle();
    target.dbid = dbid_;
    target.view_tag = view_tag_name();
    return target;
}

void VDL_VobObjectRep::lock_info(GCL_Status& status, VDL_LockInfo& out) { vdl_obj_lock_info(status, event_target(), out); }
void VDL_VobObjectRep::lock(GCL_Status& status, const VDL_LockInfo& l, int flag) {
    vdl_obj_lock(status, event_target(), l, flag);
}
void VDL_VobObjectRep::unlock(GCL_Status& status, const GCL_String& comment) {
    vdl_obj_unlock(status, event_target(), comment);
}
// This and set_comment pass the same creation_event_kind(), so the comment one writes is the
// comment the other reads.
void VDL_VobObjectRep::creation_comment(GCL_Status& status, GCL_String& out) {
    vdl_obj_creation_comment(status, event_target(), creation_event_kind(), out);
}
void VDL_VobObjectRep::set_comment(GCL_Status& status, const GCL_String& comment) {
    vdl_obj_set_comment(status, event_target(), creation_event_kind(), comment);
}
void VDL_VobObjectRep::find_event(GCL_Status& status, int kind, VDL_Event& out) {
    vdl_obj_find_event(status, event_target(), kind, out);
}
void VDL_VobObjectRep::creation_event(GCL_Status& status, VDL_Event& out) { find_event(status, VDL_EVENT_CREATE, out); }
void VDL_VobObjectRep::events(GCL_Status& status, ADT_TCollection<VDL_Event>& list, int32_t largest, int kind) {
    vdl_obj_events(status, event_target(), list, largest, kind);
}

// The flag on the object is a first filter; 0 settles the question. Otherwise a hyperlink of the
// well-known guard type must exist too, so flag 1 without such a link still gives false. False is
// also the answer on a failure, with the code in the status.
bool VDL_VobObjectRep::is_guarded(GCL_Status& status) const {
    GCL_StatusCapture capture(status);
    int guarded = 0;
    if (status.set_code(vob_obj_get_guard_flag(vob_handle(), dbid_, &guarded)) != 0) return false;
    if (guarded == 0) {
        status.clear();
        return false;
    }
    vob_dbid_t guard_type = 0;
    int has = 0;
    if (status.set_code(vob_ob_get_wk_obj(vob_handle(), VOB_WK_HLTYPE_GUARD, &guard_type)) != 0 ||
        status.set_code(vob_obj_has_hlink(vob_handle(), dbid_, guard_type, 0, &has)) != 0)
        return false;
    status.clear();
    return has != 0;
}

// Here and in is_obsolete, false covers both "no" and "could not ask"; only the status separates
// them.
bool VDL_VobObjectRep::is_predefined(GCL_Status& status) const {
    GCL_StatusCapture capture(status);
    int flag = 0;
    return status.set_code(vob_obj_is_predefined(vob_handle(), dbid_, &flag)) == 0 && flag != 0;
}

bool VDL_VobObjectRep::is_obsolete(GCL_Status& status) const {
    GCL_StatusCapture capture(status);
    int flag = 0;
    return status.set_code(vob_obj_get_obsolete(vob_handle(), dbid_, 0, &flag)) == 0 && flag != 0;
}

// Reads the owner id from the object's file status record and turns it into a user. If the record
// cannot be read, the output is not touched.
void VDL_VobObjectRep::owner(GCL_Status& status, GCL_OSUser& out) const {
    GCL_StatusCapture capture(status);
    vob_fstat_t fstat{};
    if (status.set_code(vob_obj_get_fstat_db(vob_handle(), dbid_, 0, &fstat)) != 0) return;
    out = GCL_OSUser(status, fstat.owner);
}

void VDL_VobObjectRep::group(GCL_Status& status, GCL_OSGroup& out) const {
    GCL_StatusCapture capture(status);
    vob_fstat_t fstat{};
    if (status.set_code(vob_obj_get_fstat_db(vob_handle(), dbid_, 0, &fstat)) != 0) return;
    out = GCL_OSGroup(status, fstat.group);
}

// Finds the user's id first, so an unknown user stops the call before the database is changed. The
// group is passed as CREDUTL_SID_DONTCARE, and set_group does the same the other way round.
void VDL_VobObjectRep::set_owner(GCL_Status& status, const GCL_OSUser& owner, const GCL_String& comment) {
    GCL_StatusCapture capture(status);
    const tbs_sid_t id = owner.user_id(status);
    if (!status.is_ok()) return;
    VDL_EventInfo info(comment);
    // The temporary view tag string lives until the end of this statement, so the pointer taken
    // from it holds for the call.
    status.set_code(vob_obj_protect_sid(vob_handle(), dbid_, nullptr, nullptr, 0, &id, &CREDUTL_SID_DONTCARE, -1, -1,
                                        vdl_or_null(view_tag_name()), info.record()));
}

void VDL_VobObjectRep::set_group(GCL_Status& status, const GCL_OSGroup& group, const GCL_String& comment) {
    GCL_StatusCapture capture(status);
    const tbs_sid_t id = group.group_id(status);
    if (!status.is_ok()) return;
    VDL_EventInfo info(comment);
    status.set_code(vob_obj_protect_sid(vob_handle(), dbid_, nullptr, nullptr, 0, &CREDUTL_SID_DONTCARE, &id, -1, -1,
                                        vdl_or_null(view_tag_name()), info.record()));
}

// Cleanup handler for a cursor walk that is cut short by a raised condition. It closes the cursor
// if one is open and raises the same code again, so that outer handlers still get to run. The walk
// holds the cursor's address, not its value, because the cursor changes while the walk goes on.
void vdl_close_walk_on_raise(void* arg, int code) {
    auto* walk = static_cast<VDL_Walk*>(arg);
    if (*walk->second) vob_ob_cursor_close(walk->first, walk->second);
    pfm_raise(code);
}

// Walks the object's attributes with a cursor and appends each with its type and value. A positive
// count limits how many are returned. If a type cannot be opened, the walk ends with that code and
// the attributes found so far stay in the list.
void VDL_VobObjectRep::attributes(GCL_Status& status, ADT_TCollection<VDL_Attribute>& list, int32_t largest) {
    GCL_StatusCapture capture(status);
    // Both cases succeed without touching the list, because this return comes before Clear().
    if (is_null() || largest == 0) {
        status.clear();
        return;
    }
    list.Clear();
    // Any negative count asks for all.
    const bool all = largest < 0;
    // A small limit shrinks the batch: 5 asks for 5 at a time, while 40 or -1 asks for 16. With 40
    // the walk stops inside the third batch, after 16 + 16 + 8.
    const int batch = all || largest >= kAttrBatch ? kAttrBatch : static_cast<int>(largest);
    vob_cursor_t cursor = nullptr;
    VDL_Walk walk(vob_handle(), &cursor);
    pfm_frame_t frame{};
    // The handler is set before the first call that can open the cursor. It points at locals of
    // this method, so it has to be released before the method returns; that is why the loop is
    // left by break and not by return.
    pfm_cleanup_start(&frame, vdl_close_walk_on_raise, &walk);
    uint32_t taken = 0;
    for (;;) {
        vob_dbid_t types[kAttrBatch] = {};
        vob_value_t values[kAttrBatch] = {};
        int count = 0;
        const int rc = vob_obj_next_attrs(vob_handle(), dbid_, &cursor, batch, 1, types, values, &count);
        if (rc != 0) {
            // A failed call may or may not leave the cursor open, so it is tested before it is
            // closed.
            if (cursor) vob_ob_cursor_close(vob_handle(), &cursor);
            status.set_code(rc);
            break;
        }
        // A null cursor after a successful call marks the end of the walk; count is not looked at
        // in that case.
        if (!cursor) {
            status.clear();
            break;
        }
        bool stop = false;
        for (int i = 0; i < count && i < kAttrBatch && !stop; ++i) {
            // The type lookup has its own status, whose code is copied over only on a failure.
            GCL_Status own;
            const VDL_AttributeType type(own, vob_, types[i]);
            if (!own.is_ok()) {
                vob_ob_cursor_close(vob_handle(), &cursor);
                status.set_code(own.code());
                stop = true;
                break;
            }
            list.Append(VDL_Attribute(type, VDL_Value(values[i])));
            ++taken;
            // The limit is checked after each append, so the list does not grow past it. The
            // cursor is still open here, and the result of closing it becomes the final status.
            if (!all && taken >= static_cast<uint32_t>(largest)) {
                status.set_code(vob_ob_cursor_close(vob_handle(), &cursor));
                stop = true;
            }
        }
        if (stop) break;
    }
    // Reached from each way out of the loop, which keeps the handler from outliving the frame and
    // cursor it points at.
    pfm_cleanup_rls(&frame);
}

void VDL_VobObjectRep::add_attribute(GCL_Status& status, const VDL_Attribute& attribute, const GCL_String& comment) {
    GCL_StatusCapture capture(status);
    VDL_EventInfo info(comment);
    int replaced = 0;
    // A named copy, because the call below takes the address of the record inside it.
    const VDL_Value value(attribute.value());
    status.set_code(vob_obj_add_attr(vob_handle(), dbid_, attribute.type().dbid(), "", &replaced, &value.record(), 1,
                                     vdl_or_null(view_tag_name()), info.record()));
}

void VDL_VobObjectRep::drop_attribute(GCL_Status& status, const VDL_AttributeType& type, const GCL_String& comment) {
    GCL_StatusCapture capture(status);
    VDL_EventInfo info(comment);
    status.set_code(vob_obj_drop_attr(vob_handle(), dbid_, type.dbid(), vdl_or_null(view_tag_name()), info.record()));
}

// Common path for the four trigger methods. The plain variants pass strict as 0 and the others as
// 1. The flag is used only when adding, so the drop methods pass a fixed false.
void VDL_VobObjectRep::trigger_call(GCL_Status& status, const VDL_TriggerType& type, const GCL_String& comment,
                                    bool add, int strict, bool flag) {
    GCL_StatusCapture capture(status);
    VDL_EventInfo info(comment);
    const GCL_String view = view_tag_name();
    status.set_code(add ? vob_obj_add_trigger(vob_handle(), dbid_, type.dbid(), strict, flag ? 1 : 0, vdl_or_null(view),
                                              info.record())
                        : vob_obj_drop_trigger(vob_handle(), dbid_, type.dbid(), strict, vdl_or_null(view), info.record()));
}

void VDL_VobObjectRep::add_trigger(GCL_Status& status, const VDL_TriggerType& t, const GCL_String& c, bool flag) {
    trigger_call(status, t, c, true, 1, flag);
}
void VDL_VobObjectRep::add_trigger_plain(GCL_Status& status, const VDL_TriggerType& t, const GCL_String& c, bool flag) {
    trigger_call(status, t, c, true, 0, flag);
}
void VDL_VobObjectRep::drop_trigger(GCL_Status& status, const VDL_TriggerType& t, const GCL_String& c) {
    trigger_call(status, t, c, false, 1, false);
}
void VDL_VobObjectRep::drop_trigger_plain(GCL_Status& status, const VDL_TriggerType& t, const GCL_String& c) {
    trigger_call(status, t, c, false, 0, false);
}

// Applies the parts the update carries: first owner and group, then the comment. The steps are
// separate calls, so an owner change stays in place if the comment then fails. An update of
// another kind is refused before anything is changed.
void VDL_VobObjectRep::apply_update(GCL_Status& status, const VDL_Update& update, const GCL_String& comment) {
    if (!update.is_kind(VDL_UPDATE_VOB_OBJECT)) {
        status.set_code(VDL_ST_OUT_OF_RANGE);
        return;
    }
    GCL_StatusCapture capture(status);
    VDL_EventInfo info(comment);
    const VDL_VobObjectUpdate copy(update);
    // Both ids are found before the single protect call, so an unknown group does not leave the
    // owner half changed. A side the update does not carry goes in as CREDUTL_SID_DONTCARE.
    if (copy.has_owner() || copy.has_group()) {
        tbs_sid_t owner = CREDUTL_SID_DONTCARE;
        tbs_sid_t group = CREDUTL_SID_DONTCARE;
        if (copy.has_owner()) {
            owner = copy.owner().user_id(status);
            if (!status.is_ok()) return;
        }
        if (copy.has_group()) {
            group = copy.group().group_id(status);
            if (!status.is_ok()) return;
        }
        if (status.set_code(vob_obj_protect_sid(vob_handle(), dbid_, nullptr, nullptr, 0, &owner, &group, -1, -1,
                                                vdl_or_null(view_tag_name()), info.record())) != 0)
            return;
    }
    // This is the new comment of the object itself. The comment parameter describes the change and
    // goes into the event record of the protect call.
    if (copy.has_comment()) {
        set_comment(status, copy.comment());
        return;
    }
    // An update that carries no comment ends here with success, even if it had nothing to apply.
    status.clear();
}

// Hands back the database's return code directly, since there is no status argument.
int VDL_VobObjectRep::dump(bool flag) { return vob_obj_dump(vob_handle(), dbid_, static_cast<unsigned char>(flag)); }

// Names the object by its number, with the selector of its VOB as context, so that
// resolve_selector can find it again.
void VDL_VobObjectRep::dbid_selector(GCL_Status& status, VDL_ObjectSelector& out) const {
    out = VDL_ObjectSelector(status, GCL_String(strutl_u32tostr(static_cast<uint32_t>(dbid_), 10, -1)),
                             VDL_ObjSelKind(VOB_OBJSEL_DBID).to_string(), vob_.selector().text());
}

// The view plays no part in a dbid selector. VDL_NamedObjRep falls back on this form when the
// database gives it no better one.
void VDL_VobObjectRep::selector(GCL_Status& status, const VDL_ViewTag&, VDL_ObjectSelector& out) {
    dbid_selector(status, out);
}

// Answers from the stored selector, or works it out and stores it. Only a good result is stored,
// so a failure is tried again on the next call. A null object gets the fixed null selector.
void VDL_VobObjectRep::cached_selector(GCL_Status& status, const VDL_ViewTag& view_tag, VDL_ObjectSelector& out) {
    if (is_null()) {
        out = null_selector();
        status.clear();
        return;
    }
    if (selector_.is_null()) {
        selector(status, view_tag, out);
        if (status.is_ok()) selector_ = out;
        return;
    }
    out = selector_;
    status.clear();
}

// Fills the stored selector on first use and returns a reference to it. If that fails, or the
// object is null, the reference is to a selector that is still empty, and no status is reported.
const VDL_ObjectSelector& VDL_VobObjectRep::selector() {
    if (selector_.is_null()) {
        GCL_ImsgCollector collector;
        GCL_Status status;
        VDL_ViewTag view;
        VDL_ViewTag::of_current_view(status, view);
        // Failing to find the current view is not an error here; the selector is then worked out
        // with an empty view tag.
        if (!status.is_ok()) view = VDL_ViewTag();
        VDL_ObjectSelector out;
        cached_selector(status, view, out);
    }
    return selector_;
}

// The tag is taken from the stored selector, so it depends on how the object was named. Callers
// pass the result through vdl_or_null for the database.
GCL_String VDL_VobObjectRep::view_tag_name() const { return VDL_ViewTag::tag_name_from_selector(selector_); }

void VDL_VobObjectRep::print(std::ostream& out) const {
    GCL_IndentBlock block("Vob Object");
    GCL_Body::print(out);
    const char* p = gcl_indent_prefix();
    out << p << "Vob that contains this object:";
    vob_.rep()->print(out);
    GCL_Status status;
    VDL_Event event;
    // find_event and oid() are not const, hence the casts; oid() may fill in the stored oid while
    // printing.
    const_cast<VDL_VobObjectRep*>(this)->find_event(status, VDL_EVENT_CREATE, event);
    if (status.is_ok()) {
        out << p << "Creation Event:";
        event.print(out);
    } else {
        out << p << "Could not get creation event." << "\n";
    }
    out << p << "OID:  " << const_cast<VDL_VobObjectRep*>(this)->oid().to_string().chars() << "\n";
    out << p << "DBID: " << static_cast<uint64_t>(dbid_) << "\n";
}

// ---- VDL_NamedObjRep

VDL_NamedObjRep::VDL_NamedObjRep(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid, bool test)
    : VDL_VobObjectRep(status, vob, dbid) {
    // Without the test no database call is made. With it, an object whose meta type has no name
    // gives VDL_ST_WRONG_KIND, though the body keeps the VOB and dbid.
    if (!test) return;
    int found = 0;
    meta_type(status, found);
    if (status.is_ok() && !vdl_is_named_meta_type(found)) status.set_code(VDL_ST_WRONG_KIND);
}

// Looks the name up among objects of one meta type. If that fails, the body stays unbound.
VDL_NamedObjRep::VDL_NamedObjRep(GCL_Status& status, const VDL_Vob& vob, int meta_type, const GCL_String& name) {
    GCL_StatusCapture capture(status);
    vob_dbid_t dbid = 0;
    if (status.set_code(vob_obj_resolve(vob.vob_handle(), meta_type, name.chars(), &dbid)) == 0) set(status, vob, dbid);
}

VDL_NamedObjRep::VDL_NamedObjRep(GCL_Status& status, const VDL_ObjectSelector& selector, VDL_ObjSelKind expected) {
    resolve_name(status, selector, expected);
}

VDL_NamedObjRep::VDL_NamedObjRep(GCL_Status& status, const VDL_ObjectSelector& selector, VDL_ObjSelKind expected,
                                 const VDL_Vob& vob) {
    VDL_ObjSelKind kind;
    selector.kind(kind);
    // Builds the selector again with the same text and kind but with the given VOB, so that the
    // name is resolved there.
    const VDL_ObjectSelector again(status, selector.text(), kind, vob);
    if (!status.is_ok()) return;
    resolve_name(status, again, expected);
}

VDL_NamedObjRep::~VDL_NamedObjRep() = default;

VDL_NamedObjRep* VDL_NamedObjRep::null_body() {
    static VDL_NamedObjRep* const body = vdl_make_null_body<VDL_NamedObjRep>();
    return body;
}

// Takes two routes. A selector of the expected kind is looked up by name in the VOB of its
// context. Another one goes to resolve_selector, which accepts an oid or dbid, and the object
// found must then have the expected meta type.
void VDL_NamedObjRep::resolve_name(GCL_Status& status, const VDL_ObjectSelector& selector, VDL_ObjSelKind expected) {
    GCL_StatusCapture capture(status);
    VDL_ObjSelKind kind;
    selector.kind(kind);
    int expected_mtype = 0;
    expected.to_meta_type(expected_mtype);
    if (kind == expected) {
        const VDL_ObjectSelector context(status, selector.vob_context(), VDL_ObjSelKind(VDL_ObjSelKind::VOB));
        if (!status.is_ok()) return;
        const VDL_Vob vob(status, context);
        if (!status.is_ok()) return;
        vob_dbid_t dbid = 0;
        const int rc = vob_obj_resolve(vob.vob_handle(), expected_mtype, selector.name().chars(), &dbid);
        if (rc != 0) {
            status.set_code(rc);
            // The message is printed just for a missing name; other failures are left to the
            // status.
            if (rc == VDL_ST_NOT_FOUND)
                vdl_print(vdl_catalogue(), kMsgNotFound, vob_utl_mtype_to_str(expected_mtype), selector.text().chars());
            return;
        }
        set(status, vob, dbid);
        return;
    }
    resolve_selector(status, selector);
    if (status.is_ok()) {
        int found = 0;
        meta_type(status, found);
        // An oid or dbid can point to an object of any type, so the check has to come after
        // resolving. The fields are already set by then, and the status alone marks the mismatch.
        if (status.is_ok() && found != expected_mtype) {
            status.set_code(VDL_ST_WRONG_KIND);
            vdl_print(vdl_catalogue(), kMsgWrongMetaType, selector.text().chars(), vob_utl_mtype_to_str(found),
                      vob_utl_mtype_to_str(expected_mtype));
        }
    } else if (status.code() == VDL_ST_BAD_KIND) {
        // VDL_ST_BAD_KIND comes from resolve_selector when the selector is neither an oid nor a
        // dbid. As it was not of the expected kind either, the message names the kind that was
        // wanted.
        vdl_print(vdl_catalogue(), kMsgNotSelected, expected.to_string().chars(), selector.text().chars());
    }
}

// A null object is turned away by the first check with the output untouched. A failed lookup gives
// an empty name.
void VDL_NamedObjRep::name(GCL_Status& status, GCL_String& out) const {
    if (!gcl_check_status(status, !is_null(), kNamedSource, __LINE__)) return;
    GCL_StatusCapture capture(status);
    char buf[kNameBuffer] = "";
    const int rc = vob_obj_get_name(vob_handle(), dbid_, sizeof buf, buf);
    // Empties the buffer in case the failed call had already written part of a name.
    if (rc != 0) buf[0] = '\0';
    status.set_code(rc);
    out = GCL_String(buf);
}

void VDL_NamedObjRep::set_name(GCL_Status& status, const GCL_String& name, const GCL_String& comment) {
    if (!gcl_check_status(status, !is_null(), kNamedSource, __LINE__)) return;
    GCL_StatusCapture capture(status);
    VDL_EventInfo info(comment);
    status.set_code(
        vob_obj_set_name(vob_handle(), dbid_, 0, name.chars(), vdl_or_null(view_tag_name()), info.record(), 0, nullptr));
}

// Gives some text for the object in any case: its name, else a selector made from its dbid, else a
// fixed phrase. Failures are not reported, so use it for display.
GCL_String VDL_NamedObjRep::selector_text() const {
    GCL_Status status;
    GCL_String text;
    name(status, text);
    if (status.is_ok()) return text;
    const VDL_ObjectSelector by_dbid(status, GCL_String(strutl_u32tostr(static_cast<uint32_t>(dbid_), 10, -1)),
                                     VDL_ObjSelKind(VOB_OBJSEL_DBID), vob_);
    if (status.is_ok()) return by_dbid.text();
    return GCL_String("<name not available>");
}

// Asks the database for the selector text and falls back on the dbid form if it gives none. The
// code of the failed call is not kept; the status then tells how the fallback went.
void VDL_NamedObjRep::selector(GCL_Status& status, const VDL_ViewTag& view_tag, VDL_ObjectSelector& out) {
    char buf[kBuffer] = "";
    {
        GCL_StatusCapture capture(status);
        if (vob_obj_get_selector(vob_handle(), dbid_, sizeof buf, buf) != 0) {
            VDL_VobObjectRep::selector(status, view_tag, out);
            return;
        }
    }
    out = VDL_ObjectSelector(status, GCL_String(buf));
}

// Renames first, and a failed rename stops the update before owner, group or comment are touched.
// The base step runs for other updates too and refuses those that are not of kind
// VDL_UPDATE_VOB_OBJECT.
void VDL_NamedObjRep::apply_update(GCL_Status& status, const VDL_Update& update, const GCL_String& comment) {
    if (update.is_kind(VDL_UPDATE_NAMED_OBJ)) {
        const VDL_NamedObjUpdate copy(update);
        if (copy.has_name()) {
            set_name(status, copy.name(), comment);
            if (!status.is_ok()) return;
        }
    }
    VDL_VobObjectRep::apply_update(status, update, comment);
}

// Prints without opening a heading of its own, so that print() and the type objects can each place
// it inside their own block.
void VDL_NamedObjRep::print_named(std::ostream& out) const {
    VDL_VobObjectRep::print(out);
    const char* p = gcl_indent_prefix();
    GCL_Status status;
    GCL_String text;
    name(status, text);
    if (status.is_ok()) {
        out << p << "Name: " << text.chars() << "\n";
    } else {
        out << p << "ERROR: Failed to get name." << "\n";
        out << p << status.message().chars() << "\n";
    }
}

void VDL_NamedObjRep::print(std::ostream& out) const {
    GCL_IndentBlock block("Named Object");
    print_named(out);
}

// ---- VDL_TypeObjRep

VDL_TypeObjRep::~VDL_TypeObjRep() = default;

VDL_TypeObjRep* VDL_TypeObjRep::null_body() {
    static VDL_TypeObjRep* const body = vdl_make_null_body<VDL_TypeObjRep>();
    return body;
}

namespace {

// Runs one of the type queries that share this signature. On a failure the output is set to 0, so
// callers do not see a leftover value.
void type_query(GCL_Status& status, int (*call)(vob_handle_t, vob_dbid_t, int*), vob_handle_t vob, vob_dbid_t dbid,
                int& out) {
    GCL_StatusCapture capture(status);
    if (status.set_code(call(vob, dbid, &out)) != 0) {
        out = 0;
        return;
    }
    status.clear();
}

}  // namespace

void VDL_TypeObjRep::occurs(GCL_Status& status, int& out) const {
    type_query(status, vob_type_get_occurs, vob_handle(), dbid_, out);
}
void VDL_TypeObjRep::globalness(GCL_Status& status, int& out) const {
    type_query(status, vob_type_get_globalness, vob_handle(), dbid_, out);
}
void VDL_TypeObjRep::master_kind(GCL_Status& status, int& out) const {
    type_query(status, vob_type_get_master_kind, vob_handle(), dbid_, out);
}

// Unlike master_kind, this rejects a null object first and does not set the output to 0 on a
// failure.
void VDL_TypeObjRep::master_kind_checked(GCL_Status& status, int& out) const {
    if (!gcl_check_status(status, !is_null(), kTypeSource, __LINE__)) return;
    GCL_StatusCapture capture(status);
    status.set_code(vob_type_get_master_kind(vob_handle(), dbid_, &out));
}

// Asks the cursor for a single entry and returns that as the supertype.
void VDL_TypeObjRep::supertype(GCL_Status& status, VDL_VobObject& out) const {
    if (!gcl_check_status(status, !is_null(), kTypeSource, __LINE__)) return;
    GCL_StatusCapture capture(status);
    VDL_VobCursor cursor(vob_);
    vob_dbid_t dbid = 0;
    int count = 0;
    if (status.set_code(vob_type_next_supertypes(vob_handle(), dbid_, cursor.cursor_address(), 1, &dbid, &count)) != 0)
        return;
    // A closed cursor, an empty batch and a dbid of 0 all mean that there is no supertype,
    // reported as VDL_ST_NOT_FOUND with the output unchanged.
    if (cursor.is_closed() || count < 1 || dbid == 0) {
        status.set_code(VDL_ST_NOT_FOUND);
        return;
    }
    out = VDL_VobObject(status, vob_, dbid);
}

// Goes straight to the base class and passes over the rename step of VDL_NamedObjRep, so a name in
// the update is not applied on this path.
void VDL_TypeObjRep::apply_update(GCL_Status& status, const VDL_Update& update, const GCL_String& comment) {
    VDL_VobObjectRep::apply_update(status, update, comment);
}

// Merges a second result into the first, and the earlier failure wins. Good plus failed gives the
// redefinition's failure; failed plus anything keeps the first one.
void VDL_TypeObjRep::settle(GCL_Status& status, const GCL_Status& redefinition) {
    if (status.is_ok() && !redefinition.is_ok()) status = redefinition;
}

void VDL_TypeObjRep::print_type(std::ostream& out) const {
    {
        GCL_IndentBlock named("Named Object");
        print_named(out);
    }
    // Fetched after the inner block has closed, so these lines are indented at the level of the
    // type object and not of the named part.
    const char* p = gcl_indent_prefix();
    GCL_Status status;
    int code = 0;
    master_kind(status, code);
    if (status.is_ok())
        out << p << "Master Kind: " << master_kind_name(code) << "\n";
    else
        out << p << "ERROR: Failed to get Master Kind." << "\n" << p << status.message().chars() << "\n";
    occurs(status, code);
    // A failure here prints nothing, whereas the master kind and globalness print an error line.
    if (status.is_ok()) out << p << "Occurs: " << occurs_name(code) << "\n";
    globalness(status, code);
    if (status.is_ok())
        out << p << "Globalness: " << globalness_name(code) << "\n";
    else
        out << p << "ERROR: Failed to get global." << "\n" << p << status.message().chars() << "\n";
}

void VDL_TypeObjRep::print(std::ostream& out) const {
    GCL_IndentBlock block("Type Object");
    print_type(out);
}

// The bound is written out by hand and has to change with the table: 3 gives the last name, while
// 4 or -1 gives the unknown text. The next two functions work the same way.
const char* occurs_name(int code) {
    static const char* const names[] = {"VOB_OCCURS_NULL", "VOB_OCCURS_VER_PER_ELEM", "VOB_OCCURS_VER_PER_BRANCH",
                                        "VOB_OCCURS_VER_PER_VER"};
    return code >= 0 && code <= 3 ? names[code] : "UNKNOWN OCCURS";
}

const char* globalness_name(int code) {
    static const char* const names[] = {"VOB_GLOBALNESS_NONE", "VOB_GLOBALNESS_GLOBAL", "VOB_GLOBALNESS_LOCAL",
                                        "VOB_GLOBALNESS_AS_IS"};
    return code >= 0 && code <= 3 ? names[code] : "UNKNOWN GLOBALNESS";
}

const char* master_kind_name(int code) {
    static const char* const names[] = {"VOB_MASTER_NULL", "VOB_MASTER_SHARED", "VOB_MASTER_UNSHARED"};
    // This table has three names, so its bound is 2 and not 3.
    return code >= 0 && code <= 2 ? names[code] : "UNKNOWN MASTER_KIND";
}

// ---- handles

VDL_VobObject::VDL_VobObject() : GCL_Handle<VDL_VobObjectRep>(VDL_VobObjectRep::null_body()) {}

VDL_VobObject::VDL_VobObject(GCL_Status& status, const VDL_ObjectSelector& selector)
    : GCL_Handle<VDL_VobObjectRep>(new VDL_VobObjectRep(status, selector)) {
    // The failed body is swapped for the shared null body, so the handle tests as null. The
    // constructor from a VOB and dbid does not do this.
    if (!status.is_ok()) *this = VDL_VobObject();
}

VDL_VobObject::VDL_VobObject(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid)
    : GCL_Handle<VDL_VobObjectRep>(new VDL_VobObjectRep(status, vob, dbid)) {}

VDL_NamedObj::VDL_NamedObj() : VDL_VobObject(VDL_NamedObjRep::null_body()) {}

// Starts without a body and leaves it to share_if to take over the other handle's body as a
// VDL_NamedObjRep. No object is looked up again.
VDL_NamedObj::VDL_NamedObj(const VDL_VobObject& other) : VDL_VobObject(NoBody{}) {
    share_if<VDL_NamedObjRep>(other);
}

VDL_NamedObj::VDL_NamedObj(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid, bool test)
    : VDL_VobObject(new VDL_NamedObjRep(status, vob, dbid, test)) {}

// When the name is not found the handle keeps its new, unbound body, so the status has to be
// checked.
VDL_NamedObj::VDL_NamedObj(GCL_Status& status, const VDL_Vob& vob, int meta_type, const GCL_String& name)
    : VDL_VobObject(new VDL_NamedObjRep(status, vob, meta_type, name)) {}

VDL_TypeObj::VDL_TypeObj() : VDL_NamedObj(VDL_TypeObjRep::null_body()) {}

VDL_TypeObj::VDL_TypeObj(const VDL_VobObject& other) : VDL_NamedObj(NoBody{}) { share_if<VDL_TypeObjRep>(other); }

VDL_TypeObj::VDL_TypeObj(GCL_Status& status, const VDL_Vob& vob, int meta_type, const GCL_String& name)
    : VDL_NamedObj(new VDL_TypeObjRep(status, vob, meta_type, name)) {}

// Passes false for the test, so the meta type behind the dbid is not checked here.
VDL_TypeObj::VDL_TypeObj(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid)
    : VDL_NamedObj(new VDL_TypeObjRep(status, vob, dbid, false)) {}
