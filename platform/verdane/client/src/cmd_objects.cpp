// Objects by name, checkout, and the thread's last command status.
#include "cmd.h"

#include "cmd_answer.h"
#include "frame.h"

#include "vdstore/cmd.h"

#include <algorithm>
#include <cstdio>

using namespace vdclient;

namespace vdclient {
namespace {
// One status per thread, so commands running in parallel don't overwrite each other's result; it
// is 0 until the thread's first command.
thread_local int last_status = 0;
}  // namespace

int cmd_answer(int status) { return last_status = status; }

std::string slashed(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace vdclient

namespace {

// The VOB service's event record, as far as a checkout reads it.
struct EventRecord {
    // The caller's event arrives as an untyped pointer and is cast to this layout, so order and
    // width of the fields matter: a change ahead of comment would make the checkout read the wrong
    // memory.
    stg_area_t area;
    int32_t service1, time, service3;
    const char *user, *group, *annotation, *host, *comment;
    int32_t service9, service10;
};

}  // namespace

extern "C" {

// Bypasses enter and cmd_answer, so asking for the status doesn't change it.
int cmd_status(void) { return last_status; }

// Each output is optional and is skipped when its pointer is null; on failure none of them is
// written.
int cmd_resolve_obj_long(const char* name, int kind, int flags, vob_handle_t* vob, vob_dbid_t* dbid, int* mtype,
                         vob_dbid_t* version, void* r1, void* r2) {
    if (int c = enter("verdane.cmd.resolve_obj_long", "kind=" + std::to_string(kind) + ",flags=" + std::to_string(flags)))
        return cmd_answer(c);
    if (!name || !*name || kind != 1) return cmd_answer(VDCL_ST_BAD_ARGUMENT);
    return cmd_answer(guarded([&] {
        const std::string text = slashed(name);
        vdstore::Target t = vdstore::View::resolve_any(text, true);
        if (!t.element) return static_cast<int>(TBS_ST_NOT_FOUND);
        const size_t at = text.find("@@");
        // Text must follow the "@@" for the name to mean a version. "a.c@@" has "@@" at 3 and size
        // 5, so 3 + 2 < 5 fails and the element is answered; "a.c@@/main/3" passes and answers the
        // version, if one was resolved.
        const bool names_version = at != std::string::npos && at + 2 < text.size() && t.version;
        if (vob) *vob = to_handle<vob_handle_t>(vob_handle_of(t.vob));
        if (dbid) *dbid = names_version ? t.version->dbid : t.element->dbid;
        if (mtype) *mtype = names_version ? t.version->mtype : t.element->mtype;
        // Filled even when the name means the element, with the version that the name resolved to,
        // or 0 if there is none.
        if (version) *version = t.version ? t.version->dbid : 0;
        return 0;
    }));
}

int cmd_utl_checkout(vob_handle_t vob, const char* pname, const char* display_name, vob_dbid_t element,
                     vob_dbid_t branch, vob_dbid_t version, const char* view_tag, const char* host,
                     const char* storage, const tbs_uuid_t* view, int flags, void* r1, void* r2, const void* event,
                     void* r3, void* r4, vob_dbid_t* checked_out) {
    if (int c = enter("verdane.cmd_utl.checkout", "flags=" + std::to_string(flags))) return cmd_answer(c);
    vdstore::Vob* v = vob_of(from_handle(vob));
    if (!v) return cmd_answer(VDCL_ST_BAD_HANDLE);
    if (!element || !view_tag) return cmd_answer(VDCL_ST_BAD_ARGUMENT);
    return cmd_answer(guarded([&] {
        const vdstore::View vw = vdstore::View::open(view_tag);
        // The tag decides which view is used; a uuid, if given, must belong to that same view.
        if (view && from_uuid(*view) != vw.tag().uuid) return static_cast<int>(VDCL_ST_BAD_ARGUMENT);
        auto e = v->element(element);
        if (!e) return static_cast<int>(TBS_ST_NOT_FOUND);
        // Branch 0 stands for the element's main branch. A given branch must belong to the
        // element, which the next check enforces.
        auto b = branch ? v->branch(branch) : v->main_branch(element);
        if (!b || b->element != element) return static_cast<int>(TBS_ST_NOT_FOUND);
        if (v->checked_out_version(b->dbid)) return static_cast<int>(TBS_ST_BUSY);
        // Unless the flag permits an older version, a given version must still be the latest on
        // the branch: 40 is refused once 42 is there. Version 0 skips the comparison.
        if (version && !(flags & CMD_CHECKOUT_VERSION)) {
            auto latest = v->latest_version(b->dbid);
            if (!latest || latest->dbid != version) return static_cast<int>(TBS_ST_INVALID);
        }
        const auto* ev = static_cast<const EventRecord*>(event);
        std::vector<std::string> words{"checkout"};
        if (ev && ev->comment && *ev->comment) words.insert(words.end(), {"-c", ev->comment});
        else words.push_back("-nc");
        // The command runs the triggers and makes the view's file writable.
        words.insert(words.end(), {"-branch", b->brtype_name, vw.pathname(*v, *e).string()});
        // The command's output is discarded; it goes to stdout if the null device can't be opened.
        std::FILE* sink = std::fopen("/dev/null", "w");
        const int rc = vdstore::run_command(words, sink ? sink : stdout);
        if (sink) std::fclose(sink);
        if (rc != 0) return rc;
        // The command returns a status and no id, so the new version is found by asking the branch
        // again for its checkout.
        auto co = v->checked_out_version(b->dbid);
        if (!co) return static_cast<int>(TBS_ST_NOT_FOUND);
        if (checked_out) *checked_out = co->dbid;
        return 0;
    }));
}

}  // extern "C"
