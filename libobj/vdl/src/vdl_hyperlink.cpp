// Hyperlinks, arrows and composites, and the "vdl/hyperlink" catalogue.
#include "vdl_hyperlink.h"

#include <cstdio>
#include <cstring>
#include <ostream>

#include "gcl_debug.h"
#include "gcl_stgarea.h"
#include "vdl_file_sys_obj.h"
#include "vdl_internal.h"
#include "vdl_view_tag.h"

namespace {

constexpr size_t kBuffer = 1024;
// Size given to the scratch areas that back one formatting or lookup call. Text placed in an area
// has to be taken out before the area goes out of scope.
constexpr size_t kAreaSize = 4096;
const char* const kRepSource = "\\libobj\\vdl\\vdl_hyperlink_rep";
const char* const kArrowSource = "\\libobj\\vdl\\vdl_hyperlink_arrow";
const char* const kArrowRepSource = "\\libobj\\vdl\\vdl_hyperlink_arrow_rep";

const char* const kTexts[] = {
    "Object at source end of hyperlink is unavailable.\n",
    "Object at destination end of hyperlink is unavailable.\n",
    "There is no object at the source end of the hyperlink.\n",
};
// Runs parallel to kTexts, so id 1 belongs to the first text; a new message needs an entry in both
// arrays and matching numbers in kTable.
const uint16_t kIds[] = {1, 2, 3};
const msg_table kTable = {"vdl_libobj", "vdl/hyperlink", 3, 3, kTexts, kIds};

void hlink_print(int index) { vdl_print(&kTable, index); }

// The name of an end for the outside formatting: its selector in the view
// tag, else its cached selector; none for a null object or an empty
// selector.
GCL_String end_name(const VDL_VobObject& object, const VDL_ViewTag& view_tag) {
    if (object.is_null()) return GCL_String();
    // A local status, so trouble with finding a name does not reach the caller of describe().
    GCL_Status status;
    VDL_ObjectSelector selector;
    object.selector(status, view_tag, selector);
    if (!status.is_ok()) selector = object.selector();
    return selector.text();
}


}  // namespace

extern "C" const msg_table* _vdl_hyperlink_vdl_msg_table_adr(void) { return &kTable; }

// ---- VDL_HyperlinkRep

VDL_HyperlinkRep::VDL_HyperlinkRep(GCL_Status& status, const VDL_Vob& vob, vob_hlink_handle_t handle) {
    GCL_StatusCapture capture(status);
    vob_handle_t found = nullptr;
    vob_dbid_t dbid = 0;
    if (status.set_code(vob_hlink_hlinkh_get_hlink(vob.vob_handle(), handle, &found, &dbid)) != 0) return;
    // There is a single candidate VOB here, so it is passed for both.
    bind(status, found, dbid, vob, vob);
}

VDL_HyperlinkRep::VDL_HyperlinkRep(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid)
    : VDL_VobObjectRep(status, vob, dbid) {}

// Looks up an existing hyperlink of the given type between two objects. The link may be recorded
// in the VOB of either object, so both are offered to bind.
VDL_HyperlinkRep::VDL_HyperlinkRep(GCL_Status& status, const VDL_VobObject& first, const VDL_VobObject& second,
                                   const VDL_HyperlinkType& type) {
    GCL_StatusCapture capture(status);
    vob_handle_t found = nullptr;
    vob_dbid_t dbid = 0;
    if (status.set_code(vob_obj_find_hlink(first.vob().vob_handle(), first.dbid(), second.vob().vob_handle(),
                                           second.dbid(), type.dbid(), &found, &dbid)) != 0)
        return;
    bind(status, found, dbid, first.vob(), second.vob());
}

// Same lookup, with the type named by a well-known number instead of a type object.
VDL_HyperlinkRep::VDL_HyperlinkRep(GCL_Status& status, const VDL_VobObject& first, const VDL_VobObject& second,
                                   int well_known) {
    GCL_StatusCapture capture(status);
    vob_handle_t found = nullptr;
    vob_dbid_t dbid = 0;
    if (status.set_code(vob_obj_find_wk_hlink(first.vob().vob_handle(), first.dbid(), second.vob().vob_handle(),
                                              second.dbid(), well_known, &found, &dbid)) != 0)
        return;
    bind(status, found, dbid, first.vob(), second.vob());
}

// The cached information belongs to this body.
VDL_HyperlinkRep::~VDL_HyperlinkRep() { delete info_; }

VDL_HyperlinkRep* VDL_HyperlinkRep::null_body() {
    static VDL_HyperlinkRep* const body = vdl_make_null_body<VDL_HyperlinkRep>();
    return body;
}

// Binds to the VOB the lookup answered with. If its raw handle equals that of a VOB object at
// hand, that object is reused; a new VDL_Vob is built only when neither matches.
void VDL_HyperlinkRep::bind(GCL_Status& status, vob_handle_t handle, vob_dbid_t dbid, const VDL_Vob& first,
                            const VDL_Vob& second) {
    if (handle == first.vob_handle()) {
        set(status, first, dbid);
    } else if (handle == second.vob_handle()) {
        set(status, second, dbid);
    } else {
        const VDL_Vob vob(status, handle);
        if (status.is_ok()) set(status, vob, dbid);
    }
}

// Loads the hyperlink's record on first use and keeps it while the object cache's generation is
// unchanged. The body owns the result: a later info() call may delete it when the stamp is stale,
// so callers must not hold the pointer across calls that can end up here. Returns null with a
// failure status for a null body or a failed load.
const vob_hlink_info_s* VDL_HyperlinkRep::info(GCL_Status& status) const {
    if (!gcl_check_status(status, !is_null(), kRepSource, __LINE__)) return nullptr;
    if (info_ && !VDL_VobObjectCache::is_current(stamp_)) {
        delete info_;
        info_ = nullptr;
    }
    if (info_) {
        status.clear();
        return info_->record();
    }
    // The holder supplies both the record and the storage area used to fill it, so the two live
    // and die together.
    auto* holder = new VDL_HlinkInfoStg(vob_);
    GCL_StatusCapture capture(status);
    const int rc = vob_hlink_get_info(vob_handle(), dbid_, holder->area(), holder->record());
    if (rc != 0) {
        // The holder is stored only after a successful load; after a failure info_ stays null and
        // the next call tries again.
        delete holder;
        status.set_code(rc);
        return nullptr;
    }
    info_ = holder;
    // Ties the record to the current generation, which the staleness test at the top compares
    // against.
    stamp_ = VDL_VobObjectCache::current_generation();
    status.clear();
    return info_->record();
}

// Finds the object at one end and returns it as the most specific kind that fits. The output is
// emptied first, so early returns leave no object from a previous call in it.
void VDL_HyperlinkRep::end_object(GCL_Status& status, bool from, VDL_VobObject& out) const {
    out = VDL_VobObject();
    const vob_hlink_info_s* record = info(status);
    if (!record) return;
    GCL_StatusCapture capture(status);
    // An end marked unavailable is an error with a message, which is different from an end that
    // has no object at all.
    if (from ? record->from_unavailable : record->to_unavailable) {
        hlink_print(from ? VDL_HLINK_MSG_FROM_UNAVAILABLE : VDL_HLINK_MSG_TO_UNAVAILABLE);
        status.set_code(VDL_ST_FAILURE);
        return;
    }
    const vob_dbid_t object = from ? record->from_obj : record->to_obj;
    // The ends differ here. No object at the source is VDL_ST_NOT_FOUND with a message, while no
    // object at the destination is a normal result: OK status and an empty out. Callers of
    // to_object must therefore test the object as well as the status.
    if (object == 0) {
        if (from) {
            hlink_print(VDL_HLINK_MSG_NO_FROM_OBJECT);
            status.set_code(VDL_ST_NOT_FOUND);
        } else {
            status.clear();
        }
        return;
    }
    const vob_handle_t handle = from ? record->from_vob : record->to_vob;
    VDL_Vob vob = vob_;
    // Database ids go with a VOB, so an end recorded under another handle needs its own VDL_Vob
    // before the id can be used.
    if (handle != vob_handle()) {
        vob = VDL_Vob(status, handle);
        if (!status.is_ok()) return;
    }
    // The first kind whose meta-type fits: a file-system object, a named
    // object, any object.
    const VDL_FileSysObj file_sys(status, vob, object, true);
    // Only a wrong kind moves the search on. Any other code, success or real failure, ends it
    // here, and the status tells the caller which it was.
    if (status.code() != VDL_ST_WRONG_KIND) {
        out = file_sys;
        return;
    }
    const VDL_NamedObj named(status, vob, object, true);
    if (status.code() != VDL_ST_WRONG_KIND) {
        out = named;
        return;
    }
    // The last resort makes no demand on the kind.
    out = VDL_VobObject(status, vob, object);
}

// Splits the source object into its VOB and id. If the lookup fails, both outputs come from an
// empty object, so the status must be read first.
void VDL_HyperlinkRep::from_end(GCL_Status& status, VDL_Vob& vob, vob_dbid_t& dbid) const {
    VDL_VobObject object;
    from_object(status, object);
    vob = object.vob();
    dbid = object.dbid();
}

// For a destination without an object the status is OK, and the values are those of an empty
// object.
void VDL_HyperlinkRep::to_end(GCL_Status& status, VDL_Vob& vob, vob_dbid_t& dbid) const {
    VDL_VobObject object;
    to_object(status, object);
    vob = object.vob();
    dbid = object.dbid();
}

// Reads the text stored at one end. It does not look at the end's object, so a link that has text
// but no object there still answers.
void VDL_HyperlinkRep::end_text(GCL_Status& status, bool from, GCL_String& out) const {
    const vob_hlink_info_s* record = info(status);
    if (!record) return;
    GCL_StatusCapture capture(status);
    if (from ? record->from_unavailable : record->to_unavailable) {
        hlink_print(from ? VDL_HLINK_MSG_FROM_UNAVAILABLE : VDL_HLINK_MSG_TO_UNAVAILABLE);
        status.set_code(VDL_ST_FAILURE);
        return;
    }
    // No stored text becomes an empty string with an OK status.
    const char* text = from ? record->from_text : record->to_text;
    out = GCL_String(text ? text : "");
    status.clear();
}

void VDL_HyperlinkRep::from_text(GCL_Status& status, GCL_String& out) const { end_text(status, true, out); }
void VDL_HyperlinkRep::to_text(GCL_Status& status, GCL_String& out) const { end_text(status, false, out); }

// The record holds one type id for each end, and an id is usable only together with its own VOB.
// The method picks an end that is available and lies in this hyperlink's VOB. If the source is in
// another VOB and the destination is in this one, the first test fails and to_hltype is used.
void VDL_HyperlinkRep::type(GCL_Status& status, VDL_HyperlinkType& out) const {
    const vob_hlink_info_s* record = info(status);
    if (!record) return;
    GCL_StatusCapture capture(status);
    if (record->type_unavailable == 0) {
        if (record->from_unavailable == 0 && record->from_vob == vob_handle()) {
            out = VDL_HyperlinkType(status, vob_, record->from_hltype);
            return;
        }
        if (record->to_unavailable == 0 && record->to_vob == vob_handle()) {
            out = VDL_HyperlinkType(status, vob_, record->to_hltype);
            return;
        }
    }
    hlink_print(VDL_HLINK_MSG_FROM_UNAVAILABLE);
    status.set_code(VDL_ST_FAILURE);
    if (record->type_unavailable == 0) out = VDL_HyperlinkType();
}

// Builds type name, database id and mount directory, joined by @. A type named Merge, id 1234 and
// directory /vobs/src give Merge@1234@/vobs/src. Since out is assigned last, any failure leaves it
// empty.
void VDL_HyperlinkRep::id_string(GCL_Status& status, GCL_String& out) const {
    out = GCL_String();
    VDL_HyperlinkType hltype;
    type(status, hltype);
    if (!status.is_ok()) return;
    GCL_String name;
    hltype.name(status, name);
    if (!status.is_ok()) return;
    // The longest 32-bit int takes 11 characters, so two @ signs and the terminator bring the need
    // to 14 bytes.
    char number[32];
    std::snprintf(number, sizeof number, "@%d@", static_cast<int>(dbid_));
    GCL_String dir;
    vob_.mount_dir(status, dir);
    if (!status.is_ok()) return;
    name.append(number);
    name.append(dir.chars());
    out = name;
}

// Formats the link for display, with both ends or with one, depending on mode. The ends are
// resolved and named first, then the raw record goes to the formatter together with those names.
void VDL_HyperlinkRep::describe(GCL_Status& status, GCL_String& out, const VDL_ViewTag& view_tag, int mode) const {
    // The formatter is given this area to work in, so it has to stay alive until out is built from
    // text.
    const GCL_StgArea area(kAreaSize);
    out = GCL_String();
    GCL_String from_name;
    GCL_String to_name;
    // Both ends must resolve; a failure at either one leaves out empty. A destination without an
    // object passes, and end_name then returns an empty name for it.
    if (mode == VDL_HLINK_DESCRIBE_BOTH) {
        VDL_VobObject from;
        VDL_VobObject to;
        from_object(status, from);
        if (!status.is_ok()) return;
        to_object(status, to);
        if (!status.is_ok()) return;
        from_name = end_name(from, view_tag);
        to_name = end_name(to, view_tag);
    } else {
        VDL_VobObject end;
        // Any mode other than the both and from values is handled as the destination end.
        if (mode == VDL_HLINK_DESCRIBE_FROM)
            from_object(status, end);
        else
            to_object(status, end);
        if (!status.is_ok()) return;
        // With a single end, from_name carries the name whichever end was chosen.
        from_name = end_name(end, view_tag);
    }
    // Fetched only after the ends are resolved. Those lookups call info() themselves and may
    // delete a stale record, so a pointer taken earlier could dangle.
    const vob_hlink_info_s* record = info(status);
    if (!record) return;
    GCL_StatusCapture capture(status);
    char* text = nullptr;
    const int rc = mode == VDL_HLINK_DESCRIBE_BOTH
                       ? vob_hlink_fmt_info(record, vdl_or_null(from_name), vdl_or_null(to_name), area.area(), &text)
                       : vob_hlink_fmt_single_ended_info(record, mode == VDL_HLINK_DESCRIBE_FROM ? 1 : 0,
                                                         vdl_or_null(from_name), area.area(), &text);
    if (status.set_code(rc) != 0) return;
    // A formatter that succeeds without text leaves out empty, and the status is still OK.
    if (text) out = GCL_String(text);
    status.clear();
}

// Asks the VOB for the selector text and falls back to the base class when that fails. The failing
// code is not stored, so the status reflects the fallback.
void VDL_HyperlinkRep::selector(GCL_Status& status, const VDL_ViewTag& view_tag, VDL_ObjectSelector& out) {
    char buf[kBuffer] = "";
    {
        // The capture is confined to this block and is gone before the selector below is built
        // with the same status.
        GCL_StatusCapture capture(status);
        if (vob_obj_get_selector(vob_handle(), dbid_, sizeof buf, buf) != 0) {
            VDL_VobObjectRep::selector(status, view_tag, out);
            return;
        }
    }
    out = VDL_ObjectSelector(status, GCL_String(buf));
}

// Every part is looked up and reported separately: a failed lookup prints two error lines and
// printing goes on with the next part.
void VDL_HyperlinkRep::print(std::ostream& out) const {
    GCL_IndentBlock block("Hyperlink");
    VDL_VobObjectRep::print(out);
    const char* p = gcl_indent_prefix();
    auto failed = [&](const char* line, const GCL_Status& status) {
        out << p << line << "\n" << p << status.message().chars() << "\n";
    };
    GCL_Status status;
    GCL_String text;
    // creation_comment is not callable on a const object, hence the cast.
    const_cast<VDL_HyperlinkRep*>(this)->creation_comment(status, text);
    if (status.is_ok())
        out << p << "Comments: " << text.chars() << "\n";
    else
        failed("ERROR: Failed to get comments .", status);
    VDL_HyperlinkType hltype;
    type(status, hltype);
    if (status.is_ok()) {
        out << p << "Hyperlink Type:";
        hltype.rep()->print(out);
    } else {
        failed("ERROR: Failed to get link type.", status);
    }
    VDL_VobObject end;
    from_object(status, end);
    if (status.is_ok()) {
        out << p << "From Object:";
        end.rep()->print(out);
    } else {
        failed("ERROR: Failed to get from object.", status);
    }
    // Reusing end is fine, because end_object empties it before doing anything else, so the source
    // object cannot show up as the destination.
    to_object(status, end);
    if (status.is_ok()) {
        out << p << "To Object: ";
        end.rep()->print(out);
    } else {
        failed("ERROR: Failed to get to object.", status);
    }
    from_text(status, text);
    if (status.is_ok())
        out << p << "From String: " << text.chars() << "\n";
    else
        failed("ERROR: Failed to from string .", status);
    to_text(status, text);
    if (status.is_ok())
        out << p << "To String: " << text.chars() << "\n";
    else
        failed("ERROR: Failed to to string.", status);
}

// ---- VDL_Hyperlink

VDL_Hyperlink::VDL_Hyperlink() : VDL_VobObject(VDL_HyperlinkRep::null_body()) {}

VDL_Hyperlink::VDL_Hyperlink(const VDL_VobObject& other) : VDL_VobObject(NoBody{}) {
    share_if<VDL_HyperlinkRep>(other);
}

VDL_Hyperlink::VDL_Hyperlink(GCL_Status& status, const VDL_Vob& vob, vob_hlink_handle_t handle)
    : VDL_VobObject(new VDL_HyperlinkRep(status, vob, handle)) {}

VDL_Hyperlink::VDL_Hyperlink(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid)
    : VDL_VobObject(new VDL_HyperlinkRep(status, vob, dbid)) {}

VDL_Hyperlink::VDL_Hyperlink(GCL_Status& status, const VDL_VobObject& first, const VDL_VobObject& second,
                             const VDL_HyperlinkType& type)
    : VDL_VobObject(new VDL_HyperlinkRep(status, first, second, type)) {}

VDL_Hyperlink::VDL_Hyperlink(GCL_Status& status, const VDL_VobObject& first, const VDL_VobObject& second,
                             int well_known)
    : VDL_VobObject(new VDL_HyperlinkRep(status, first, second, well_known)) {}

// ---- VDL_HyperlinkArrowRep

VDL_HyperlinkArrowRep::~VDL_HyperlinkArrowRep() { delete record_; }

VDL_HyperlinkArrowRep* VDL_HyperlinkArrowRep::null_body() {
    static VDL_HyperlinkArrowRep* const body = vdl_make_null_body<VDL_HyperlinkArrowRep>();
    return body;
}

// Null is judged by content, not by comparison with the shared null body: an arrow built with a
// null handle or a null VOB counts as null too.
bool VDL_HyperlinkArrowRep::is_null() const { return handle_ == nullptr || vob_.is_null(); }

// Two arrows are equal when VOB and handle agree; the fetched records are not compared, so nothing
// is loaded.
bool VDL_HyperlinkArrowRep::equals(const GCL_Body* other) const {
    const auto* o = dynamic_cast<const VDL_HyperlinkArrowRep*>(other);
    return o && vob_ == o->vob_ && handle_ == o->handle_;
}

// Caches the arrow's record in the same way as VDL_HyperlinkRep::info(), stamped with the cache
// generation. The body owns the record, and a later call may delete a stale one, so the pointer is
// for immediate use.
const vob_hlink_arrow_s* VDL_HyperlinkArrowRep::record(GCL_Status& status) const {
    if (!gcl_check_status(status, !is_null(), kArrowRepSource, __LINE__)) return nullptr;
    if (record_ && !VDL_VobObjectCache::is_current(stamp_)) {
        delete record_;
        record_ = nullptr;
    }
    if (record_) {
        status.clear();
        return record_;
    }
    GCL_StatusCapture capture(status);
    // Filled on the stack first, so a failed call has nothing to free and record_ stays null.
    vob_hlink_arrow_s fetched{};
    if (status.set_code(vob_hlink_hlinkh_get_arrow(vob_.vob_handle(), handle_, &fetched)) != 0) return nullptr;
    stamp_ = VDL_VobObjectCache::current_generation();
    record_ = new vob_hlink_arrow_s(fetched);
    status.clear();
    return record_;
}

// The arrow names its ends by OID, so an end must be translated into a VOB and database id. The
// remote argument says whether another VOB may be consulted for that.
void VDL_HyperlinkArrowRep::end_object(GCL_Status& status, bool from, VDL_VobObject& out, bool remote) const {
    out = VDL_VobObject();
    const vob_hlink_arrow_s* arrow = record(status);
    if (!arrow) return;
    GCL_StatusCapture capture(status);
    const VDL_Oid object_oid(from ? arrow->from_obj : arrow->to_obj);
    const VDL_Vob end_vob(status, VDL_Oid(from ? arrow->from_vob : arrow->to_vob), false);
    if (!status.is_ok()) return;
    vob_dbid_t dbid = 0;
    // An end in the arrow's own VOB needs just one step, from object OID to database id.
    if (end_vob == vob_) {
        if (status.set_code(vob_obj_oid_to_dbid(vob_.vob_handle(), &object_oid.value(), &dbid)) != 0) return;
        out = VDL_VobObject(status, vob_, dbid);
        return;
    }
    // Without permission to go further this is a plain failure with no message.
    // VDL_HyperlinkCompositeRep relies on it to try the cheap local route first.
    if (!remote) {
        status.set_code(VDL_ST_FAILURE);
        return;
    }
    // The hyperlink's information in the other VOB names the end there.
    const GCL_StgArea area(kAreaSize);
    vob_dbid_t hlink = 0;
    // Two steps in the other VOB: the hyperlink's OID gives its id there, and the hyperlink's
    // record, read with that id, gives the id of the end. The object's own OID is not used on this
    // path.
    if (status.set_code(vob_obj_oid_to_dbid(end_vob.vob_handle(), &arrow->hlink, &hlink)) != 0) return;
    vob_hlink_info_s info{};
    if (status.set_code(vob_hlink_get_info(end_vob.vob_handle(), hlink, area.area(), &info)) != 0) return;
    // The record can be readable while the end it describes is not.
    if ((from ? info.from_unavailable : info.to_unavailable) != 0) {
        status.set_code(VDL_ST_FAILURE);
        return;
    }
    out = VDL_VobObject(status, end_vob, from ? info.from_obj : info.to_obj);
}

// Finds the hyperlink the arrow stands for. If it is recorded in the arrow's VOB, the handle is
// enough; otherwise remote must be true and the link is looked up by OID in its own VOB.
void VDL_HyperlinkArrowRep::hyperlink(GCL_Status& status, VDL_Hyperlink& out, bool remote) const {
    out = VDL_Hyperlink();
    const vob_hlink_arrow_s* arrow = record(status);
    if (!arrow) return;
    GCL_StatusCapture capture(status);
    const VDL_Vob hlink_vob(status, VDL_Oid(arrow->hlink_vob), false);
    if (!status.is_ok()) return;
    if (hlink_vob == vob_) {
        // Goes through a local so that out stays an empty hyperlink if the construction fails.
        const VDL_Hyperlink found(status, vob_, handle_);
        if (status.is_ok()) out = found;
        return;
    }
    if (!remote) {
        status.set_code(VDL_ST_FAILURE);
        return;
    }
    const GCL_StgArea area(kAreaSize);
    vob_dbid_t hlink = 0;
    if (status.set_code(vob_obj_oid_to_dbid(hlink_vob.vob_handle(), &arrow->hlink, &hlink)) != 0) return;
    vob_hlink_info_s info{};
    if (status.set_code(vob_hlink_get_info(hlink_vob.vob_handle(), hlink, area.area(), &info)) != 0) return;
    if (info.from_unavailable != 0) {
        status.set_code(VDL_ST_FAILURE);
        return;
    }
    // Built from the id in the record, because handle_ goes with vob_ and this link is in another
    // VOB.
    out = VDL_Hyperlink(status, hlink_vob, info.hlink);
}

void VDL_HyperlinkArrowRep::print(std::ostream& out) const {
    GCL_IndentBlock block("Hyperlink Arrow");
    vob_.rep()->print(out);
    out << gcl_indent_prefix() << "Hyperlink Handle: "
        << static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle_)) << "\n";
}

// ---- VDL_HyperlinkArrow

VDL_HyperlinkArrow::VDL_HyperlinkArrow() : GCL_Handle<VDL_HyperlinkArrowRep>(VDL_HyperlinkArrowRep::null_body()) {}

// Stores the pair and reports success without contacting the VOB. A null or unknown handle comes
// to light at the first call that needs the record.
VDL_HyperlinkArrow::VDL_HyperlinkArrow(GCL_Status& status, const VDL_Vob& vob, vob_hlink_handle_t handle)
    : GCL_Handle<VDL_HyperlinkArrowRep>(new VDL_HyperlinkArrowRep(vob, handle)) {
    status.clear();
}

// Answers from the stored VOB without loading the record; out is not written when the arrow is
// null.
void VDL_HyperlinkArrow::vob(GCL_Status& status, VDL_Vob& out) const {
    if (!gcl_check_status(status, !rep()->is_null(), kArrowSource, __LINE__)) return;
    out = rep()->vob();
}

void VDL_HyperlinkArrow::hlink_handle(GCL_Status& status, vob_hlink_handle_t& out) const {
    if (!gcl_check_status(status, !rep()->is_null(), kArrowSource, __LINE__)) return;
    out = rep()->hlink_handle();
}

// The record call sets the status, and out changes only if there is a record.
void VDL_HyperlinkArrow::hyperlink_type_dbid(GCL_Status& status, vob_dbid_t& out) const {
    if (const vob_hlink_arrow_s* arrow = rep()->record(status)) out = arrow->hltype;
}

// Shared by the six OID getters below; the member pointer picks the field to return.
void VDL_HyperlinkArrow::oid_field(GCL_Status& status, tbs_oid_t vob_hlink_arrow_s::*field, VDL_Oid& out) const {
    if (const vob_hlink_arrow_s* arrow = rep()->record(status)) out = VDL_Oid(arrow->*field);
}

void VDL_HyperlinkArrow::hyperlink_vob_oid(GCL_Status& s, VDL_Oid& o) const { oid_field(s, &vob_hlink_arrow_s::hlink_vob, o); }
void VDL_HyperlinkArrow::hyperlink_oid(GCL_Status& s, VDL_Oid& o) const { oid_field(s, &vob_hlink_arrow_s::hlink, o); }
void VDL_HyperlinkArrow::from_vob_oid(GCL_Status& s, VDL_Oid& o) const { oid_field(s, &vob_hlink_arrow_s::from_vob, o); }
void VDL_HyperlinkArrow::from_object_oid(GCL_Status& s, VDL_Oid& o) const { oid_field(s, &vob_hlink_arrow_s::from_obj, o); }
void VDL_HyperlinkArrow::to_vob_oid(GCL_Status& s, VDL_Oid& o) const { oid_field(s, &vob_hlink_arrow_s::to_vob, o); }
void VDL_HyperlinkArrow::to_object_oid(GCL_Status& s, VDL_Oid& o) const { oid_field(s, &vob_hlink_arrow_s::to_obj, o); }

// ---- VDL_HyperlinkCompositeRep

VDL_HyperlinkCompositeRep::~VDL_HyperlinkCompositeRep() = default;

VDL_HyperlinkCompositeRep* VDL_HyperlinkCompositeRep::null_body() {
    static VDL_HyperlinkCompositeRep* const body = vdl_make_null_body<VDL_HyperlinkCompositeRep>();
    return body;
}

// The arrow's own body answers; asking an empty arrow for its VOB would
// fail its check and log an internal error on every call.
bool VDL_HyperlinkCompositeRep::is_null() const { return arrow_.rep()->is_null(); }

// The arrows are compared first, so no OID is requested when they differ. The casts are there
// because oid() is not const.
bool VDL_HyperlinkCompositeRep::equals(const GCL_Body* other) const {
    const auto* o = dynamic_cast<const VDL_HyperlinkCompositeRep*>(other);
    if (!o || !(arrow_ == o->arrow_)) return false;
    return const_cast<VDL_Hyperlink&>(hyperlink_).oid() == const_cast<VDL_Hyperlink&>(o->hyperlink_).oid();
}

// Turns the arrow into a hyperlink the first time one is needed and keeps it for later calls.
// Passing true allows a lookup in another VOB. A failed lookup leaves hyperlink_ empty, so the
// next call tries again.
bool VDL_HyperlinkCompositeRep::resolve(GCL_Status& status) {
    if (holds_hyperlink()) {
        status.clear();
        return true;
    }
    arrow_.hyperlink(status, hyperlink_, true);
    return status.is_ok();
}

// When resolving fails, out receives the empty hyperlink and the status holds the reason.
void VDL_HyperlinkCompositeRep::hyperlink(GCL_Status& status, VDL_Hyperlink& out) {
    resolve(status);
    out = hyperlink_;
}

// Does not resolve the hyperlink, because the arrow's type id and VOB are enough to build the
// type. Failure at any of the three steps leaves an empty type in out.
void VDL_HyperlinkCompositeRep::type(GCL_Status& status, VDL_HyperlinkType& out) {
    if (holds_hyperlink()) {
        hyperlink_.type(status, out);
        return;
    }
    vob_dbid_t dbid = 0;
    VDL_Vob vob;
    arrow_.hyperlink_type_dbid(status, dbid);
    if (status.is_ok()) arrow_.vob(status, vob);
    if (status.is_ok()) {
        const VDL_HyperlinkType found(status, vob, dbid);
        if (status.is_ok()) {
            out = found;
            return;
        }
    }
    out = VDL_HyperlinkType();
}

// Tries three sources in order of cost: a hyperlink already held, the arrow within its own VOB,
// then the resolved hyperlink. For an end in another VOB the arrow attempt fails because remote is
// false, resolve() overwrites that status, and the hyperlink gives the answer.
void VDL_HyperlinkCompositeRep::end_object(GCL_Status& status, bool from, VDL_VobObject& out) {
    if (!holds_hyperlink()) {
        if (from)
            arrow_.from_object(status, out, false);
        else
            arrow_.to_object(status, out, false);
        if (status.is_ok()) return;
        if (!resolve(status)) {
            out = VDL_VobObject();
            return;
        }
    }
    if (from)
        hyperlink_.from_object(status, out);
    else
        hyperlink_.to_object(status, out);
}

// The arrow offers no end texts, so the hyperlink is needed here. On failure out is emptied and
// the status from resolve() is kept.
void VDL_HyperlinkCompositeRep::from_text(GCL_Status& status, GCL_String& out) {
    if (!resolve(status)) {
        out = GCL_String();
        return;
    }
    hyperlink_.from_text(status, out);
}

void VDL_HyperlinkCompositeRep::to_text(GCL_Status& status, GCL_String& out) {
    if (!resolve(status)) {
        out = GCL_String();
        return;
    }
    hyperlink_.to_text(status, out);
}

// The id is composed from the hyperlink's type, id and mount directory, so this too resolves
// first.
void VDL_HyperlinkCompositeRep::id_string(GCL_Status& status, GCL_String& out) {
    if (!resolve(status)) {
        out = GCL_String();
        return;
    }
    hyperlink_.id_string(status, out);
}

void VDL_HyperlinkCompositeRep::describe(GCL_Status& status, GCL_String& out, const VDL_ViewTag& view_tag, int mode) {
    if (!resolve(status)) {
        out = GCL_String();
        return;
    }
    hyperlink_.describe(status, out, view_tag, mode);
}

// Shows the present state and does not resolve, so printing neither triggers a lookup nor changes
// the composite.
void VDL_HyperlinkCompositeRep::print(std::ostream& out) const {
    GCL_IndentBlock block("Hyperlink Composite");
    arrow_.rep()->print(out);
    if (holds_hyperlink())
        hyperlink_.rep()->print(out);
    else
        out << gcl_indent_prefix() << "Hyperlink Object is currently NULL" << "\n";
}

// ---- VDL_HyperlinkComposite

VDL_HyperlinkComposite::VDL_HyperlinkComposite()
    : GCL_Handle<VDL_HyperlinkCompositeRep>(VDL_HyperlinkCompositeRep::null_body()) {}

// Starts with the arrow alone; the empty hyperlink is filled in by resolve(). The status comes
// from the arrow's constructor, which reports success without checking the handle.
VDL_HyperlinkComposite::VDL_HyperlinkComposite(GCL_Status& status, const VDL_Vob& vob, vob_hlink_handle_t handle)
    : GCL_Handle<VDL_HyperlinkCompositeRep>(
          new VDL_HyperlinkCompositeRep(VDL_HyperlinkArrow(status, vob, handle), VDL_Hyperlink())) {}

// Starts from a known hyperlink with an empty arrow, so there is nothing to look up.
VDL_HyperlinkComposite::VDL_HyperlinkComposite(GCL_Status& status, const VDL_Hyperlink& hyperlink)
    : GCL_Handle<VDL_HyperlinkCompositeRep>(new VDL_HyperlinkCompositeRep(VDL_HyperlinkArrow(), hyperlink)) {
    status.clear();
}
