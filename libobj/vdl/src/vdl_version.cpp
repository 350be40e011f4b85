// Versions and branches, the version a view selects, and the checkouts of
// versions and elements.
#include "vdl_version.h"

#include <cstdio>
#include <cstring>

#include "cmd.h"
#include "pfm.h"
#include "vdl_internal.h"
#include "vdl_view.h"
#include "view.h"

namespace {

// Size of the stack buffers for version id strings, branch pathnames and the element's selector
// text; each call learns the limit through sizeof, so changing it here is enough.
constexpr size_t kBuffer = 1024;
// Both the length of the types array in labels() and the ceiling of one fetch, so a fetch can't
// ask for more than the array holds.
constexpr int kLabelBatch = 16;
constexpr int kMsgCheckoutState = 40;
constexpr int kMsgBadBranch = 42;
constexpr int kMsgNoVersionMetaType = 43;
constexpr int kMsgBadVersion = 44;
constexpr int kMsgNotAVersionPath = 47;
const char* const kVersionRepSource = "\\libobj\\vdl\\vdl_version_rep";
const char* const kVersionSource = "\\libobj\\vdl\\vdl_version";




// What a checkout needs of the view tag, taken in order.
struct CheckoutView {
    // Kept as an object id, as the tag hands it out; checkout_call turns it into the uuid form the
    // command wants.
    VDL_Oid oid;
    GCL_String tag, host, storage;

    // Stops at the first failing getter and leaves that code in status, so the later fields stay
    // empty. On false the struct is only partly filled and must not reach checkout_call; both
    // callers return at once.
    bool load(GCL_Status& status, const VDL_ViewTag& view_tag) {
        view_tag.view_oid(status, oid);
        if (status.is_ok()) view_tag.tag_name(status, tag);
        if (status.is_ok()) view_tag.host_name(status, host);
        if (status.is_ok()) view_tag.storage_path(status, storage);
        return status.is_ok();
    }
};

// The one call both checkouts end in.
void checkout_call(GCL_Status& status, const VDL_Vob& vob, const char* pname, vob_dbid_t element, vob_dbid_t branch,
                   vob_dbid_t version, const CheckoutView& view, int flags, const GCL_String& comment) {
    GCL_StatusCapture capture(status);
    VDL_EventInfo info(comment, vob);
    tbs_uuid_t view_id;
    // The tag gives the view as an oid while the command takes a uuid, so the raw bytes are
    // carried across. The length is that of the destination.
    std::memcpy(view_id.bytes, view.oid.value().bytes, sizeof view_id.bytes);
    vob_dbid_t unused = 0;
    // The same pathname fills both name arguments. The strings are passed as bare pointers, so
    // view and pname have to outlive the call, which they do as the caller's locals. The last
    // argument is an output that nothing here reads.
    status.set_code(cmd_utl_checkout(vob.vob_handle(), pname, pname, element, branch, version, view.tag.chars(),
                                     view.host.chars(), view.storage.chars(), &view_id, flags, nullptr, nullptr,
                                     info.record(), nullptr, nullptr, &unused));
}

// The two switches work in opposite senses: first removes the unreserved flag, second adds the
// no-data flag. So (true, false) gives 0, and (false, true) gives both flags.
int checkout_flags(bool first, bool second) {
    return (first ? 0 : CMD_CHECKOUT_UNRESERVED) | (second ? CMD_CHECKOUT_NO_DATA : 0);
}

}  // namespace

// ---- VDL_VersionRep

VDL_VersionRep::VDL_VersionRep(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid) {
    set(status, vob, dbid);
    // The kind is checked after set, because the body must already name its object before its kind
    // can be asked for. The predicate accepts any version meta type, not one fixed number.
    check_kind(status, vdl_is_version_meta_type, kMsgNoVersionMetaType, kMsgBadVersion);
}

// Tries the version lookup by pathname first and the general file system resolution second. Only
// default and pathname selectors take the first route; the others go straight to the second.
VDL_VersionRep::VDL_VersionRep(GCL_Status& status, const VDL_ObjectSelector& selector, bool in_snapshot_view) {
    // Failure here means "not resolved yet". A selector kind that skips the block below reaches
    // the is_ok test with this code still set, and so falls through to resolve_file_sys.
    status.set_code(VDL_ST_FAILURE);
    VDL_ObjSelKind kind;
    selector.kind(kind);
    if (kind == VOB_OBJSEL_DEFAULT || kind == VOB_OBJSEL_PNAME) {
        GCL_StatusCapture capture(status);
        vob_handle_t handle = nullptr;
        vob_dbid_t dbid = 0;
        int rc = 0;
        // In a snapshot view the lookup answers with a replica uuid and an object uuid instead of
        // a handle and a dbid. The replica must be registered to get a handle, and only with that
        // handle can the object be turned into a dbid. Each step runs only if the one before
        // answered 0.
        if (in_snapshot_view) {
            tbs_uuid_t replica{};
            tbs_uuid_t object{};
            char vob_tag[256] = "";
            rc = view_ws_lookup_pn(selector.name().chars(), 0, 1, 0, &replica, &object, sizeof vob_tag, vob_tag);
            if (rc == 0) rc = vob_ob_register_replica(&replica, &TBS_OID_NULL, nullptr, nullptr, 0, &handle);
            if (rc == 0) {
                tbs_oid_t oid;
                // The lookup wrote the object as a uuid, but the dbid conversion takes an oid,
                // hence the byte copy.
                std::memcpy(oid.bytes, object.bytes, sizeof oid.bytes);
                rc = vob_obj_oid_to_dbid(handle, &oid, &dbid);
            }
        } else {
            rc = vob_resolve_ver(selector.name().chars(), 0, &handle, &dbid);
        }
        if (rc == 0) {
            const VDL_Vob vob(status, handle);
            if (status.is_ok()) {
                set(status, vob, dbid);
                selector_ = selector;
            }
        } else {
            // The message is printed here, yet the failure isn't final: the status is not ok, so
            // the general resolution below still gets its turn with the same selector.
            status.set_code(rc);
            vdl_print(vdl_catalogue(), kMsgNotAVersionPath);
        }
    }
    if (status.is_ok()) return;
    int found = 0;
    resolve_file_sys(status, selector, found);
    // The general route can find any file system object. One that resolves but isn't a version,
    // such as a branch, is turned away by refuse_kind with the bad-version message.
    if (!status.is_ok() || vdl_is_version_meta_type(found)) return;
    GCL_StatusCapture capture(status);
    refuse_kind(status, found, kMsgBadVersion);
}

// Finds a version from its id string inside a given element. When the lookup fails, set is not
// called and the body stays unbound, with the reason in status.
VDL_VersionRep::VDL_VersionRep(GCL_Status& status, const VDL_VobObject& element, const GCL_String& idstr) {
    GCL_StatusCapture capture(status);
    vob_dbid_t dbid = 0;
    if (status.set_code(vob_elem_idstr_to_version(element.vob().vob_handle(), element.dbid(), idstr.chars(), &dbid)) ==
        0)
        set(status, element.vob(), dbid);
}

VDL_VersionRep::~VDL_VersionRep() = default;

// Built on the first call and then shared by every default-constructed VDL_Version, so it must not
// be given an object of its own.
VDL_VersionRep* VDL_VersionRep::null_body() {
    static VDL_VersionRep* const body = vdl_make_null_body<VDL_VersionRep>();
    return body;
}

void VDL_VersionRep::apply_update(GCL_Status& status, const VDL_Update& update, const GCL_String& comment) {
    VDL_VobObjectRep::apply_update(status, update, comment);
}

// The caller gets no status, so the query runs on a private one. A checked-out version answers the
// checkin event; a failed query is logged and answered as a plain creation.
int VDL_VersionRep::creation_event_kind() const {
    GCL_Status own;
    const bool checked_out = is_checked_out(own);
    if (own.is_ok()) return checked_out ? VOB_EVENT_CHECKIN : VDL_EVENT_CREATE;
    vdl_log_cleanup_error(kVersionRepSource, __LINE__, kMsgCheckoutState, own.code(), own);
    return VDL_EVENT_CREATE;
}

// The out handle becomes null in two cases, and only status tells them apart: a failed call leaves
// its code, while a version without a predecessor leaves success.
void VDL_VersionRep::predecessor(GCL_Status& status, VDL_Version& out) const {
    GCL_StatusCapture capture(status);
    vob_dbid_t pred = 0;
    if (status.set_code(vob_ver_get_pred_ver(vob_handle(), dbid_, &pred)) != 0 || pred == 0) {
        // Only the element's first version has none (a sub-branch's version
        // 0 answers the version it sprouts from).
        out = VDL_Version();
        return;
    }
    out = VDL_Version(status, vob_, pred);
}

void VDL_VersionRep::idstr(GCL_Status& status, GCL_String& out) const {
    GCL_StatusCapture capture(status);
    char buf[kBuffer] = "";
    // A failure empties out, so the caller can't go on with an id left from an earlier call.
    if (status.set_code(vob_ver_get_idstr(vob_handle(), dbid_, sizeof buf, buf)) != 0) {
        out = GCL_String();
        return;
    }
    out = GCL_String(buf);
}

void VDL_VersionRep::element(GCL_Status& status, VDL_Element& out) const {
    GCL_StatusCapture capture(status);
    vob_dbid_t elem = 0;
    // As in branch() below, a failed call resets out to a null handle instead of leaving the
    // caller's old value there.
    if (status.set_code(vob_ver_get_elem(vob_handle(), dbid_, &elem)) != 0) {
        out = VDL_Element();
        return;
    }
    out = VDL_Element(status, vob_, elem);
}

void VDL_VersionRep::branch(GCL_Status& status, VDL_Branch& out) const {
    GCL_StatusCapture capture(status);
    vob_dbid_t br = 0;
    if (status.set_code(vob_ver_get_branch(vob_handle(), dbid_, &br)) != 0) {
        out = VDL_Branch();
        return;
    }
    out = VDL_Branch(status, vob_, br);
}

void VDL_VersionRep::labels(GCL_Status& status, ADT_TCollection<VDL_LabelType>& list, int32_t max) const {
    list.Clear();
    // A null version or a limit of zero is a valid question with an empty answer: the list is
    // cleared, the status is ok and no cursor is opened.
    if (is_null() || max == 0) {
        status.clear();
        return;
    }
    GCL_StatusCapture capture(status);
    // Any negative count asks for all.
    const bool all = max < 0;
    // A small limit shrinks the fetch, a large one is met over several. With max 5 the batch is 5;
    // with max 40 it is 16, and full batches reach the limit at the eighth label of the third
    // fetch; with max -1 it is 16 until the walk ends.
    const int batch = all || max >= kLabelBatch ? kLabelBatch : static_cast<int>(max);
    vob_cursor_t cursor = nullptr;
    VDL_Walk walk(vob_handle(), &cursor);
    pfm_frame_t frame{};
    // Registered before the first fetch, so that a raised exception inside the library still
    // closes the cursor through walk. The frame must be released at the end, which is why the loop
    // is left by break and never by return.
    pfm_cleanup_start(&frame, vdl_close_walk_on_raise, &walk);
    int32_t taken = 0;
    for (bool done = false; !done;) {
        vob_dbid_t types[kLabelBatch] = {};
        int count = 0;
        const int rc = vob_ver_next_labels(vob_handle(), dbid_, &cursor, batch, types, &count);
        if (rc != 0) {
            // The cursor is closed before the code is stored, and the close result is dropped so
            // that the fetch error is the one reported.
            if (cursor) vob_ob_cursor_close(vob_handle(), &cursor);
            status.set_code(rc);
            break;
        }
        // The walk hands out items only while its cursor is open.
        if (!cursor) {
            status.clear();
            break;
        }
        // The second bound keeps the index within what was asked for, and so within the types
        // array, whatever count says.
        for (int i = 0; i < count && i < batch; ++i) {
            // Each label type is built on its own status. The first failure closes the walk and
            // passes its code on; labels appended before it stay in the list.
            GCL_Status own;
            const VDL_LabelType type(own, vob_, types[i]);
            if (!own.is_ok()) {
                vob_ob_cursor_close(vob_handle(), &cursor);
                status.set_code(own.code());
                done = true;
                break;
            }
            list.Append(type);
            // The counter only moves when there is a limit, because the test on all comes first.
            // Stopping early leaves the cursor open, so it is closed here and the close result
            // becomes the status.
            if (!all && ++taken >= max) {
                status.set_code(cursor ? vob_ob_cursor_close(vob_handle(), &cursor) : 0);
                done = true;
                break;
            }
        }
    }
    // Every way out of the loop arrives here; returning with the frame still registered would
    // leave it pointing into a dead stack frame.
    pfm_cleanup_rls(&frame);
}

void VDL_VersionRep::attach_label(GCL_Status& status, const VDL_LabelType& label, const GCL_String& comment,
                                  bool replace) {
    GCL_StatusCapture capture(status);
    VDL_EventInfo info(comment);
    // moved_from and made only receive answers the call insists on giving; the caller learns
    // success from status alone.
    vob_dbid_t moved_from = 0;
    vob_dbid_t made = 0;
    const GCL_String name = label.selector_text();
    status.set_code(vob_ver_add_label(vob_handle(), dbid_, label.dbid(), name.chars(), &moved_from,
                                      static_cast<unsigned char>(replace), vdl_or_null(view_tag_name()), info.record(),
                                      &made));
}

void VDL_VersionRep::detach_label(GCL_Status& status, const VDL_LabelType& label, const GCL_String& comment) {
    GCL_StatusCapture capture(status);
    VDL_EventInfo info(comment);
    int has = 0;
    // Asks before dropping, so that a label this version doesn't carry gets the distinct code
    // VDL_ST_OUT_OF_RANGE and the drop is never attempted.
    if (status.set_code(vob_ver_has_label(vob_handle(), dbid_, label.dbid(), &has)) != 0) return;
    if (has == 0) {
        status.set_code(VDL_ST_OUT_OF_RANGE);
        return;
    }
    status.set_code(vob_ver_drop_label(vob_handle(), dbid_, label.dbid(), vdl_or_null(view_tag_name()), info.record()));
}

bool VDL_VersionRep::is_checked_out(GCL_Status& status) const {
    GCL_StatusCapture capture(status);
    // The flag starts at 0, so a failed query can also come back as false. Callers have to read
    // status before trusting the answer, as creation_event_kind does.
    int flag = 0;
    status.set_code(vob_ver_is_checked_out(vob_handle(), dbid_, &flag));
    return flag != 0;
}

// Gathers the view data, the element, its path and the branch in turn, and returns at the first
// failure, so the command runs only with a complete set of arguments.
void VDL_VersionRep::checkout(GCL_Status& status, const VDL_ViewTag& view_tag, const GCL_String& comment, bool first,
                              bool second) {
    CheckoutView view;
    if (!view.load(status, view_tag)) return;
    VDL_Element elem;
    element(status, elem);
    if (!status.is_ok()) return;
    GCL_String path;
    elem.pathname_without_version(status, view_tag, path);
    if (!status.is_ok()) return;
    VDL_Branch br;
    branch(status, br);
    if (!status.is_ok()) return;
    // CMD_CHECKOUT_VERSION is added because this very version is to be checked out. The element's
    // checkout leaves it off and passes the version its view selects.
    checkout_call(status, vob_, path.chars(), elem.dbid(), br.dbid(), dbid_, view,
                  CMD_CHECKOUT_VERSION | checkout_flags(first, second), comment);
}

void VDL_VersionRep::merge(GCL_Status& status, const VDL_VobObject& other, VDL_Hyperlink& out) const {
    GCL_StatusCapture capture(status);
    vob_dbid_t hlink = 0;
    // Looks for a merge hyperlink between this version and other. The other object is passed by
    // dbid alone, which has a meaning only within this version's own vob.
    if (status.set_code(vob_ver_find_merge(vob_handle(), dbid_, other.dbid(), &hlink)) != 0) {
        out = VDL_Hyperlink();
        return;
    }
    out = VDL_Hyperlink(status, vob_, hlink);
}

// ---- VDL_BranchRep

VDL_BranchRep::VDL_BranchRep(GCL_Status& status, const VDL_ObjectSelector& selector) {
    int found = 0;
    resolve_file_sys(status, selector, found);
    if (!status.is_ok() || found == VDL_MT_BRANCH) return;
    GCL_StatusCapture capture(status);
    // An object of another kind was found and bound by the resolution, so the body is cleared
    // before the refusal is reported; otherwise a branch handle would go on naming, say, an
    // element.
    clear();
    status.set_code(VDL_ST_BAD_KIND);
    vdl_print(vdl_catalogue(), kMsgBadBranch, vob_utl_mtype_to_str(found));
}

VDL_BranchRep::~VDL_BranchRep() = default;

VDL_BranchRep* VDL_BranchRep::null_body() {
    static VDL_BranchRep* const body = vdl_make_null_body<VDL_BranchRep>();
    return body;
}

void VDL_BranchRep::pathname(GCL_Status& status, GCL_String& out) const {
    GCL_StatusCapture capture(status);
    char buf[kBuffer] = "";
    // The call may have written part of a name before failing; ending the buffer at its first byte
    // makes the answer empty.
    if (status.set_code(vob_branch_get_pname(vob_handle(), dbid_, sizeof buf, buf)) != 0) buf[0] = '\0';
    out = GCL_String(buf);
}

namespace {

// A dbid call of a branch; out is untouched on failure.
template <class Out>
void branch_query(GCL_Status& status, int (*call)(vob_handle_t, vob_dbid_t, vob_dbid_t*), const VDL_Vob& vob,
                  vob_dbid_t dbid, Out& out) {
    // The call is passed as a function pointer, so any library query from one dbid to another
    // fits. The result is wrapped with the same vob, since a dbid only counts inside its own vob.
    GCL_StatusCapture capture(status);
    vob_dbid_t found = 0;
    if (status.set_code(call(vob.vob_handle(), dbid, &found)) != 0) return;
    out = Out(status, vob, found);
}

}  // namespace

void VDL_BranchRep::branch_type(GCL_Status& status, VDL_BranchType& out) const {
    branch_query(status, vob_obj_get_type, vob_, dbid_, out);
}
void VDL_BranchRep::element(GCL_Status& status, VDL_Element& out) const {
    branch_query(status, vob_branch_get_elem, vob_, dbid_, out);
}
void VDL_BranchRep::latest_version(GCL_Status& status, VDL_Version& out) const {
    branch_query(status, vob_branch_get_latest_ver, vob_, dbid_, out);
}
void VDL_BranchRep::predecessor(GCL_Status& status, VDL_Version& out) const {
    branch_query(status, vob_branch_get_pred_ver, vob_, dbid_, out);
}

// ---- the element's checkout

void VDL_ElementRep::checkout(GCL_Status& status, const GCL_String& comment, bool first, bool second) {
    // The element has no version of its own to check out, so the one its view selects is looked up
    // first: the name is stripped of any version extension and resolved again as a version.
    const VDL_ViewTag view_tag(status, view_tag_name());
    if (!status.is_ok()) return;
    CheckoutView view;
    if (!view.load(status, view_tag)) return;
    char text[kBuffer] = "";
    // A local copy is needed because the stripping edits the text in place; snprintf bounds it and
    // always ends it with a null.
    std::snprintf(text, sizeof text, "%s", selector().text().chars());
    tbs_strip_ver_ext_chars(text);
    const VDL_ObjectSelector stripped(status, GCL_String(text));
    if (!status.is_ok()) return;
    // Opened only to learn whether this is a workspace view, which decides the lookup
    // VDL_VersionRep uses for the pathname.
    VDL_View the_view(status, view_tag);
    if (!status.is_ok()) return;
    const VDL_Version version(status, stripped, the_view.is_ws_view());
    if (!status.is_ok()) return;
    VDL_Branch br;
    version.branch(status, br);
    if (!status.is_ok()) return;
    checkout_call(status, vob_, text, dbid_, br.dbid(), version.dbid(), view, checkout_flags(first, second), comment);
}

// ---- handles

VDL_Version::VDL_Version() : VDL_FileSysObj(VDL_VersionRep::null_body()) {}
VDL_Version::VDL_Version(const VDL_VobObject& other) : VDL_FileSysObj(NoBody{}) { share_if<VDL_VersionRep>(other); }
VDL_Version::VDL_Version(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid)
    : VDL_FileSysObj(new VDL_VersionRep(status, vob, dbid)) {}
VDL_Version::VDL_Version(GCL_Status& status, const VDL_ObjectSelector& selector, bool in_snapshot_view)
    : VDL_FileSysObj(new VDL_VersionRep(status, selector, in_snapshot_view)) {}
VDL_Version::VDL_Version(GCL_Status& status, const VDL_VobObject& element, const GCL_String& idstr)
    : VDL_FileSysObj(new VDL_VersionRep(status, element, idstr)) {}

void VDL_Version::checkout_in_current_view(GCL_Status& status, const GCL_String& comment, bool first,
                                           bool second) const {
    // The view comes from this object's own view tag name; if no tag can be made from it, the
    // checkout isn't started and status holds the reason.
    const VDL_ViewTag view_tag(status, view_tag_name());
    if (status.is_ok()) checkout(status, view_tag, comment, first, second);
}

void view_version(GCL_Status& status, const VDL_Element& element, const VDL_ViewTag& view_tag, VDL_Version& out,
                  bool flag) {
    // Both handles are needed: the element supplies the vob and dbid, the tag names the view whose
    // selection is asked for. Until the lookup succeeds, out keeps its old value.
    if (!gcl_check_status(status, !element.is_null() && !view_tag.is_null(), kVersionSource, __LINE__)) return;
    GCL_String tag;
    view_tag.tag_name(status, tag);
    if (!status.is_ok()) return;
    GCL_StatusCapture capture(status);
    vob_dbid_t dbid = 0;
    if (status.set_code(vob_elem_get_view_version(element.vob().vob_handle(), element.dbid(), tag.chars(),
                                                  static_cast<unsigned char>(flag), &dbid)) != 0)
        return;
    out = VDL_Version(status, element.vob(), dbid);
}

VDL_Branch::VDL_Branch() : VDL_FileSysObj(VDL_BranchRep::null_body()) {}
VDL_Branch::VDL_Branch(const VDL_VobObject& other) : VDL_FileSysObj(NoBody{}) { share_if<VDL_BranchRep>(other); }
VDL_Branch::VDL_Branch(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid)
    : VDL_FileSysObj(new VDL_BranchRep(status, vob, dbid)) {}
VDL_Branch::VDL_Branch(GCL_Status& status, const VDL_ObjectSelector& selector)
    : VDL_FileSysObj(new VDL_BranchRep(status, selector)) {}
