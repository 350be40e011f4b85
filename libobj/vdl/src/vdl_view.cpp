/*
 * Runs the operations on one view, from starting and stopping it to its config spec, properties,
 * freeze state and load scopes. A body holds a view tag, a server handle or both; view_handle()
 * fetches the handle by tag on first use and keeps it until the destructor frees it. Operations
 * that need the server go through that handle and give up when it is null, while start and stop
 * work from the tag's name and global path. The config spec travels through temporary files, which
 * are removed again before the methods return.
 */
#include "vdl_view.h"

#include "fileutl.h"
#include "fsutl.h"
#include "ntpfxmap.h"
#include "stg.h"
#include "strutl.h"
#include "vdl_internal.h"
#include "ws.h"

#include <cerrno>
#include <cstdio>

namespace {

const char* const kFile = "\\libobj\\vdl\\vdl_view_rep";
constexpr size_t kPathBuffer = 1024;

const msg_table* view_cat() { return _vdl_view_vdl_msg_table_adr(); }

// Reads one text field through a pointer to the getter and drops the status, so a failure shows
// only in the text that comes back.
GCL_String field_of(const VDL_ViewTag& tag, void (VDL_ViewTag::*get)(GCL_Status&, GCL_String&) const) {
    GCL_Status own;
    GCL_String out;
    (tag.*get)(own, out);
    return out;
}

// A workspace handle freed on every path.
struct Workspace {
    // Must be null whenever there is nothing to free; the users below reset it after a failed open
    // for that reason.
    ws_handle_t ws = nullptr;
    ~Workspace() {
        if (ws) ws_free_handle(&ws);
    }
};

}  // namespace

VDL_ViewRep::VDL_ViewRep() : view_handle_(nullptr) {}

VDL_ViewRep::VDL_ViewRep(GCL_Status& status, const VDL_ViewTag& tag) : view_tag_(tag), view_handle_(nullptr) {
    // A null tag is reported in status, but the body still exists and answers is_null.
    gcl_check_status(status, !tag.is_null(), kFile, __LINE__);
}

// Takes the handle over: the destructor frees it, so the caller must not. The tag stays default,
// and equality, which goes by tag, doesn't see the handle.
VDL_ViewRep::VDL_ViewRep(GCL_Status& status, view_handle_t handle) : view_handle_(handle) { status.clear(); }

VDL_ViewRep::~VDL_ViewRep() {
    if (view_handle_) view_free_handle(view_handle_);
}

VDL_ViewRep* VDL_ViewRep::null_body() {
    static VDL_ViewRep* const body = vdl_make_null_body<VDL_ViewRep>();
    return body;
}

// Either part alone is enough to make a view, so one built from a bare handle isn't null.
bool VDL_ViewRep::is_null() const { return view_tag_.is_null() && !view_handle_; }

bool VDL_ViewRep::equals(const GCL_Body* other) const {
    // The cast answers null for a null pointer or another body type, and both compare unequal.
    // Handles are left out, so two views opened separately on one tag are equal.
    const auto* o = dynamic_cast<const VDL_ViewRep*>(other);
    return o && view_tag_ == o->view_tag_;
}

void VDL_ViewRep::view_tag(GCL_Status& status, VDL_ViewTag& out) const {
    if (!gcl_check_status(status, !is_null(), kFile, __LINE__)) return;
    status.clear();
    out = view_tag_;
}

view_handle_t VDL_ViewRep::view_handle(GCL_Status& status) {
    GCL_StatusCapture capture(status);
    // Only a success is cached. After a failure the member is null again, and the next call makes
    // a new attempt.
    if (!view_handle_) {
        const GCL_String tag = field_of(view_tag_, &VDL_ViewTag::tag_name);
        const int rc = view_get_handle_by_tag(tag.chars(), 1, &view_handle_);
        if (rc != 0) {
            // Whatever the failed call left here must go, since the destructor frees any handle
            // that isn't null.
            view_handle_ = nullptr;
            status.set_code(rc);
            status.end_operation();
            return nullptr;
        }
    }
    status.clear();
    return view_handle_;
}

view_handle_t VDL_ViewRep::handle() {
    GCL_Status own;
    return view_handle(own);
}

// The network prefix is mapped before the tag is registered, and the mapping is taken back if the
// registration fails. The result of that undo is ignored, so status keeps the registration error.
void VDL_ViewRep::start(GCL_Status& status) {
    GCL_StatusCapture capture(status);
    const GCL_String gpath = field_of(view_tag_, &VDL_ViewTag::global_path);
    if (ntpfxmap_register(gpath.chars()) != 0) {
        status.set_code(VDL_ST_PFXMAP);
        return;
    }
    const GCL_String tag = field_of(view_tag_, &VDL_ViewTag::tag_name);
    const int rc = view_register_view_tag(tag.chars(), 1);
    if (rc != 0) ntpfxmap_unregister(gpath.chars());
    status.set_code(rc);
}

// The handle of the server stop is freed on every path.
void VDL_ViewRep::stop(GCL_Status& status, bool stop_server) {
    GCL_StatusCapture capture(status);
    const GCL_String tag = field_of(view_tag_, &VDL_ViewTag::tag_name);
    const GCL_String gpath = field_of(view_tag_, &VDL_ViewTag::global_path);
    // A failure here ends the stop before the mappings, the tag or the server have been touched.
    if (ntpfxmap_unregister(gpath.chars()) != 0) {
        status.set_code(VDL_ST_PFXMAP);
        return;
    }
    view_remove_mappings(tag.chars(), 0);
    const int rc = view_mfs_unregister_tag(tag.chars(), 1);
    if (!stop_server) {
        if (rc != 0) vdl_print(view_cat(), VDL_VIEW_MSG_UNREGISTER, tag.chars());
        status.set_code(rc);
        return;
    }
    // A separate handle is fetched for the shutdown; the cached view_handle_ is neither used nor
    // replaced.
    view_handle_t server = nullptr;
    int stop_rc = view_get_handle_by_tag(tag.chars(), 0, &server);
    if (stop_rc != 0) {
        server = nullptr;
        vdl_print(view_cat(), VDL_VIEW_MSG_HANDLE, tag.chars());
    } else {
        stop_rc = view_server_exit(server);
        if (stop_rc != 0) vdl_print(view_cat(), VDL_VIEW_MSG_SERVER_EXIT, tag.chars());
    }
    // With stop_server set, status tells how the server stop went, and the unregister code above
    // counts only without it.
    status.set_code(stop_rc);
    if (server) view_free_handle(server);
}

void VDL_ViewRep::config_spec(GCL_Status& status, GCL_String& out) {
    GCL_StatusCapture capture(status);
    if (!gcl_check_status(status, !is_null(), kFile, __LINE__)) return;
    const GCL_String tag = field_of(view_tag_, &VDL_ViewTag::tag_name);
    view_handle_t h = view_handle(status);
    if (!h) return;
    char path[kPathBuffer] = "";
    FILE* file = fileutl_tmpfile_ext_binary(nullptr, nullptr, nullptr, path, sizeof path);
    if (!file) {
        status.set_code(tbs_errno2status(errno));
        return;
    }
    // The file is made only to reserve a unique name. It is closed before the library call, which
    // writes the spec to that path by name.
    unix_nt_fclose(file);
    const int rc = view_get_config_spec(h, path, 0);
    if (rc != 0) {
        status.set_code(rc);
        unix_nt_unlink(path);
        vdl_print(view_cat(), VDL_VIEW_MSG_GET_SPEC, tag.chars(), tbs_strerror(rc));
        return;
    }
    char* text = strutl_read(STRUTL_READ_FILE, path, nullptr, nullptr, 0);
    if (!text) {
        // errno is saved first, because the unlink and the printing that follow may change it.
        const tbs_status_t err = tbs_errno2status(errno);
        status.set_code(err);
        unix_nt_unlink(path);
        vdl_print(view_cat(), VDL_VIEW_MSG_READ_SPEC, tag.chars(), path, tbs_strerror(err));
        return;
    }
    // Must come before stg_free, which ends the life of text.
    out = GCL_String(text);
    stg_free(text);
    unix_nt_unlink(path);
    status.set_code(0);
}

// The configuration goes into a file made exclusively in the private
// temporary folder and written through the stream that made it; an empty
// text or a file not wholly written is never installed.
void VDL_ViewRep::set_config_spec(GCL_Status& status, const GCL_String& text) {
    GCL_StatusCapture capture(status);
    if (text.length() == 0) {
        status.set_code(VDL_ST_FAILURE);
        return;
    }
    char path[kPathBuffer] = "";
    FILE* file = fileutl_tmpfile_ext(nullptr, nullptr, nullptr, path, sizeof path);
    if (!file) {
        status.set_code(VDL_ST_FAILURE);
        return;
    }
    // Both results count, as buffered data may fail only when the stream is closed. The close also
    // has to come before view_set_spec, which reads the file by its path.
    const bool written = std::fwrite(text.chars(), 1, text.length(), file) == text.length();
    const bool closed = unix_nt_fclose(file) == 0;
    if (!written || !closed) {
        status.set_code(VDL_ST_FAILURE);
        fileutl_rm(path, 0);
        return;
    }
    view_handle_t h = view_handle(status);
    if (h) {
        const int rc = view_set_spec(h, path);
        status.set_code(rc);
        if (rc == 0) {
            const GCL_String tag = field_of(view_tag_, &VDL_ViewTag::tag_name);
            int value = 0;
            // The new spec is already installed at this point, so a failed invalidation is only
            // logged and the method still reports success. VDL_ST_INVAL_TAKEN isn't even logged.
            const int answer = view_inval_view(tag.chars(), 1, &value);
            if (answer != 0 && answer != VDL_ST_INVAL_TAKEN)
                tbs_log_int_error("vdl/view", view_cat(), VDL_VIEW_MSG_INVAL, kFile, __LINE__, 0, tag.chars(), answer);
            status.set_code(0);
        }
    }
    // Reached with or without a handle, so the temporary file goes in both cases.
    fileutl_rm(path, 0);
}

// Puts the rule in front of the current spec and installs the whole text again. With pathname \src
// and an old spec of "element * CHECKEDOUT", the result is "load \src", a newline, then the old
// text. If the old spec can't be read, nothing is written.
void VDL_ViewRep::add_load_rule(GCL_Status& status, const GCL_String& pathname) {
    GCL_String old;
    config_spec(status, old);
    if (!status.is_ok()) return;
    GCL_String spec("load ");
    spec.append(pathname);
    spec.append("\n");
    spec.append(old);
    set_config_spec(status, spec);
}

int VDL_ViewRep::freeze_state(GCL_Status& status) {
    GCL_StatusCapture capture(status);
    status.clear();
    view_handle_t h = view_handle(status);
    if (!h) return 0;
    int state = 0;
    const int rc = view_frz_get_freeze_state(h, &state);
    if (rc != 0) {
        status.set_code(rc);
        return 0;
    }
    // Only states 1 to 3 are passed on; a 7 would come back as 0. Failures answer 0 too, so status
    // has to be read to tell them apart.
    return state >= 1 && state <= 3 ? state : 0;
}

bool VDL_ViewRep::get_property(int property) {
    view_handle_t h = handle();
    int value = 0;
    // No handle, a failed query and a stored zero all answer false; no error reaches the caller.
    return h && view_getprop(h, property, &value) == 0 && value != 0;
}

bool VDL_ViewRep::property() { return get_property(4); }
bool VDL_ViewRep::property_3() { return get_property(3); }

void VDL_ViewRep::set_property(GCL_Status& status, bool flag) {
    GCL_StatusCapture capture(status);
    view_handle_t h = view_handle(status);
    if (!h) return;
    // Writes property 4, the same one that property() reads back.
    status.set_code(view_setprop(h, 4, flag ? 1 : 0));
}

// An unreachable view also answers false, and VDL_ElementRep::checkout then resolves its version
// by the ordinary lookup, not the workspace one.
bool VDL_ViewRep::is_ws_view() {
    view_handle_t h = handle();
    int value = 0;
    return h && view_ws_is_ws_view(h, &value) == 0 && value != 0;
}

bool VDL_ViewRep::is_scoped(GCL_Status& status, const GCL_String& pathname) {
    GCL_StatusCapture capture(status);
    view_handle_t h = view_handle(status);
    if (!h) return false;
    Workspace w;
    int rc = ws_get_handle_by_viewh(h, &w.ws);
    if (rc != 0) {
        w.ws = nullptr;
        status.set_code(rc);
        return false;
    }
    char** scopes = nullptr;
    int count = 0;
    rc = ws_get_scopes(w.ws, &scopes, &count);
    if (rc != 0) {
        status.set_code(rc);
        return false;
    }
    // The answer is an index into the list, so 0 is a match on the first scope and only -1 means
    // none.
    const bool scoped = fileutl_pname_scoped_by_list(scopes, count, pathname.chars()) != -1;
    // The scopes are released through the workspace, so this has to happen before w goes out of
    // scope and frees it.
    ws_free_scopes(w.ws, scopes, count);
    status.set_code(0);
    return scoped;
}

void VDL_ViewRep::load_scopes(GCL_Status& status, const GCL_String& pathname) {
    GCL_StatusCapture capture(status);
    view_handle_t h = view_handle(status);
    if (!h) return;
    Workspace w;
    int rc = ws_get_handle_by_viewh(h, &w.ws);
    if (rc != 0) {
        w.ws = nullptr;
        status.set_code(rc);
        return;
    }
    char buf[kPathBuffer] = "";
    strutl_cpy_buf(buf, sizeof buf, pathname.chars());
    // The library takes a list of paths; this is a list of one, which the count of 1 must match.
    const char* const paths[] = {buf};
    status.set_code(ws_load_scopes(w.ws, paths, 1));
}

// ---- handle

VDL_View::VDL_View() : GCL_Handle<VDL_ViewRep>(VDL_ViewRep::null_body()) {}
VDL_View::VDL_View(VDL_ViewRep* body) : GCL_Handle<VDL_ViewRep>(body) {}
VDL_View::VDL_View(GCL_Status& status, const VDL_ViewTag& tag)
    : GCL_Handle<VDL_ViewRep>(new VDL_ViewRep(status, tag)) {}
VDL_View::VDL_View(GCL_Status& status, view_handle_t handle)
    : GCL_Handle<VDL_ViewRep>(new VDL_ViewRep(status, handle)) {}
