/*
 * Describes a view by its registry tag: the view id, region, host, paths and comment that belong
 * to a tag name. Constructors start from a tag name, a view id, a registry entry, or a selector or
 * pathname first resolved to a name; they all end in load_from_view_entry, which reads the tag
 * entry and then looks up the view object for the storage path. A failed load clears the body,
 * which makes it null. Static resolvers find the tag of the working directory, the set view or a
 * path, and a batch cursor lists the tags of a region.
 */
#include "vdl_view_tag.h"

#include "fileutl.h"
#include "view.h"
#include "vob.h"
#include "vdl_internal.h"

#include <memory>

namespace {

const char* const kFile = "\\libobj\\vdl\\vdl_view_tag_rep";
constexpr size_t kTagBuffer = 256;
constexpr size_t kPathBuffer = 1024;

const msg_table* view_cat() { return _vdl_view_vdl_msg_table_adr(); }

}  // namespace

// ---- body

VDL_ViewTagRep::VDL_ViewTagRep() = default;

VDL_ViewTagRep::VDL_ViewTagRep(GCL_Status& status, const GCL_String& tag) {
    GCL_StatusCapture capture(status);
    tag_name_ = tag;
    // The region has to be known before load_from_tag, which searches by region_ and tag_name_
    // together. Without one the body is cleared, so the tag name just stored doesn't make it look
    // valid.
    if (!default_region(status)) {
        status.end_operation();
        clear();
        return;
    }
    load_from_tag(status);
}

VDL_ViewTagRep::VDL_ViewTagRep(GCL_Status& status, const GCL_String& tag, const GCL_String& region) {
    GCL_StatusCapture capture(status);
    tag_name_ = tag;
    // The caller's region is taken as given, and the default region is never asked for.
    region_ = region;
    load_from_tag(status);
}

VDL_ViewTagRep::VDL_ViewTagRep(GCL_Status& status, const VDL_Oid& view_oid) {
    GCL_StatusCapture capture(status);
    if (!default_region(status)) {
        status.end_operation();
        clear();
        return;
    }
    // Here the id is the key and the tag name an answer: the entry that is found supplies it.
    load_from_uuid(status, view_oid);
}

VDL_ViewTagRep::VDL_ViewTagRep(GCL_Status& status, rgy_entry_t entry) {
    GCL_StatusCapture capture(status);
    // Only reads the entry. It remains the caller's to delete, as ViewTagCursor::fetch_batch does
    // after building the tag.
    load_from_view_entry(status, entry);
}

VDL_ViewTagRep::~VDL_ViewTagRep() = default;

VDL_ViewTagRep* VDL_ViewTagRep::null_body() {
    static VDL_ViewTagRep* const body = vdl_make_null_body<VDL_ViewTagRep>();
    return body;
}

// The name alone decides, so clear() makes a body null by emptying it.
bool VDL_ViewTagRep::is_null() const { return tag_name_.length() == 0; }

bool VDL_ViewTagRep::equals(const GCL_Body* other) const {
    const auto* o = dynamic_cast<const VDL_ViewTagRep*>(other);
    // Two tags are equal when they name the same view, even under different names or in different
    // regions.
    return o && tbs_oid_eq(&view_oid_.value(), &o->view_oid_.value()) != 0;
}

void VDL_ViewTagRep::view_oid(GCL_Status& status, VDL_Oid& out) const {
    // Succeeds on a null body too, with an empty id; the text getters below behave alike.
    status.clear();
    out = view_oid_;
}

// Makes one getter per text field. The name is pasted to its member, so region yields a method
// region() that copies out region_.
#define VDL_VIEW_TAG_GETTER(field)                                            \
    void VDL_ViewTagRep::field(GCL_Status& status, GCL_String& out) const { \
        status.clear();                                                       \
        out = field##_;                                                       \
    }
VDL_VIEW_TAG_GETTER(region)
VDL_VIEW_TAG_GETTER(tag_name)
VDL_VIEW_TAG_GETTER(host_name)
VDL_VIEW_TAG_GETTER(storage_path)
VDL_VIEW_TAG_GETTER(global_path)
VDL_VIEW_TAG_GETTER(comment)
VDL_VIEW_TAG_GETTER(aux_string)
#undef VDL_VIEW_TAG_GETTER

bool VDL_ViewTagRep::view_root_exists() const {
    char root[kPathBuffer] = "";
    // A root path that can't be built counts as a root that doesn't exist.
    if (tbs_view_root(root, sizeof root, tag_name_.chars()) != 0) return false;
    return fileutl_exists(root, 0) != 0;
}

bool VDL_ViewTagRep::is_ws_tag() const {
    int flag = 0;
    return view_ws_is_ws_tag(tag_name_.chars(), &flag) == 0 && flag == 1;
}

void VDL_ViewTagRep::set_current_view(GCL_Status& status) const {
    GCL_StatusCapture capture(status);
    int rc = view_register_view_tag(tag_name_.chars(), 1);
    // The view can be made current only after its tag is registered, so a failed registration
    // skips this step and its code is the one returned.
    if (rc == 0) rc = view_set_current_view_chdir(tag_name_.chars());
    status.set_code(rc);
}

// Used after any failed load, so that no half-read entry is left behind a tag name that looks
// valid.
void VDL_ViewTagRep::clear() {
    view_oid_ = VDL_Oid();
    region_ = GCL_String();
    tag_name_ = GCL_String();
    host_name_ = GCL_String();
    storage_path_ = GCL_String();
    global_path_ = GCL_String();
    comment_ = GCL_String();
}

bool VDL_ViewTagRep::default_region(GCL_Status& status) {
    return vdl_default_region(status, VDL_MSG_DEFAULT_REGION_VIEW, region_);
}

namespace {
VDL_RgyLookup view_lookup() { return VDL_RgyLookup(kFile, VDL_MSG_VIEW_ENTRY_DELETE, VDL_MSG_VIEW_CURSOR_CLOSE); }
}  // namespace

void VDL_ViewTagRep::load_from_tag(GCL_Status& status) {
    GCL_StatusCapture capture(status);
    VDL_RgyLookup lookup = view_lookup();
    const auto found =
        lookup.settle(status, lookup.find_by_string(RGY_KIND_VIEW_TAG, region_.chars(), RGY_FIELD_TAG, tag_name_));
    if (found == VDL_RgyLookup::kNone) vdl_print(vdl_catalogue(), VDL_MSG_NO_VIEW_TAG, tag_name_.chars());
    if (found == VDL_RgyLookup::kDuplicate) vdl_print(view_cat(), VDL_VIEW_MSG_DUPLICATE_TAG, tag_name_.chars());
    // A tag name must be unique in its region: a duplicate is refused just like a missing entry,
    // unlike the search by view id, where several tags are allowed.
    if (found == VDL_RgyLookup::kOne)
        load_from_view_entry(status, lookup.entry(0));
    else
        clear();
    // Comes last because entry(0) is read from the lookup just above.
    lookup.finish(status);
}

// Several tags of one view: a notice, then the first one is loaded.
void VDL_ViewTagRep::load_from_uuid(GCL_Status& status, const VDL_Oid& view_oid) {
    GCL_StatusCapture capture(status);
    const VDL_Uuid uuid = view_oid.to_uuid();
    VDL_RgyLookup lookup = view_lookup();
    const auto found =
        lookup.settle(status, lookup.find_by_uuid(RGY_KIND_VIEW_TAG, region_.chars(), RGY_FIELD_VIEW_UUID, uuid));
    if (found == VDL_RgyLookup::kNone) vdl_print(vdl_catalogue(), VDL_MSG_NO_VIEW_TAG_FOR_OID, uuid.to_string().chars());
    if (found == VDL_RgyLookup::kDuplicate)
        vdl_print_kind(VDL_MSG_NOTICE, view_cat(), VDL_VIEW_MSG_MULTIPLE_TAGS, uuid.to_string().chars());
    // A view may have several tags in one region, so a duplicate is no error here: with three tags
    // the notice is printed and entry 0 is used.
    if (found == VDL_RgyLookup::kOne || found == VDL_RgyLookup::kDuplicate)
        load_from_view_entry(status, lookup.entry(0));
    else
        clear();
    lookup.finish(status);
}

void VDL_ViewTagRep::load_from_view_entry(GCL_Status& status, rgy_entry_t entry) {
    GCL_StatusCapture capture(status);
    // The chain stops at the first field that can't be read and keeps its code. The region and tag
    // name from the entry replace those the search was made with.
    int rc = vdl_read_oid(entry, RGY_FIELD_VIEW_UUID, view_oid_);
    if (rc == 0) rc = vdl_read_text(entry, RGY_FIELD_TAG, tag_name_);
    if (rc == 0) rc = vdl_read_text(entry, RGY_FIELD_REGION, region_);
    if (rc == 0) rc = vdl_read_text(entry, RGY_FIELD_HOST, host_name_);
    if (rc == 0) rc = vdl_read_text(entry, RGY_FIELD_GLOBAL_PATH, global_path_);
    if (rc == 0) rc = vdl_read_comment(entry, comment_);
    if (status.set_code(rc) != 0) {
        clear();
        return;
    }

    // The storage path isn't in the tag entry but in the view's object entry, which is found by
    // the id just read; the first stage must therefore have succeeded.
    const VDL_Uuid uuid = view_oid_.to_uuid();
    VDL_RgyLookup lookup = view_lookup();
    const auto found =
        lookup.settle(status, lookup.find_by_uuid(RGY_KIND_VIEW_OBJECT, nullptr, RGY_FIELD_VIEW_UUID, uuid));
    if (found == VDL_RgyLookup::kNone) vdl_print(vdl_catalogue(), VDL_MSG_NO_VIEW_OBJECT, tag_name_.chars());
    if (found == VDL_RgyLookup::kDuplicate)
        vdl_print(view_cat(), VDL_VIEW_MSG_MULTIPLE_OBJECTS, uuid.to_string().chars());
    // The order of the test matters: entry(0) is read only when exactly one object was found. Any
    // other outcome clears the fields already loaded, so a tag is either complete or null.
    if (found != VDL_RgyLookup::kOne ||
        status.set_code(vdl_read_text(lookup.entry(0), RGY_FIELD_STORAGE_PATH, storage_path_)) != 0)
        clear();
    lookup.finish(status);
}

// ---- name resolution

namespace {
using ViewInfo = int (*)(char*, size_t, void*, void*, void*, void*, void*, void*, void*);

// The tag of one of the views a process is in; unless quiet, a failure
// prints the "no view" text for 1003, else the other one with the code's text.
GCL_String view_info_tag(GCL_Status& status, bool quiet, ViewInfo info, int no_view_index, int failed_index) {
    GCL_StatusCapture capture(status);
    char tag[kTagBuffer] = "";
    // Only the tag is wanted; the seven null arguments decline the other answers.
    const int rc = info(tag, sizeof tag, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (status.set_code(rc) == 0) return GCL_String(tag);
    if (!quiet) {
        if (rc == VDL_ST_NO_VIEW)
            vdl_print(view_cat(), no_view_index);
        else
            vdl_print(view_cat(), failed_index, tbs_strerror(rc));
    }
    return GCL_String();
}
}  // namespace

GCL_String VDL_ViewTagRep::cwd_tag_name(GCL_Status& status, bool quiet) {
    return view_info_tag(status, quiet, view_cdview_view_info, VDL_VIEW_MSG_CWD_NOT_IN_VIEW, VDL_VIEW_MSG_INFO_CWD);
}

GCL_String VDL_ViewTagRep::set_view_tag_name(GCL_Status& status, bool quiet) {
    return view_info_tag(status, quiet, view_current_view_info, VDL_VIEW_MSG_NO_SET_VIEW, VDL_VIEW_MSG_INFO_SET);
}

GCL_String VDL_ViewTagRep::current_tag_name(GCL_Status& status, bool quiet) {
    GCL_StatusCapture capture(status);
    // The working directory wins over the set view, which is asked only when the directory lies in
    // no view. Any other error is kept and not hidden by a second attempt. Both calls are quiet,
    // so at most one message is printed, below.
    GCL_String tag = cwd_tag_name(status, true);
    if (status.code() == VDL_ST_NO_VIEW) tag = set_view_tag_name(status, true);
    if (!status.is_ok() && !quiet) {
        if (status.code() == VDL_ST_NO_VIEW)
            vdl_print(view_cat(), VDL_VIEW_MSG_NO_VIEW);
        else
            vdl_print(view_cat(), VDL_VIEW_MSG_INFO_CURRENT, tbs_strerror(status.code()));
    }
    return tag;
}

GCL_String VDL_ViewTagRep::tag_name_from_path(GCL_Status& status, const GCL_String& pathname, bool quiet) {
    const char* path = pathname.chars();
    // Three spellings are settled before the path lookup: an empty path means the current view,
    // "/" the set view and "." the view of the working directory.
    if (pathname.length() == 0) return current_tag_name(status, quiet);
    if (pathname.compare(GCL_String("/")) == 0) return set_view_tag_name(status, quiet);
    if (pathname.compare(GCL_String(".")) == 0) return cwd_tag_name(status, quiet);
    GCL_StatusCapture capture(status);
    char tag[kTagBuffer] = "";
    const int rc = vob_utl_get_view_from_path(path, quiet ? 1 : 0, sizeof tag, tag, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr);
    // A path outside every view falls back to the set view, so the first code isn't stored and the
    // answer and status are those of that call.
    if (rc == VDL_ST_NO_VIEW) return set_view_tag_name(status, quiet);
    status.set_code(rc);
    return rc == 0 ? GCL_String(tag) : GCL_String();
}

GCL_String VDL_ViewTagRep::tag_name_from_selector(GCL_Status& status, const VDL_ObjectSelector& selector,
                                                  bool quiet) {
    VDL_ObjSelKind kind;
    selector.kind(kind);
    GCL_String pathname;
    // A pathname or vob selector carries a path itself. Any other kind is judged by the vob it
    // refers to, and with an implicit context the path stays empty, which tag_name_from_path reads
    // as the current view.
    if (kind == VDL_ObjSelKind::PATHNAME || kind == VDL_ObjSelKind::VOB) {
        pathname = selector.name();
    } else if (!selector.has_implicit_context()) {
        // The context is parsed again as a vob selector, so that its name can serve as a path.
        const VDL_ObjectSelector vob(status, selector.vob_context(), VDL_ObjSelKind(VDL_ObjSelKind::VOB));
        if (!status.is_ok()) return GCL_String();
        pathname = vob.name();
    }
    return tag_name_from_path(status, pathname, quiet);
}

// ---- handle

VDL_ViewTag::VDL_ViewTag() : GCL_Handle<VDL_ViewTagRep>(VDL_ViewTagRep::null_body()) {}
VDL_ViewTag::VDL_ViewTag(VDL_ViewTagRep* body) : GCL_Handle<VDL_ViewTagRep>(body) {}
VDL_ViewTag::VDL_ViewTag(GCL_Status& status, const GCL_String& tag)
    : GCL_Handle<VDL_ViewTagRep>(new VDL_ViewTagRep(status, tag)) {}
VDL_ViewTag::VDL_ViewTag(GCL_Status& status, const GCL_String& tag, const GCL_String& region)
    : GCL_Handle<VDL_ViewTagRep>(new VDL_ViewTagRep(status, tag, region)) {}
VDL_ViewTag::VDL_ViewTag(GCL_Status& status, const VDL_Oid& view_oid)
    : GCL_Handle<VDL_ViewTagRep>(new VDL_ViewTagRep(status, view_oid)) {}
VDL_ViewTag::VDL_ViewTag(GCL_Status& status, rgy_entry_t entry)
    : GCL_Handle<VDL_ViewTagRep>(new VDL_ViewTagRep(status, entry)) {}

namespace {
// The tag of a resolved name in the default region, or a default body when
// the name could not be had.
VDL_ViewTagRep* tag_of_name(GCL_Status& status, const GCL_String& name) {
    // The name was resolved while the arguments were evaluated, so status already holds that
    // result here. A failure keeps its code and gets an empty body, so the handle never lacks one.
    if (!status.is_ok()) return new VDL_ViewTagRep;
    return new VDL_ViewTagRep(status, name);
}
}  // namespace

VDL_ViewTag::VDL_ViewTag(GCL_Status& status, const VDL_ObjectSelector& selector)
    : GCL_Handle<VDL_ViewTagRep>(
          tag_of_name(status, VDL_ViewTagRep::tag_name_from_selector(status, selector, false))) {}

VDL_ViewTag::VDL_ViewTag(GCL_Status& status, const VDL_Pathname& pathname)
    : GCL_Handle<VDL_ViewTagRep>(
          tag_of_name(status, VDL_ViewTagRep::tag_name_from_path(status, pathname.text(), false))) {}

GCL_String VDL_ViewTag::default_region(GCL_Status& status) {
    GCL_String region;
    // Passes -1 where the body's own default_region passes a message index.
    vdl_default_region(status, -1, region);
    return region;
}

// The caller owns the new cursor and must delete it; region_tags does so through a unique_ptr.
// Entries are fetched 32 at a time.
ViewTagCursor* VDL_ViewTag::region_cursor(const GCL_String& region) { return new ViewTagCursor(32, region); }

void VDL_ViewTag::region_tags(const GCL_String& region, GCL_Status& status, ADT_TCollection<VDL_ViewTag>& tags) {
    GCL_StatusCapture capture(status);
    tags.Clear();
    status.reset(0);
    std::unique_ptr<ViewTagCursor> cursor(region_cursor(region));
    for (; !cursor->is_done(); cursor->next()) {
        const GCL_Status* own = cursor->current_status();
        // A bad entry doesn't end the listing. With three entries of which the second fails, the
        // first and third are in tags and status holds the second's error; a later bad entry would
        // overwrite it.
        if (own->is_ok())
            tags.Append(*cursor->current());
        else
            status = *own;
    }
    // Checked after the loop, because a failed fetch also ends the walk and would otherwise look
    // like a short list. Its error takes precedence over those of single entries.
    if (!cursor->status().is_ok()) {
        status = cursor->status();
        vdl_print(vdl_catalogue(), VDL_MSG_NO_VIEW_TAGS);
    }
    status.end_operation();
}

namespace {
void tag_of(GCL_Status& status, VDL_ViewTag& out, GCL_String (*resolve)(GCL_Status&, bool)) {
    const GCL_String name = resolve(status, false);
    if (!status.is_ok()) return;
    // Built in a local first, so out changes only when both the name and the registry load
    // succeeded.
    VDL_ViewTag tag(status, name);
    if (status.is_ok()) out = tag;
}
GCL_String quietly(GCL_String (*resolve)(GCL_Status&, bool)) {
    // The status is thrown away, so callers of these short forms see a failure as an empty name,
    // with nothing printed.
    GCL_Status own;
    return resolve(own, true);
}
}  // namespace

void VDL_ViewTag::of_cwd(GCL_Status& status, VDL_ViewTag& out) { tag_of(status, out, VDL_ViewTagRep::cwd_tag_name); }
void VDL_ViewTag::of_set_view(GCL_Status& status, VDL_ViewTag& out) {
    tag_of(status, out, VDL_ViewTagRep::set_view_tag_name);
}
void VDL_ViewTag::of_current_view(GCL_Status& status, VDL_ViewTag& out) {
    tag_of(status, out, VDL_ViewTagRep::current_tag_name);
}
void VDL_ViewTag::current_view(GCL_Status& status, VDL_ViewTag& out) { of_current_view(status, out); }

GCL_String VDL_ViewTag::cwd_tag_name() { return quietly(VDL_ViewTagRep::cwd_tag_name); }
GCL_String VDL_ViewTag::set_view_tag_name() { return quietly(VDL_ViewTagRep::set_view_tag_name); }
GCL_String VDL_ViewTag::current_tag_name() { return quietly(VDL_ViewTagRep::current_tag_name); }
GCL_String VDL_ViewTag::tag_name_from_selector(const VDL_ObjectSelector& selector) {
    GCL_Status own;
    return VDL_ViewTagRep::tag_name_from_selector(own, selector, true);
}

// ---- cursor

VDL_RgyCursor::~VDL_RgyCursor() {
    if (!cursor_) return;
    const int rc = rgy_close_cursor(cursor_);
    // A destructor can't hand back a status, so a failed close is only logged.
    if (rc != 0) vdl_log_cleanup_error(kFile, __LINE__, VDL_MSG_VIEW_CURSOR_CLOSE, rc, GCL_Status());
    cursor_ = nullptr;
}

ViewTagCursor::ViewTagCursor(int32_t batch_size, const GCL_String& region)
    : GCL_SimpleCursor<VDL_ViewTag>(batch_size), holder_(new VDL_RgyCursor), region_(region) {}

ViewTagCursor::~ViewTagCursor() { delete holder_; }

void ViewTagCursor::reset_source() {
    delete holder_;
    // A new holder has no open registry cursor, so the next fetch starts again from the first
    // entry.
    holder_ = new VDL_RgyCursor;
}

int ViewTagCursor::fetch_batch(GCL_Status& status) {
    const int32_t batch = batch_size();
    // The empty parentheses zero the array, so slots the registry doesn't fill hold no stray
    // values.
    std::unique_ptr<rgy_entry_t[]> entries(new rgy_entry_t[batch]());
    GCL_StatusCapture capture(status);
    int count = 0;
    // The registry moves the holder's cursor on, which is how the next call continues where this
    // one stopped.
    const int rc = rgy_get_entry(RGY_KIND_VIEW_TAG, 0, region_.chars(), &holder_->cursor(), batch, entries.get(), &count);
    status.set_code(rc);
    // Returning 0 means no batch. An error and the normal end, shown by a null cursor, both come
    // here, and status tells them apart.
    if (rc != 0 || !holder_->cursor()) return 0;
    for (int i = 0; i < count; ++i) {
        GCL_Status own;
        VDL_ViewTag tag(own, entries[i]);
        // Items and statuses are appended in step, failed tags included, so that the same index in
        // both lists belongs to the same entry.
        items().Append(tag);
        statuses().Append(own);
        // The entry is deleted only after the tag has been built from it.
        rgy_delete_entry(&entries[i]);
    }
    status.end_operation();
    return 1;
}
