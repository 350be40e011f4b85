// File-system objects and elements.
#include "vdl_file_sys_obj.h"

#include <cstring>
#include <ostream>

#include "fileutl.h"
#include "gcl_debug.h"
#include "pfm.h"
#include "vdl_internal.h"

namespace {

// Size of the stack buffers for pathnames and their parts. The calls that fill them get the size
// through sizeof, so a change here reaches them too.
constexpr size_t kBuffer = 1024;
// Upper limit of trigger types fetched per call in triggers(); longer lists take several calls on
// one cursor.
constexpr int kTriggerBatch = 16;
// The two flag sets differ in the version extension bit alone, 770 - 768 = 2.
constexpr int kPathFlags = VOB_PN_ROOTED | VOB_PN_VOB_TAG | VOB_PN_VERSION_EXT;  // 770
constexpr int kPathFlagsWithoutVersion = VOB_PN_ROOTED | VOB_PN_VOB_TAG;     // 768
// Indexes into the catalogue returned by vdl_catalogue(); they have to follow any renumbering
// there.
constexpr int kMsgBadElement = 2;
constexpr int kMsgNoElementMetaType = 3;
constexpr int kMsgNoFileSysMetaType = 45;
constexpr int kMsgBadFileSys = 46;
const char* const kPrintViewTag = "mainline";




}  // namespace

// The list contains both element kinds (2, 5) and the three version kinds (3, 6, 8), so an object
// that passes either test below passes this one too.
bool vdl_is_file_sys_meta_type(int m) {
    switch (m) {
    case 2: case 3: case 5: case 6: case 7: case 8: case 9: case 11: case 26:
        return true;
    default:
        return false;
    }
}
bool vdl_is_element_meta_type(int m) { return m == 2 || m == 5; }
bool vdl_is_version_meta_type(int m) { return m == 3 || m == 6 || m == 8; }

// ---- VDL_FileSysObjRep

VDL_FileSysObjRep::VDL_FileSysObjRep(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid, bool check)
    : VDL_FileSysObjRep(status, vob, 0, dbid, check) {}

// A nonzero expected kind goes to the base constructor and ends the work here. With expected 0 and
// check true, a kind outside the list gives VDL_ST_WRONG_KIND without a message. That lets callers
// probe: the lookup of a hyperlink's end tries this class first and moves on to other kinds on
// exactly that code.
VDL_FileSysObjRep::VDL_FileSysObjRep(GCL_Status& status, const VDL_Vob& vob, int expected, vob_dbid_t dbid,
                                     bool check)
    : VDL_VobObjectRep(status, vob, dbid, expected) {
    if (expected != 0 || !check) return;
    int found = 0;
    meta_type(status, found);
    if (status.is_ok() && !vdl_is_file_sys_meta_type(found)) status.set_code(VDL_ST_WRONG_KIND);
}

// Here the caller asked for a file-system object by name, so a wrong kind is reported with a
// message and VDL_ST_BAD_KIND, and the body is emptied.
VDL_FileSysObjRep::VDL_FileSysObjRep(GCL_Status& status, const VDL_ObjectSelector& selector) {
    int found = 0;
    resolve_file_sys(status, selector, found);
    if (!status.is_ok() || vdl_is_file_sys_meta_type(found)) return;
    GCL_StatusCapture capture(status);
    clear();
    status.set_code(VDL_ST_BAD_KIND);
    vdl_print(vdl_catalogue(), kMsgBadFileSys, vob_utl_mtype_to_str(found));
}

VDL_FileSysObjRep::~VDL_FileSysObjRep() = default;

// The function-local static is built on the first call and then shared by default-constructed
// handles.
VDL_FileSysObjRep* VDL_FileSysObjRep::null_body() {
    static VDL_FileSysObjRep* const body = vdl_make_null_body<VDL_FileSysObjRep>();
    return body;
}

// Binds the body to whatever the selector names and reports its kind in found, without judging
// that kind; callers compare found with their own list. On failure found may keep the value it
// came in with.
void VDL_FileSysObjRep::resolve_file_sys(GCL_Status& status, const VDL_ObjectSelector& selector, int& found) {
    GCL_StatusCapture capture(status);
    VDL_ObjSelKind kind;
    selector.kind(kind);
    if (kind == VOB_OBJSEL_DEFAULT || kind == VOB_OBJSEL_PNAME) {
        vob_handle_t handle = nullptr;
        vob_dbid_t dbid = 0;
        int mtype = 0;
        // For names, one call yields the VOB handle, the database id and the meta-type, so the
        // separate meta_type lookup at the end is not needed on this path.
        if (status.set_code(vob_resolve_general(selector.text().chars(), 0, nullptr, 0, &handle, &dbid, nullptr,
                                                &mtype, nullptr, nullptr, nullptr)) != 0)
            return;
        const VDL_Vob vob(status, handle);
        if (!status.is_ok()) return;
        found = mtype;
        set(status, vob, dbid);
        meta_type_ = mtype;
        selector_ = selector;
        return;
    }
    if (kind == VOB_OBJSEL_OID || kind == VOB_OBJSEL_DBID) {
        resolve_selector(status, selector);
    } else {
        // Other selector kinds are resolved by a temporary general object, from which the VOB, the
        // database id and the selector are taken over.
        const VDL_VobObjectRep any(status, selector);
        if (status.is_ok()) {
            set(status, any.vob(), any.dbid());
            selector_ = selector;
        }
    }
    if (!status.is_ok()) return;
    meta_type(status, found);
    // Reached when the object was found but its kind could not be read; a selector that fails to
    // resolve returns earlier, without this message.
    if (!status.is_ok()) vdl_print(vdl_catalogue(), kMsgNoFileSysMetaType);
}

// Common part of both pathname calls. If the view tag has no name, out is left untouched; after
// that point out is assigned on success and failure alike.
void VDL_FileSysObjRep::path_call(GCL_Status& status, const VDL_ViewTag& view_tag, int flags, GCL_String& out) const {
    GCL_String tag;
    view_tag.tag_name(status, tag);
    if (!status.is_ok()) return;
    GCL_StatusCapture capture(status);
    char buf[kBuffer] = "";
    const int rc = vob_obj_to_pname_flags(vob_handle(), dbid_, tag.chars(), 0, flags, sizeof buf, buf);
    if (rc != 0) {
        // Drops whatever the failed call may have left in the buffer, so that out becomes an empty
        // string.
        buf[0] = '\0';
        status.set_code(rc);
    } else {
        status.clear();
        // The test is for equality with the whole set, so another flag combination without the
        // version bit would not be stripped. The strip edits buf in place and must come before out
        // is built.
        if (flags == kPathFlagsWithoutVersion) tbs_strip_ver_ext_chars(buf);
    }
    out = GCL_String(buf);
}

void VDL_FileSysObjRep::pathname(GCL_Status& status, const VDL_ViewTag& view_tag, GCL_String& out) const {
    path_call(status, view_tag, kPathFlags, out);
}

void VDL_FileSysObjRep::pathname_without_version(GCL_Status& status, const VDL_ViewTag& view_tag,
                                                 GCL_String& out) const {
    path_call(status, view_tag, kPathFlagsWithoutVersion, out);
}

// Prefers a selector made from the pathname. If there is no path in this view, the base class
// supplies one, and the status then speaks for that second attempt.
void VDL_FileSysObjRep::selector(GCL_Status& status, const VDL_ViewTag& view_tag, VDL_ObjectSelector& out) {
    GCL_String path;
    pathname(status, view_tag, path);
    if (status.is_ok()) {
        out = VDL_ObjectSelector(status, path);
        return;
    }
    VDL_VobObjectRep::selector(status, view_tag, out);
}

// Hands back just the mode from the record; out keeps its old value when the call fails.
void VDL_FileSysObjRep::fstat(GCL_Status& status, uint32_t& out) {
    GCL_StatusCapture capture(status);
    vob_fstat_t record{};
    if (status.set_code(vob_obj_get_fstat_db(vob_handle(), dbid_, 0, &record)) == 0) out = record.mode;
}

void VDL_FileSysObjRep::protect(GCL_Status& status, int mode, const GCL_String& comment) {
    GCL_StatusCapture capture(status);
    VDL_EventInfo info(comment);
    const GCL_String view = view_tag_name();
    // Success clears an earlier failure the caller left in the status.
    status.set_code(vob_obj_protect(vob_handle(), dbid_, nullptr, nullptr, 0, -1, -1, 4095,
                                    static_cast<unsigned>(mode), vdl_or_null(view), info.record()));
}

// Shared by the print methods of this class and of VDL_ElementRep, which open their own heading
// first.
void VDL_FileSysObjRep::print_file_sys(std::ostream& out) const {
    VDL_VobObjectRep::print(out);
    const char* p = gcl_indent_prefix();
    GCL_Status status;
    GCL_String path;
    {
        GCL_ImsgCollector quiet;
        // The "mainline" view where that tag is registered, else the current
        // view; with neither, no path is asked for.
        VDL_ViewTag tag(status, GCL_String(kPrintViewTag));
        if (!status.is_ok()) VDL_ViewTag::of_current_view(status, tag);
        if (status.is_ok()) pathname_without_version(status, tag, path);
    }
    // The status is that of the last step tried: finding a view, or asking for the path. A failure
    // in either ends up in the error lines.
    if (status.is_ok()) {
        out << p << "Pathname: " << path.chars() << "\n";
    } else {
        out << p << "ERROR: Failed to get pathname." << "\n";
        out << p << status.message().chars() << "\n";
    }
}

void VDL_FileSysObjRep::print(std::ostream& out) const {
    GCL_IndentBlock block("File System Object");
    print_file_sys(out);
}

// Reads the kind and tests it with is_kind, using one message for an unreadable kind and another
// for a refused one. For an element, found = 3 (a version) fails the test for 2 or 5, so
// refuse_kind empties the body and prints message 2.
void VDL_FileSysObjRep::check_kind(GCL_Status& status, bool (*is_kind)(int), int no_type_text, int bad_kind_text) {
    GCL_StatusCapture capture(status);
    int found = 0;
    meta_type(status, found);
    if (!status.is_ok()) {
        vdl_print(vdl_catalogue(), no_type_text);
        return;
    }
    if (!is_kind(found)) {
        refuse_kind(status, found, bad_kind_text);
        return;
    }
    status.clear();
}

// The kind comes in as an argument, so the message can still name it after clear() has emptied the
// body.
void VDL_FileSysObjRep::refuse_kind(GCL_Status& status, int found, int bad_kind_text) {
    clear();
    status.set_code(VDL_ST_BAD_KIND);
    vdl_print(vdl_catalogue(), bad_kind_text, vob_utl_mtype_to_str(found));
}

// ---- VDL_ElementRep

VDL_ElementRep::VDL_ElementRep(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid) {
    set(status, vob, dbid);
    // Runs after set(), because the kind is read from the object the body is bound to.
    check_kind(status, vdl_is_element_meta_type, kMsgNoElementMetaType, kMsgBadElement);
}

// Tries the element resolver first for names and falls back to the general route when that fails
// or the selector is of another kind.
VDL_ElementRep::VDL_ElementRep(GCL_Status& status, const VDL_ObjectSelector& selector) {
    // Starting from failure makes the is_ok() test further down false for selector kinds that skip
    // the first block, which sends them to the fallback.
    status.set_code(VDL_ST_FAILURE);
    VDL_ObjSelKind kind;
    selector.kind(kind);
    if (kind == VOB_OBJSEL_DEFAULT || kind == VOB_OBJSEL_PNAME) {
        GCL_StatusCapture capture(status);
        vob_handle_t handle = nullptr;
        vob_dbid_t dbid = 0;
        // A hit here is accepted without a meta-type test; the fallback does need one, since it
        // binds any kind of object.
        if (status.set_code(vob_resolve_elem(selector.name().chars(), 0, &handle, &dbid)) == 0) {
            const VDL_Vob vob(status, handle);
            if (status.is_ok()) {
                set(status, vob, dbid);
                selector_ = selector;
            }
        }
    }
    if (status.is_ok()) return;
    int found = 0;
    resolve_file_sys(status, selector, found);
    if (!status.is_ok() || vdl_is_element_meta_type(found)) return;
    GCL_StatusCapture capture(status);
    refuse_kind(status, found, kMsgBadElement);
}

VDL_ElementRep::~VDL_ElementRep() = default;

VDL_ElementRep* VDL_ElementRep::null_body() {
    static VDL_ElementRep* const body = vdl_make_null_body<VDL_ElementRep>();
    return body;
}

// The path is taken without its version so that the last component is the element's own name. The
// directory part is split off and dropped. A failed path lookup leaves out alone, while a failed
// split empties it.
void VDL_ElementRep::leaf_name(GCL_Status& status, const VDL_ViewTag& view_tag, GCL_String& out) const {
    GCL_String path;
    pathname_without_version(status, view_tag, path);
    if (!status.is_ok()) return;
    char dir[kBuffer] = "";
    char leaf[kBuffer] = "";
    if (fileutl_strip_leaf(path.chars(), sizeof dir, dir, sizeof leaf, leaf) != 0) {
        status.set_code(VDL_ST_FAILURE);
        out = GCL_String();
        return;
    }
    status.clear();
    out = GCL_String(leaf);
}

void VDL_ElementRep::element_type(GCL_Status& status, VDL_ElementType& out) const {
    GCL_StatusCapture capture(status);
    vob_dbid_t type = 0;
    if (status.set_code(vob_obj_get_type(vob_handle(), dbid_, &type)) != 0) return;
    // The type's database id is paired with the element's own VOB.
    out = VDL_ElementType(status, vob_, type);
}

// The return value repeats out. False means either another kind of element or a failed lookup, so
// the status has to be read to tell them apart.
bool VDL_ElementRep::is_directory(GCL_Status& status, bool& out) const {
    int found = 0;
    meta_type(status, found);
    out = status.is_ok() && found == VDL_MT_DIR_ELEMENT;
    return out;
}

// Replaces the list with the element's trigger types; a null element gives an empty list and an OK
// status. With 20 types and full batches, the calls bring 16 and then 4, and the walk ends on a
// later call that leaves the cursor null.
void VDL_ElementRep::triggers(GCL_Status& status, ADT_TCollection<VDL_TriggerType>& list, bool all) const {
    list.Clear();
    if (is_null()) {
        status.clear();
        return;
    }
    GCL_StatusCapture capture(status);
    vob_cursor_t cursor = nullptr;
    VDL_Walk walk(vob_handle(), &cursor);
    pfm_frame_t frame{};
    // Registers a handler that gets the walk if a call below raises. Ways out of the loop use
    // break, not return, so that the matching release after it runs.
    pfm_cleanup_start(&frame, vdl_close_walk_on_raise, &walk);
    for (;;) {
        vob_dbid_t types[kTriggerBatch] = {};
        int count = 0;
        const int rc = vob_obj_next_triggers(vob_handle(), dbid_, all ? 1 : 0, &cursor, kTriggerBatch, types, &count);
        if (rc != 0) {
            // A failing call can leave the cursor open, and it must be closed before the loop is
            // left.
            if (cursor) vob_ob_cursor_close(vob_handle(), &cursor);
            status.set_code(rc);
            break;
        }
        // The walk hands out items only while its cursor is open.
        if (!cursor) {
            status.clear();
            break;
        }
        bool failed = false;
        // The second bound keeps the index inside types even if count were larger than the batch.
        for (int i = 0; i < count && i < kTriggerBatch; ++i) {
            // Each item has its own status; its code is copied to the caller's only when the item
            // fails. Types appended before that stay in the list.
            GCL_Status own;
            const VDL_TriggerType type(own, vob_, types[i]);
            if (!own.is_ok()) {
                vob_ob_cursor_close(vob_handle(), &cursor);
                status.set_code(own.code());
                failed = true;
                break;
            }
            list.Append(type);
        }
        // The break above leaves just the inner loop; the flag carries the exit to the outer one.
        if (failed) break;
    }
    pfm_cleanup_rls(&frame);
}

void VDL_ElementRep::print(std::ostream& out) const {
    GCL_IndentBlock block("Element Type");
    {
        GCL_IndentBlock inner("File System Object");
        print_file_sys(out);
    }
    // Taken once the inner block has ended, since the lines below belong to the outer heading.
    const char* p = gcl_indent_prefix();
    GCL_Status status;
    VDL_ElementType type;
    element_type(status, type);
    if (status.is_ok()) {
        type.rep()->print(out);
        out << "\n";
    } else {
        out << p << "ERROR: Failed to get type ." << "\n" << p << status.message().chars() << "\n";
    }
    bool directory = false;
    is_directory(status, directory);
    if (status.is_ok())
        out << p << "Is Directory: " << (directory ? "TRUE" : "FALSE") << "\n";
    else
        out << p << "ERROR: Failed to get is_directory." << "\n" << p << status.message().chars() << "\n";
}

// ---- handles

VDL_FileSysObj::VDL_FileSysObj() : VDL_VobObject(VDL_FileSysObjRep::null_body()) {}

// Starts without a body and leaves it to share_if to decide, by body class, about using the other
// handle's body.
VDL_FileSysObj::VDL_FileSysObj(const VDL_VobObject& other) : VDL_VobObject(NoBody{}) {
    share_if<VDL_FileSysObjRep>(other);
}

// The body is allocated even when construction fails, so callers must read the status to learn
// whether the handle is usable.
VDL_FileSysObj::VDL_FileSysObj(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid, bool check)
    : VDL_VobObject(new VDL_FileSysObjRep(status, vob, dbid, check)) {}

VDL_FileSysObj::VDL_FileSysObj(GCL_Status& status, const VDL_ObjectSelector& selector)
    : VDL_VobObject(new VDL_FileSysObjRep(status, selector)) {}

VDL_Element::VDL_Element() : VDL_FileSysObj(VDL_ElementRep::null_body()) {}

VDL_Element::VDL_Element(const VDL_VobObject& other) : VDL_FileSysObj(NoBody{}) { share_if<VDL_ElementRep>(other); }

VDL_Element::VDL_Element(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid)
    : VDL_FileSysObj(new VDL_ElementRep(status, vob, dbid)) {}

VDL_Element::VDL_Element(GCL_Status& status, const VDL_ObjectSelector& selector)
    : VDL_FileSysObj(new VDL_ElementRep(status, selector)) {}
