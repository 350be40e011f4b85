// Elements, versions and branches: id texts, predecessors, the version a
// view selects, labels and merge hyperlinks.
#include "vob.h"

#include "frame.h"
#include "vob_hlink_internal.h"
#include "vob_types_internal.h"

#include <algorithm>

using namespace vdclient;

namespace {

// "/main/dev/3" as "\main\dev\3", and back.
std::string backslashed(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Text already written with '/' passes through unchanged, so a caller may give an id text in
// either form.
std::string slashed(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Turns the store's empty answer into a thrown Error, so that callers can read fields of the
// record without a test. The record is returned by value and is a snapshot: a later change in the
// store does not show in it. Callers run this inside a body under guarded, and never before it.
vdstore::VersionRec need_version(vdstore::Vob& v, vob_dbid_t dbid) {
    auto r = v.version(dbid);
    if (!r) throw vdstore::Error(TBS_ST_NOT_FOUND, "No such version");
    return *r;
}

// The branch counterpart of need_version, with the same rule about where it may be called.
vdstore::BranchRec need_branch(vdstore::Vob& v, vob_dbid_t dbid) {
    auto r = v.branch(dbid);
    if (!r) throw vdstore::Error(TBS_ST_NOT_FOUND, "No such branch");
    return *r;
}

vdstore::TypeRec need_lbtype(vdstore::Vob& v, vob_dbid_t dbid) {
    return need_type(v, dbid, VDSTORE_MT_LABEL_TYPE);
}

// The version holding a label of the type among the element's versions
// other than the version itself; 0 when none.
vob_dbid_t label_elsewhere(vdstore::Vob& v, int64_t element, int64_t version, const std::string& lbtype) {
    // Makes one label lookup per version and stops at the first hit. The given version is skipped,
    // so a label that already sits on it is not taken for one that has to move.
    for (auto& r : v.versions(element))
        if (r.dbid != version && v.label_id(r.dbid, lbtype)) return r.dbid;
    return 0;
}

}  // namespace

extern "C" {

// Finds a version of one element from its id text, for example "\main\dev\3". An unknown element
// and an unknown path both answer TBS_ST_NOT_FOUND, and *version is then left as it was.
int vob_elem_idstr_to_version(vob_handle_t vob, vob_dbid_t elem, const char* idstr, vob_dbid_t* version) {
    if (int c = enter("verdane.vob.elem_idstr_to_version")) return c;
    // with_vob tests only the handle and the out-argument, so the text is tested here, before
    // slashed would build a std::string from a null pointer.
    if (!idstr) return VDCL_ST_BAD_ARGUMENT;
    return with_vob(vob, version, [&](vdstore::Vob& v) -> int {
        if (!v.element(elem)) return TBS_ST_NOT_FOUND;
        auto r = v.version_by_path(elem, slashed(idstr));
        if (!r) return TBS_ST_NOT_FOUND;
        *version = r->dbid;
        return 0;
    });
}

// Answers the version the view selects for the element. checked_in decides what a checkout yields:
// if the selected record has dbid 57, is checked out and has predecessor 40, the answer is 40 with
// checked_in set and 57 without it. A record that is not checked out gives its own dbid either
// way.
int vob_elem_get_view_version(vob_handle_t vob, vob_dbid_t elem, const char* view_tag, unsigned char checked_in,
                              vob_dbid_t* version) {
    if (int c = enter("verdane.vob.elem_get_view_version", "checked_in=" + std::to_string(checked_in ? 1 : 0)))
        return c;
    if (!view_tag) return VDCL_ST_BAD_ARGUMENT;
    return with_vob(vob, version, [&](vdstore::Vob& v) -> int {
        if (!v.element(elem)) return TBS_ST_NOT_FOUND;
        // The tag is tested against the registry first, so selected_version is asked only about a
        // registered view.
        if (!vdstore::Registry::view_tag(view_tag)) return TBS_ST_NOT_FOUND;
        auto r = v.selected_version(elem, view_tag);
        if (!r) return TBS_ST_NOT_FOUND;
        *version = checked_in && r->checked_out ? r->predecessor : r->dbid;
        return 0;
    });
}

// The reverse of vob_elem_idstr_to_version: the stored '/' path is handed out with '\', a form
// which that call accepts again. The status of copy_out is the status of the call.
int vob_ver_get_idstr(vob_handle_t vob, vob_dbid_t version, size_t size, char* buf) {
    if (int c = enter("verdane.vob.ver_get_idstr", "size=" + std::to_string(size))) return c;
    return with_vob(vob, buf, [&](vdstore::Vob& v) -> int {
        return copy_out(backslashed(need_version(v, version).version_path()), buf, size);
    });
}

// The predecessor is handed out as the record has it, with no lookup of that version.
int vob_ver_get_pred_ver(vob_handle_t vob, vob_dbid_t version, vob_dbid_t* pred) {
    if (int c = enter("verdane.vob.ver_get_pred_ver")) return c;
    return with_vob(vob, pred, [&](vdstore::Vob& v) -> int {
        *pred = need_version(v, version).predecessor;
        return 0;
    });
}

int vob_ver_get_elem(vob_handle_t vob, vob_dbid_t version, vob_dbid_t* elem) {
    if (int c = enter("verdane.vob.ver_get_elem")) return c;
    return with_vob(vob, elem, [&](vdstore::Vob& v) -> int {
        *elem = need_version(v, version).element;
        return 0;
    });
}

int vob_ver_get_branch(vob_handle_t vob, vob_dbid_t version, vob_dbid_t* branch) {
    if (int c = enter("verdane.vob.ver_get_branch")) return c;
    return with_vob(vob, branch, [&](vdstore::Vob& v) -> int {
        *branch = need_version(v, version).branch;
        return 0;
    });
}

int vob_ver_is_checked_out(vob_handle_t vob, vob_dbid_t version, int* checked_out) {
    if (int c = enter("verdane.vob.ver_is_checked_out")) return c;
    return with_vob(vob, checked_out, [&](vdstore::Vob& v) -> int {
        *checked_out = need_version(v, version).checked_out ? 1 : 0;
        return 0;
    });
}

// Puts a label on a version and reports where it was taken from. The type comes from lbtype alone;
// name is only a cross-check, and may be null. A missing version or type throws before anything is
// changed.
int vob_ver_add_label(vob_handle_t vob, vob_dbid_t version, vob_dbid_t lbtype, const char* name, vob_dbid_t* moved_from,
                      unsigned char replace, const char*, const struct vob_event_info_s* event, vob_dbid_t* label) {
    if (int c = enter("verdane.vob.ver_add_label", "replace=" + std::to_string(replace ? 1 : 0))) return c;
    // with_vob can test one out-argument, here label, so the second one is tested by hand.
    if (!moved_from) return VDCL_ST_BAD_ARGUMENT;
    return with_vob(vob, label, [&](vdstore::Vob& v) -> int {
        const vdstore::VersionRec r = need_version(v, version);
        const vdstore::TypeRec t = need_lbtype(v, lbtype);
        if (name && t.name != name) return VDCL_ST_BAD_ARGUMENT;
        // Must be read before make_label: once the label has moved, its former holder can no
        // longer be found this way.
        const vob_dbid_t before = label_elsewhere(v, r.element, r.dbid, t.name);
        // Whether the label really moved is seen by asking the former holder again. If version 12
        // held the label and version 15 takes it over, 12 no longer has it and *moved_from becomes
        // 12. If 12 still has it, or no other version had it, *moved_from becomes 0.
        v.make_label(r.dbid, t.name, replace != 0, event_comment(event));
        *moved_from = before && !v.label_id(before, t.name) ? before : 0;
        *label = *v.label_id(r.dbid, t.name);
        return 0;
    });
}

// A version without the label is a normal answer, status 0 with *has 0. A version or label type
// that does not exist is an error instead, and leaves *has unset.
int vob_ver_has_label(vob_handle_t vob, vob_dbid_t version, vob_dbid_t lbtype, int* has) {
    if (int c = enter("verdane.vob.ver_has_label")) return c;
    return with_vob(vob, has, [&](vdstore::Vob& v) -> int {
        const vdstore::VersionRec r = need_version(v, version);
        *has = v.label_id(r.dbid, need_lbtype(v, lbtype).name) ? 1 : 0;
        return 0;
    });
}

int vob_ver_drop_label(vob_handle_t vob, vob_dbid_t version, vob_dbid_t lbtype, const char*,
                       const struct vob_event_info_s* event) {
    if (int c = enter("verdane.vob.ver_drop_label")) return c;
    // The call has no out-argument. The address of the parameter, which is never null, satisfies
    // with_vob's test, so only the handle can be refused there.
    return with_vob(vob, &version, [&](vdstore::Vob& v) -> int {
        v.remove_label(need_version(v, version).dbid, need_lbtype(v, lbtype).name, event_comment(event));
        return 0;
    });
}

// Walks the label types on a version, batch by batch, through the caller's cursor. It does by hand
// what with_vob does, and leaves cursor, max and count to walk.
int vob_ver_next_labels(vob_handle_t vob, vob_dbid_t version, vob_cursor_t* cursor, int max, vob_dbid_t* lbtypes,
                        int* count) {
    if (int c = enter("verdane.vob.ver_next_labels", "max=" + std::to_string(max))) return c;
    if (!lbtypes) return VDCL_ST_BAD_ARGUMENT;
    vdstore::Vob* v = vob_of(from_handle(vob));
    if (!v) return VDCL_ST_BAD_HANDLE;
    return guarded([&] {
        return walk<vob_dbid_t, vob_cursor_t>(
            Kind::vob_cursor, from_handle(vob), cursor, max, VOB_MAX_BATCH, count,
            [&] {
                // The store lists labels by name while callers want type dbids, so each name is
                // looked up. A name for which no label type is found is left out of the list.
                std::vector<vob_dbid_t> ids;
                for (const std::string& n : v->labels(need_version(*v, version).dbid))
                    if (auto t = v->find_type(VDSTORE_MT_LABEL_TYPE, n)) ids.push_back(t->dbid);
                return ids;
            },
            [&](const vob_dbid_t& id, int i) { lbtypes[i] = id; });
    });
}

// Looks for a "Merge" hyperlink between two versions, whichever way it points. Only hyperlinks
// that this VOB lists from one of the two are considered.
int vob_ver_find_merge(vob_handle_t vob, vob_dbid_t version, vob_dbid_t other, vob_dbid_t* hlink) {
    if (int c = enter("verdane.vob.ver_find_merge")) return c;
    return with_vob(vob, hlink, [&](vdstore::Vob& v) -> int {
        // Both results are dropped; the calls are made for their throw, so that an unknown version
        // is reported with its own error text and not as a missing merge.
        need_version(v, version);
        need_version(v, other);
        // The direction version to other is tried first, so when there are links both ways the one
        // leaving version is answered.
        for (auto [from, to] : {std::pair{version, other}, std::pair{other, version}})
            for (const auto& h : v.hyperlinks_from(from, "Merge"))
                if (h.to == to) {
                    *hlink = h.dbid;
                    return 0;
                }
        return TBS_ST_NOT_FOUND;
    });
}

// Hands out the branch path in the same '\' form as the version id texts.
int vob_branch_get_pname(vob_handle_t vob, vob_dbid_t branch, size_t size, char* buf) {
    if (int c = enter("verdane.vob.branch_get_pname", "size=" + std::to_string(size))) return c;
    return with_vob(vob, buf, [&](vdstore::Vob& v) -> int { return copy_out(backslashed(need_branch(v, branch).path), buf, size); });
}

int vob_branch_get_elem(vob_handle_t vob, vob_dbid_t branch, vob_dbid_t* elem) {
    if (int c = enter("verdane.vob.branch_get_elem")) return c;
    return with_vob(vob, elem, [&](vdstore::Vob& v) -> int {
        *elem = need_branch(v, branch).element;
        return 0;
    });
}

int vob_branch_get_latest_ver(vob_handle_t vob, vob_dbid_t branch, vob_dbid_t* version) {
    if (int c = enter("verdane.vob.branch_get_latest_ver")) return c;
    return with_vob(vob, version, [&](vdstore::Vob& v) -> int {
        // A branch for which the store has no latest version answers TBS_ST_NOT_FOUND, the same
        // code as an unknown branch.
        auto r = v.latest_version(need_branch(v, branch).dbid);
        if (!r) return TBS_ST_NOT_FOUND;
        *version = r->dbid;
        return 0;
    });
}

// The answer is the sprout field of the branch record, passed on without a lookup of that version.
int vob_branch_get_pred_ver(vob_handle_t vob, vob_dbid_t branch, vob_dbid_t* version) {
    if (int c = enter("verdane.vob.branch_get_pred_ver")) return c;
    return with_vob(vob, version, [&](vdstore::Vob& v) -> int {
        *version = need_branch(v, branch).sprout;
        return 0;
    });
}

}  // extern "C"
