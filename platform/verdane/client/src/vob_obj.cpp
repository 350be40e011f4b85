// Objects of a VOB: ids, names, path names, file status, protection, locks,
// attributes, attached triggers and hyperlinks.
#include "vob_obj_internal.h"

#include "credutl.h"
#include "sysutl.h"

#include <grp.h>
#include <pwd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <unordered_set>

using namespace vdclient;
using vdstore::Error;
using vdstore::Vob;

namespace vdclient {

// Stores each distinct text once and never removes it, so the pointer stays valid for the life of
// the process and equal texts share one pointer. Growth of the set does not move its elements, so
// earlier pointers survive later insertions. Because texts are shared, no one may write through
// the result.
const char* kept_text(const std::string& text) {
    static std::mutex m;
    static std::unordered_set<std::string> texts;
    std::lock_guard<std::mutex> lock(m);
    return texts.insert(text).first->c_str();
}

// Does for a list what kept_text does for one text: equal lists get the same array, valid for the
// life of the process. An empty list gives null, so callers must pass on the count as well.
const char* const* kept_texts(const std::vector<std::string>& texts) {
    if (texts.empty()) return nullptr;
    static std::mutex m;
    static std::set<std::vector<std::string>> lists;
    static std::map<const std::vector<std::string>*, std::vector<const char*>> arrays;
    std::vector<const char*> ptrs;
    // Done before the lock is taken, as kept_text has a lock of its own and the two are then never
    // held together.
    for (const auto& t : texts) ptrs.push_back(kept_text(t));
    std::lock_guard<std::mutex> lock(m);
    // Elements of a set do not move, so the address of the stored list can serve as the key of
    // arrays.
    const auto* key = &*lists.insert(texts).first;
    auto it = arrays.find(key);
    // The pointer array is built in only once per list and is not changed afterwards; this keeps
    // data() valid for callers who received it earlier.
    if (it == arrays.end()) it = arrays.emplace(key, std::move(ptrs)).first;
    return it->second.data();
}

// Many calls below use this for its throw alone, to tell an unknown dbid from an object that
// merely lacks what is asked for.
vdstore::ObjectInfo need_object(Vob& v, int64_t dbid) {
    auto o = v.object(dbid);
    if (!o) throw Error(TBS_ST_NOT_FOUND, "No such object");
    return *o;
}

}  // namespace vdclient

namespace {

std::string d(const char* name, long long value) { return std::string(name) + "=" + std::to_string(value); }

// The element an element, branch or version belongs to, with the branch or
// version named.
struct FsObject {
    vdstore::ElementRec element;
    std::optional<vdstore::BranchRec> branch;
    std::optional<vdstore::VersionRec> version;
};

// Sorts a dbid into element, version or branch. For an element both optionals stay empty;
// otherwise exactly one of them is set, and path_name uses this to choose the extension.
FsObject need_fs_object(Vob& v, int64_t dbid) {
    FsObject f;
    if (auto e = v.element(dbid)) {
        f.element = *e;
        return f;
    }
    int64_t element = 0;
    // Each condition stores the lookup's result and tests it at once. When neither matches, the
    // error depends on whether the dbid exists at all: an object of another kind is
    // TBS_ST_INVALID, an unknown one TBS_ST_NOT_FOUND.
    if ((f.version = v.version(dbid))) element = f.version->element;
    else if ((f.branch = v.branch(dbid))) element = f.branch->element;
    else throw Error(v.object(dbid) ? TBS_ST_INVALID : TBS_ST_NOT_FOUND, "Not an element, branch or version");
    f.element = *v.element(element);
    return f;
}

// Builds the path name of an element, branch or version. With VOB tag src and path lib/a.c, no
// flags give lib/a.c, VOB_PN_VOB_TAG gives /src/lib/a.c, and adding VOB_PN_VERSION_EXT for version
// /main/3 gives /src/lib/a.c@@/main/3. VOB_PN_ROOTED takes the first part from a view instead.
std::string path_name(Vob& v, int64_t dbid, const char* view_tag, int flags) {
    const int known = VOB_PN_ROOTED | VOB_PN_VOB_TAG | VOB_PN_VERSION_EXT;
    // Unknown bits are refused, and so is a rooted name without the VOB tag.
    if ((flags & ~known) || ((flags & VOB_PN_ROOTED) && !(flags & VOB_PN_VOB_TAG)))
        throw Error(VDCL_ST_BAD_ARGUMENT, "Unknown path-name flags");
    FsObject f = need_fs_object(v, dbid);
    std::string path;
    if (flags & VOB_PN_ROOTED) {
        std::optional<vdstore::View> view;
        // A null or empty tag means the current view; without a view a rooted name cannot be
        // built.
        if (view_tag && *view_tag) view = vdstore::View::open(view_tag);
        else view = vdstore::View::current();
        if (!view) throw Error(TBS_ST_NOT_FOUND, "Not in a view");
        path = view->pathname(v, f.element).string();
    } else {
        path = f.element.path;
        // An element with an empty path gets just the tag, /src, with no slash at its end.
        if (flags & VOB_PN_VOB_TAG) path = "/" + v.tag() + (path.empty() ? "" : "/" + path);
    }
    // For a plain element neither optional is set, and nothing is added even when the flag is
    // given.
    if (flags & VOB_PN_VERSION_EXT) {
        if (f.version) path += "@@" + f.version->version_path();
        else if (f.branch) path += "@@" + f.branch->path;
    }
    return path;
}

// Covers the meta-types of type objects and gives null for the rest. selector_of builds a
// std::string from the answer, so a further meta-type of types needs a case here.
const char* selector_kind(int mtype) {
    switch (mtype) {
    case VDSTORE_MT_ELEMENT_TYPE: return "eltype";
    case VDSTORE_MT_BRANCH_TYPE: return "brtype";
    case VDSTORE_MT_ATTRIBUTE_TYPE: return "attype";
    case VDSTORE_MT_HYPERLINK_TYPE: return "hltype";
    case VDSTORE_MT_TRIGGER_TYPE: return "trtype";
    case VDSTORE_MT_LABEL_TYPE: return "lbtype";
    default: return nullptr;
    }
}

// Tries the kinds of object one after another until one knows the dbid. Types and hyperlinks have
// a real name; elements, branches and versions answer with their path in the store's '/' form. An
// object of none of these kinds ends in TBS_ST_NOT_SUPPORTED.
std::string object_name(Vob& v, int64_t dbid) {
    auto o = need_object(v, dbid);
    if (o.mtype == VDSTORE_MT_VOB) return v.tag();
    if (auto t = v.type(dbid)) return t->name;
    if (auto h = v.hyperlink(dbid)) return h->name;
    if (auto e = v.element(dbid)) return e->path;
    if (auto b = v.branch(dbid)) return b->path;
    if (auto ver = v.version(dbid)) return ver->version_path();
    throw Error(TBS_ST_NOT_SUPPORTED, "The object has no name");
}

// Writes the selector text of an object. In a VOB tagged src, a label type REL1 gives
// lbtype:REL1@src and the VOB itself gives vob:src.
std::string selector_of(Vob& v, int64_t dbid) {
    auto o = need_object(v, dbid);
    if (o.mtype == VDSTORE_MT_VOB) return "vob:" + v.tag();
    if (auto t = v.type(dbid)) return std::string(selector_kind(t->mtype)) + ":" + t->name + "@" + v.tag();
    if (auto h = v.hyperlink(dbid)) return "hlink:" + h->name;
    // The name is asked for without VOB_PN_ROOTED, so no view is needed. Objects that are no
    // element, branch or version leave through the TBS_ST_INVALID of need_fs_object.
    return path_name(v, dbid, nullptr, VOB_PN_VOB_TAG | VOB_PN_VERSION_EXT);
}

// The id record of an account name, looked up once per process while the
// lookup succeeds; a name without one answers CREDUTL_SID_DONTCARE.
tbs_sid_t account_sid(const std::string& name, bool user) {
    // The flag in the key keeps a user and a group of the same name apart.
    static std::mutex m;
    static std::map<std::pair<bool, std::string>, tbs_sid_t> known;
    {
        std::lock_guard<std::mutex> lock(m);
        if (auto it = known.find({user, name}); it != known.end()) return it->second;
    }
    tbs_sid_t sid;
    // Looked up without holding the lock, so that a slow account lookup does not hold up other
    // threads. Two threads may then look up the same name; emplace keeps the first entry. Failures
    // are not remembered, so a later call tries again.
    if ((user ? sysutl_user_to_usid(name.c_str(), 0, &sid) : sysutl_group_to_gsid(name.c_str(), 0, &sid)) != 0)
        return CREDUTL_SID_DONTCARE;
    std::lock_guard<std::mutex> lock(m);
    known.emplace(std::make_pair(user, name), sid);
    return sid;
}

// Builds the file status from the store's records alone. The structure starts zeroed, so size and
// time stay 0 where they are not set below.
vob_fstat_t fstat_of(Vob& v, int64_t dbid) {
    auto status = v.object_status(dbid);
    if (!status) throw Error(TBS_ST_NOT_FOUND, "No such object");
    const vdstore::ObjectInfo& o = status->object;
    vob_fstat_t st{};
    switch (o.mtype) {
    case VDSTORE_MT_DIR_ELEMENT:
    case VDSTORE_MT_DIR_VERSION: st.type = VOB_FTYPE_DIR; break;
    case VDSTORE_MT_FILE_ELEMENT:
    case VDSTORE_MT_VERSION:
    case VDSTORE_MT_CHECKEDOUT: st.type = VOB_FTYPE_FILE; break;
    default: st.type = VOB_FTYPE_OTHER;
    }
    st.mode = static_cast<uint32_t>(o.mode);
    // Only VDSTORE_MT_VERSION objects get a size. Elements, directory versions and
    // VDSTORE_MT_CHECKEDOUT objects report 0.
    if (o.mtype == VDSTORE_MT_VERSION) st.size = static_cast<uint32_t>(status->content_size);
    if (status->last_event) st.time = static_cast<int32_t>(*status->last_event);
    // A name that cannot be looked up does not fail the call; its id is then CREDUTL_SID_DONTCARE.
    st.owner = account_sid(o.owner, true);
    st.group = account_sid(o.group, false);
    return st;
}

// Common body of the three file status calls below, which differ in the name passed on and in
// whether the caller can give flags. The only flags value accepted is 0.
int fstat_call(const char* name, vob_handle_t vob, vob_dbid_t dbid, int flags, vob_fstat_t* fstat) {
    return vob_read(name, d("flags", flags), vob, [&](Vob& v) -> int {
        if (!fstat || flags != 0) return VDCL_ST_BAD_ARGUMENT;
        *fstat = fstat_of(v, dbid);
        return 0;
    });
}

// Owner, group and mode that are not set are passed to the store unset. This is how both protect
// calls express that a part is not to be changed.
int protect(Vob& v, int64_t dbid, std::optional<std::string> owner, std::optional<std::string> group, unsigned mask,
            std::optional<unsigned> mode, const vob_event_info_t* info) {
    auto o = need_object(v, dbid);
    std::optional<int> new_mode;
    // Only the bits in mask are taken from mode. With an old mode of 0644, mask 0070 and mode
    // 0020, the old value keeps 0604 and the result is 0624.
    if (mode) new_mode = static_cast<int>((static_cast<unsigned>(o.mode) & ~mask) | (*mode & mask));
    v.protect(dbid, owner, group, new_mode, event_comment(info));
    return 0;
}

std::string user_of_uid(int uid) {
    passwd pw{}, *res = nullptr;
    std::vector<char> buf(16384);
    // getpwuid_r returns 0 also when there is no such account and then leaves res null, so both
    // have to be tested.
    if (getpwuid_r(static_cast<uid_t>(uid), &pw, buf.data(), buf.size(), &res) != 0 || !res)
        throw Error(TBS_ST_NOT_FOUND, "No account has the user id");
    // pw_name points into buf, so the name is copied into the returned string before buf goes
    // away.
    return pw.pw_name;
}

// Works as user_of_uid does, including the two tests and the copy out of buf.
std::string group_of_gid(int gid) {
    group gr{}, *res = nullptr;
    std::vector<char> buf(16384);
    if (getgrgid_r(static_cast<gid_t>(gid), &gr, buf.data(), buf.size(), &res) != 0 || !res)
        throw Error(TBS_ST_NOT_FOUND, "No group has the group id");
    return gr.gr_name;
}

// A missing id and one whose bytes all equal CREDUTL_SID_DONTCARE both mean not given. As
// account_sid answers with that value for a name it cannot look up, a file status with such an
// owner, passed to vob_obj_protect_sid, asks for no change of owner.
bool dont_care(const tbs_sid_t* sid) {
    return !sid || std::equal(std::begin(sid->bytes), std::end(sid->bytes), std::begin(CREDUTL_SID_DONTCARE.bytes));
}

// A given name wins over the id, and the id -1 means none. The name is not looked up here, and an
// empty one still counts as given.
std::optional<std::string> name_of(const char* name, int id, std::string (*by_id)(int)) {
    if (name) return std::string(name);
    if (id != -1) return by_id(id);
    return std::nullopt;
}

// The same order of precedence with an id record in place of a number. An id that names no account
// is TBS_ST_INVALID here, whereas the numeric lookups throw TBS_ST_NOT_FOUND.
std::optional<std::string> name_of_sid(const char* name, const tbs_sid_t* sid, bool user) {
    if (name) return std::string(name);
    if (dont_care(sid)) return std::nullopt;
    const char* n = user ? sysutl_usid_to_user(sid, 1, 0) : sysutl_gsid_to_group(sid, 1, 0);
    if (!n) throw Error(TBS_ST_INVALID, "The id names no account");
    return std::string(n);
}

// Attributes of a walk with their type's dbid.
struct AttrItem {
    int64_t type = 0;
    vdstore::Attribute attr;
};

// Searches the hyperlinks that leave the from object for one that ends at the to object. Both
// objects are checked first, so an unknown end is an error and not merely a search without a
// result.
std::optional<vdstore::Hyperlink> find_hlink(Vob& from, int64_t from_dbid, Vob& to, int64_t to_dbid,
                                             const std::string& type) {
    auto to_obj = need_object(to, to_dbid);
    need_object(from, from_dbid);
    for (const auto& h : from.hyperlinks_from(from_dbid, type)) {
        // Within one VOB the ends are compared by dbid, and a record with a to_oid is passed over.
        // Across VOBs a dbid could match an unrelated object, so the VOB's family and the object's
        // oid are compared instead.
        const bool same = &from == &to;
        if (same ? h.to == to_dbid && h.to_oid.null() : h.to_vob == to.family() && h.to_oid == to_obj.oid) return h;
    }
    return std::nullopt;
}

// The type comes as a function because finding it may throw and needs the open VOB; it therefore
// runs inside the body, after the handle and the out-arguments are tested. A link found belongs to
// the from VOB, hence from_vob is handed back as its VOB.
int find_hlink_call(const char* name, const std::string& detail, vob_handle_t from_vob, vob_dbid_t from,
                    vob_handle_t to_vob, vob_dbid_t to, const std::function<std::string(Vob&)>& type,
                    vob_handle_t* hlink_vob, vob_dbid_t* hlink) {
    return vob_read(name, detail, from_vob, [&](Vob& v) -> int {
        Vob* t = vob_of(from_handle(to_vob));
        if (!t) return VDCL_ST_BAD_HANDLE;
        if (!hlink_vob || !hlink) return VDCL_ST_BAD_ARGUMENT;
        auto h = find_hlink(v, from, *t, to, type(v));
        if (!h) return TBS_ST_NOT_FOUND;
        *hlink_vob = from_vob;
        *hlink = h->dbid;
        return 0;
    });
}

}  // namespace

extern "C" {

// ---- ids and names --------------------------------------------------------

int vob_obj_exists(vob_handle_t vob, vob_dbid_t dbid, int* exists) {
    return vob_read("verdane.vob.obj_exists", {}, vob, [&](Vob& v) -> int {
        if (!exists) return VDCL_ST_BAD_ARGUMENT;
        *exists = v.object(dbid) ? 1 : 0;
        // A missing object is reported twice, by *exists 0 and by TBS_ST_NOT_FOUND. Callers who
        // treat every status but 0 as a failure must expect this.
        return *exists ? 0 : TBS_ST_NOT_FOUND;
    });
}

int vob_obj_get_oid(vob_handle_t vob, vob_dbid_t dbid, tbs_oid_t* oid) {
    return vob_read("verdane.vob.obj_get_oid", {}, vob, [&](Vob& v) -> int {
        if (!oid) return VDCL_ST_BAD_ARGUMENT;
        const auto o = need_object(v, dbid);
        std::copy(o.oid.bytes.begin(), o.oid.bytes.end(), oid->bytes);
        return 0;
    });
}

int vob_obj_oid_to_dbid(vob_handle_t vob, const tbs_oid_t* oid, vob_dbid_t* dbid) {
    return vob_read("verdane.vob.obj_oid_to_dbid", {}, vob, [&](Vob& v) -> int {
        if (!oid || !dbid) return VDCL_ST_BAD_ARGUMENT;
        vdstore::Oid id;
        std::copy(std::begin(oid->bytes), std::end(oid->bytes), id.bytes.begin());
        auto o = v.object_by_oid(id);
        if (!o) return TBS_ST_NOT_FOUND;
        *dbid = o->first;
        return 0;
    });
}

int vob_obj_get_mtype(vob_handle_t vob, vob_dbid_t dbid, int* mtype) {
    return vob_read("verdane.vob.obj_get_mtype", {}, vob, [&](Vob& v) -> int {
        if (!mtype) return VDCL_ST_BAD_ARGUMENT;
        *mtype = need_object(v, dbid).mtype;
        return 0;
    });
}

// Gives the type of an element, branch or hyperlink. Other objects, versions among them, answer
// TBS_ST_INVALID and leave *type unset.
int vob_obj_get_type(vob_handle_t vob, vob_dbid_t dbid, vob_dbid_t* type) {
    return vob_read("verdane.vob.obj_get_type", {}, vob, [&](Vob& v) -> int {
        if (!type) return VDCL_ST_BAD_ARGUMENT;
        need_object(v, dbid);
        if (auto e = v.element(dbid)) *type = e->eltype;
        else if (auto b = v.branch(dbid)) *type = b->brtype;
        else if (auto h = v.hyperlink(dbid)) *type = h->hltype;
        else return TBS_ST_INVALID;
        return 0;
    });
}

// Compares meta-type and name together, so a label type called main is not taken for the
// predefined branch type main. An existing object that is no type answers 0.
int vob_obj_is_predefined(vob_handle_t vob, vob_dbid_t dbid, int* predefined) {
    return vob_read("verdane.vob.obj_is_predefined", {}, vob, [&](Vob& v) -> int {
        if (!predefined) return VDCL_ST_BAD_ARGUMENT;
        need_object(v, dbid);
        static const std::set<std::pair<int, std::string>> made_with_vob = {
            {VDSTORE_MT_ELEMENT_TYPE, "file"}, {VDSTORE_MT_ELEMENT_TYPE, "directory"},
            {VDSTORE_MT_BRANCH_TYPE, "main"}, {VDSTORE_MT_HYPERLINK_TYPE, "Merge"}};
        auto t = v.type(dbid);
        *predefined = t && made_with_vob.count({t->mtype, t->name}) ? 1 : 0;
        return 0;
    });
}

int vob_obj_get_name(vob_handle_t vob, vob_dbid_t dbid, size_t size, char* buf) {
    return vob_read("verdane.vob.obj_get_name", d("size", static_cast<long long>(size)), vob,
                    [&](Vob& v) -> int { return copy_out(object_name(v, dbid), buf, size); });
}

int vob_obj_set_name(vob_handle_t vob, vob_dbid_t dbid, int flags, const char* name, const char* view_tag,
                     const vob_event_info_t* info, int reserved, void* reserved2) {
    (void)view_tag;
    return vob_call("verdane.vob.obj_set_name", d("flags", flags), vob, [&](Vob& v) -> int {
        // The name must not be empty, and the reserved arguments must be 0 or null.
        if (!name || !*name || flags != 0 || reserved != 0 || reserved2) return VDCL_ST_BAD_ARGUMENT;
        need_object(v, dbid);
        // Type objects are the only ones that can be renamed; an element or a version answers
        // TBS_ST_NOT_SUPPORTED.
        if (!v.type(dbid)) return TBS_ST_NOT_SUPPORTED;
        v.rename_type(dbid, name, event_comment(info));
        return 0;
    });
}

int vob_obj_get_tag(vob_handle_t vob, vob_dbid_t dbid, size_t size, char* buf) {
    return vob_read("verdane.vob.obj_get_tag", d("size", static_cast<long long>(size)), vob, [&](Vob& v) -> int {
        // The dbid affects only this check. The answer is the tag of the VOB, the same for each of
        // its objects.
        need_object(v, dbid);
        return copy_out(v.tag(), buf, size);
    });
}

int vob_obj_get_selector(vob_handle_t vob, vob_dbid_t dbid, size_t size, char* buf) {
    return vob_read("verdane.vob.obj_get_selector", d("size", static_cast<long long>(size)), vob,
                    [&](Vob& v) -> int { return copy_out(selector_of(v, dbid), buf, size); });
}

int vob_obj_get_master(vob_handle_t vob, vob_dbid_t dbid, vob_dbid_t* master) {
    return vob_read("verdane.vob.obj_get_master", {}, vob, [&](Vob& v) -> int {
        if (!master) return VDCL_ST_BAD_ARGUMENT;
        // The object has to be mastered by this replica; the answer is then the dbid of the VOB
        // itself. With another master the status is TBS_ST_NOT_FOUND.
        if (!(need_object(v, dbid).master == v.replica())) return TBS_ST_NOT_FOUND;
        *master = v.dbid();
        return 0;
    });
}

int vob_obj_to_pname_flags(vob_handle_t vob, vob_dbid_t dbid, const char* view_tag, int reserved, int flags, size_t size,
                           char* buf) {
    return vob_read("verdane.vob.obj_to_pname_flags", d("flags", flags), vob, [&](Vob& v) -> int {
        // The test of flags is left to path_name, which throws VDCL_ST_BAD_ARGUMENT for a bad
        // combination.
        if (reserved != 0) return VDCL_ST_BAD_ARGUMENT;
        return copy_out(path_name(v, dbid, view_tag, flags), buf, size);
    });
}

int vob_obj_to_pname(vob_handle_t vob, vob_dbid_t dbid, const char* view_tag, size_t size, char* buf) {
    if (int c = enter("verdane.vob.obj_to_pname")) return c;
    // The full form: rooted in a view, with the VOB tag and, for branches and versions, the @@
    // extension. The inner call announces itself again under its own name after the enter above.
    return vob_obj_to_pname_flags(vob, dbid, view_tag, 0, VOB_PN_ROOTED | VOB_PN_VOB_TAG | VOB_PN_VERSION_EXT, size, buf);
}

int vob_obj_to_pname1(vob_handle_t vob, vob_dbid_t dbid, const char* view_tag, int flags, size_t size, char* buf) {
    if (int c = enter("verdane.vob.obj_to_pname1", d("flags", flags))) return c;
    return vob_obj_to_pname_flags(vob, dbid, view_tag, 0, flags, size, buf);
}

int vob_obj_get_fstat_db(vob_handle_t vob, vob_dbid_t dbid, int flags, vob_fstat_t* fstat) {
    return fstat_call("verdane.vob.obj_get_fstat_db", vob, dbid, flags, fstat);
}

int vob_obj_get_stored_fstat_db(vob_handle_t vob, vob_dbid_t dbid, int flags, vob_fstat_t* fstat) {
    return fstat_call("verdane.vob.obj_get_stored_fstat_db", vob, dbid, flags, fstat);
}

int vob_obj_get_stored_fstat1(vob_handle_t vob, vob_dbid_t dbid, vob_fstat_t* fstat) {
    return fstat_call("verdane.vob.obj_get_stored_fstat1", vob, dbid, 0, fstat);
}

int vob_obj_dump(vob_handle_t vob, vob_dbid_t dbid, unsigned char verbose) {
    return vob_call("verdane.vob.obj_dump", d("verbose", verbose), vob, [&](Vob& v) -> int {
        auto o = need_object(v, dbid);
        std::string name;
        // object_name throws for an object without a name. The dump goes on with an empty name, as
        // the other fields are still worth printing.
        try {
            name = object_name(v, dbid);
        } catch (const Error&) {
        }
        std::printf("object %lld of VOB \"%s\"\n  meta-type: %d\n  oid: %s\n  name: %s\n  owner: %s\n  group: %s\n"
                    "  mode: %04o\n",
                    static_cast<long long>(dbid), v.tag().c_str(), o.mtype, o.oid.text().c_str(), name.c_str(),
                    o.owner.c_str(), o.group.c_str(), static_cast<unsigned>(o.mode));
        if (verbose) {
            for (const auto& a : v.attributes(dbid)) std::printf("  attribute %s = %s\n", a.name.c_str(), a.value.c_str());
            for (const auto& e : v.events(dbid))
                std::printf("  event %lld: %s by %s@%s \"%s\"\n", static_cast<long long>(e.id), e.kind.c_str(),
                            e.user.c_str(), e.host.c_str(), e.comment.c_str());
        }
        // Pushes out what printf has buffered, so the dump is written before the call returns.
        std::fflush(stdout);
        return 0;
    });
}

// ---- protection -------------------------------------------------------------

int vob_obj_protect(vob_handle_t vob, vob_dbid_t dbid, const char* owner, const char* group, int flags, int uid,
                    int gid, unsigned mask, unsigned mode, const char* view_tag, const vob_event_info_t* info) {
    (void)view_tag;
    // Owner and group are resolved to names before protect runs, so an unknown uid or gid throws
    // with nothing changed.
    return vob_call("verdane.vob.obj_protect", d("flags", flags) + ",mask=" + std::to_string(mask), vob, [&](Vob& v) -> int {
        if (flags != 0) return VDCL_ST_BAD_ARGUMENT;
        // With mask 0 no mode bit is selected, and the mode is passed on as unset.
        return protect(v, dbid, name_of(owner, uid, user_of_uid), name_of(group, gid, group_of_gid), mask,
                       mask ? std::optional<unsigned>(mode) : std::nullopt, info);
    });
}

int vob_obj_protect_sid(vob_handle_t vob, vob_dbid_t dbid, const char* owner, const char* group, int flags,
                        const tbs_sid_t* owner_sid, const tbs_sid_t* group_sid, int mask, int mode,
                        const char* view_tag, const vob_event_info_t* info) {
    (void)view_tag;
    return vob_call("verdane.vob.obj_protect_sid", d("flags", flags) + ",mode=" + std::to_string(mode), vob, [&](Vob& v) -> int {
        if (flags != 0) return VDCL_ST_BAD_ARGUMENT;
        // Here mode -1 is what leaves the mode unset. With any other mode, mask selects the bits
        // as in protect, and a mask of 0 gives the old mode again.
        return protect(v, dbid, name_of_sid(owner, owner_sid, true), name_of_sid(group, group_sid, false),
                       static_cast<unsigned>(mask), mode == -1 ? std::nullopt : std::optional<unsigned>(mode), info);
    });
}

// ---- locks -------------------------------------------------------------------

int vob_obj_lock(vob_handle_t vob, vob_dbid_t dbid, int obsolete, int flags, const char* const* users, int count,
                 const char* view_tag, const vob_event_info_t* info) {
    (void)view_tag;
    return vob_call("verdane.vob.obj_lock", d("obsolete", obsolete) + ",flags=" + std::to_string(flags), vob, [&](Vob& v) -> int {
        // No users are needed when count is 0; the list of exempt users is then empty.
        if (flags != 0 || count < 0 || (count > 0 && !users)) return VDCL_ST_BAD_ARGUMENT;
        std::vector<std::string> exempt;
        for (int i = 0; i < count; ++i) {
            // The whole list is checked and copied before the lock is made, so one null entry
            // refuses the call with no lock set.
            if (!users[i]) return VDCL_ST_BAD_ARGUMENT;
            exempt.emplace_back(users[i]);
        }
        v.lock(dbid, obsolete != 0, exempt, event_comment(info));
        return 0;
    });
}

int vob_obj_unlock(vob_handle_t vob, vob_dbid_t dbid, const char* view_tag, const vob_event_info_t* info) {
    (void)view_tag;
    return vob_call("verdane.vob.obj_unlock", {}, vob, [&](Vob& v) -> int {
        need_object(v, dbid);
        v.unlock(dbid, event_comment(info));
        return 0;
    });
}

int vob_obj_get_lock(vob_handle_t vob, vob_dbid_t dbid, int flags, stg_area_t area, vob_lock_info_t* lock) {
    return vob_read("verdane.vob.obj_get_lock", d("flags", flags), vob, [&](Vob& v) -> int {
        if (!area || !lock || flags != 0) return VDCL_ST_BAD_ARGUMENT;
        need_object(v, dbid);
        auto l = v.lock_of(dbid);
        // 1002 says that the object exists and has no lock, in contrast to the TBS_ST_NOT_FOUND of
        // need_object.
        if (!l) return 1002;
        lock->nusers = static_cast<uint32_t>(l->exempt.size());
        // The names are kept for the life of the process and do not come from the area. Without
        // exempt users the pointer is null and nusers is 0.
        lock->users = kept_texts(l->exempt);
        lock->obsolete = l->obsolete ? 1 : 0;
        return 0;
    });
}

int vob_obj_get_obsolete(vob_handle_t vob, vob_dbid_t dbid, int flags, int* obsolete) {
    return vob_read("verdane.vob.obj_get_obsolete", d("flags", flags), vob, [&](Vob& v) -> int {
        if (!obsolete || flags != 0) return VDCL_ST_BAD_ARGUMENT;
        need_object(v, dbid);
        // An object without a lock is not obsolete and answers 0 with status 0, unlike
        // vob_obj_get_lock.
        auto l = v.lock_of(dbid);
        *obsolete = l && l->obsolete ? 1 : 0;
        return 0;
    });
}

// Tells only whether there is a lock; an obsolete one counts as well.
int vob_obj_get_guard_flag(vob_handle_t vob, vob_dbid_t dbid, int* guarded_flag) {
    return vob_read("verdane.vob.obj_get_guard_flag", {}, vob, [&](Vob& v) -> int {
        if (!guarded_flag) return VDCL_ST_BAD_ARGUMENT;
        need_object(v, dbid);
        *guarded_flag = v.lock_of(dbid) ? 1 : 0;
        return 0;
    });
}

// ---- attributes ----------------------------------------------------------------

int vob_obj_add_attr(vob_handle_t vob, vob_dbid_t dbid, vob_dbid_t attype, const char* attype_name, int* replaced,
                     const vob_value_t* value, int flags, const char* view_tag, const vob_event_info_t* info) {
    (void)view_tag;
    return vob_call("verdane.vob.obj_add_attr", d("flags", flags), vob, [&](Vob& v) -> int {
        if (!value || (flags & ~VOB_ATTR_REPLACE) || (!attype && (!attype_name || !*attype_name)))
            return VDCL_ST_BAD_ARGUMENT;
        // A dbid wins over a name given along with it. A name given alone is not looked up here.
        const std::string name = attype ? need_type(v, attype, VDSTORE_MT_ATTRIBUTE_TYPE).name : attype_name;
        std::string text;
        if (int c = value_text(value, &text)) return c;
        need_object(v, dbid);
        // Has to be read before set_attribute, since afterwards the name would be found in either
        // case.
        auto old = v.attributes(dbid);
        const bool had = std::any_of(old.begin(), old.end(), [&](const vdstore::Attribute& a) { return a.name == name; });
        v.set_attribute(dbid, name, text, (flags & VOB_ATTR_REPLACE) != 0, event_comment(info));
        // replaced may be null. It is 1 when the object had an attribute of that name before the
        // call.
        if (replaced) *replaced = had ? 1 : 0;
        return 0;
    });
}

int vob_obj_drop_attr(vob_handle_t vob, vob_dbid_t dbid, vob_dbid_t attype, const char* view_tag,
                      const vob_event_info_t* info) {
    (void)view_tag;
    return vob_call("verdane.vob.obj_drop_attr", {}, vob, [&](Vob& v) -> int {
        const std::string name = need_type(v, attype, VDSTORE_MT_ATTRIBUTE_TYPE).name;
        need_object(v, dbid);
        v.remove_attribute(dbid, name, event_comment(info));
        return 0;
    });
}

// Walks the attributes of an object, giving the type's dbid and, if asked, the value of each.
// Without with_values the values array may be null.
int vob_obj_next_attrs(vob_handle_t vob, vob_dbid_t dbid, vob_cursor_t* cursor, int max, int with_values,
                       vob_dbid_t* types, vob_value_t* values, int* count) {
    return vob_read("verdane.vob.obj_next_attrs", d("max", max) + ",values=" + std::to_string(with_values), vob,
                    [&](Vob& v) -> int {
        if (!types || (with_values && !values)) return VDCL_ST_BAD_ARGUMENT;
        // Keeps the first failure to parse a value while the walk goes on, since the placing
        // function has no status of its own. The walk's own failure takes precedence at the end.
        int bad = 0;
        int rc = walk<AttrItem, vob_cursor_t>(
            Kind::vob_cursor, from_handle(vob), cursor, max, VOB_MAX_BATCH, count,
            [&] {
                need_object(v, dbid);
                std::vector<AttrItem> items;
                // The braces evaluate from left to right, so a.name is read for the type lookup
                // before the attribute is moved into the item. Swapping the two members would
                // break this.
                for (auto& a : v.attributes(dbid))
                    items.push_back({v.find_type(VDSTORE_MT_ATTRIBUTE_TYPE, a.name)->dbid, std::move(a)});
                return items;
            },
            [&](const AttrItem& item, int i) {
                types[i] = item.type;
                // After a first failure no further values are parsed, though the types are still
                // filled in.
                if (with_values && !bad) bad = parse_value(item.attr.kind, item.attr.value, &values[i]);
            });
        return rc ? rc : bad;
    });
}

// ---- triggers --------------------------------------------------------------------

int vob_obj_add_trigger(vob_handle_t vob, vob_dbid_t dbid, vob_dbid_t trtype, int strict, int recursive,
                        const char* view_tag, const vob_event_info_t* info) {
    (void)view_tag;
    return vob_call("verdane.vob.obj_add_trigger", d("strict", strict) + ",recursive=" + std::to_string(recursive), vob,
                    [&](Vob& v) -> int {
        const std::string name = need_type(v, trtype, VDSTORE_MT_TRIGGER_TYPE).name;
        auto e = v.element(dbid);
        // need_object throws for an unknown dbid; if it returns, the object exists but is no
        // element, and the comma yields TBS_ST_INVALID.
        if (!e) return need_object(v, dbid), TBS_ST_INVALID;
        std::vector<int64_t> targets{e->dbid};
        if (recursive && e->mtype == VDSTORE_MT_DIR_ELEMENT) {
            // The slash at the end keeps lib from matching library/x. A directory with an empty
            // path gets an empty prefix, with which every path begins, so all other elements of
            // the VOB are taken.
            const std::string prefix = e->path.empty() ? "" : e->path + "/";
            for (const auto& below : v.elements())
                if (below.dbid != e->dbid && below.path.rfind(prefix, 0) == 0) targets.push_back(below.dbid);
        }
        for (int64_t t : targets) {
            try {
                v.attach_trigger(t, name, event_comment(info));
            } catch (const Error& err) {
                // Without strict, an element that already has the trigger is passed over and the
                // loop goes on. With strict, or for another error, the exception ends the loop at
                // that element.
                if (strict || err.code() != TBS_ST_EXISTS) throw;
            }
        }
        return 0;
    });
}

// Detaches from the one element only; there is no recursive form here.
int vob_obj_drop_trigger(vob_handle_t vob, vob_dbid_t dbid, vob_dbid_t trtype, int strict, const char* view_tag,
                         const vob_event_info_t* info) {
    (void)view_tag;
    return vob_call("verdane.vob.obj_drop_trigger", d("strict", strict), vob, [&](Vob& v) -> int {
        const std::string name = need_type(v, trtype, VDSTORE_MT_TRIGGER_TYPE).name;
        if (!v.element(dbid)) return need_object(v, dbid), TBS_ST_INVALID;
        try {
            v.detach_trigger(dbid, name, event_comment(info));
        } catch (const Error& err) {
            // Without strict, a trigger that was not attached counts as done; all other errors go
            // on to the caller.
            if (strict || err.code() != TBS_ST_NOT_FOUND) throw;
        }
        return 0;
    });
}

// Walks the trigger types attached to an element. With all set, the types marked element_all
// follow the attached ones, with no test whether a type is already in the list.
int vob_obj_next_triggers(vob_handle_t vob, vob_dbid_t dbid, unsigned char all, vob_cursor_t* cursor, int max,
                          vob_dbid_t* trtypes, int* count) {
    return vob_read("verdane.vob.obj_next_triggers", d("all", all) + ",max=" + std::to_string(max), vob, [&](Vob& v) -> int {
        if (!trtypes) return VDCL_ST_BAD_ARGUMENT;
        return walk<int64_t, vob_cursor_t>(
            Kind::vob_cursor, from_handle(vob), cursor, max, VOB_MAX_BATCH, count,
            [&] {
                // Thrown and not returned, as this function has to return a list. The code tells
                // an object of another kind from an unknown dbid.
                if (!v.element(dbid)) throw Error(v.object(dbid) ? TBS_ST_INVALID : TBS_ST_NOT_FOUND, "Not an element");
                std::vector<int64_t> ids;
                for (const auto& n : v.triggers(dbid)) ids.push_back(v.find_type(VDSTORE_MT_TRIGGER_TYPE, n)->dbid);
                if (all)
                    for (const auto& t : v.trigger_types())
                        if (t.element_all) ids.push_back(t.type.dbid);
                return ids;
            },
            [&](const int64_t& id, int i) { trtypes[i] = id; });
    });
}

// ---- hyperlinks -------------------------------------------------------------------

int vob_obj_next_hlinks(vob_handle_t vob, vob_dbid_t dbid, vob_dbid_t type, int to, vob_cursor_t* cursor, int max,
                        vob_hlink_handle_t* hlinks, int* count) {
    return vob_read("verdane.vob.obj_next_hlinks", d("to", to) + ",max=" + std::to_string(max), vob, [&](Vob& v) -> int {
        if (!hlinks) return VDCL_ST_BAD_ARGUMENT;
        const uintptr_t owner = from_handle(vob);
        return walk<vdstore::Hyperlink, vob_cursor_t>(
            Kind::vob_cursor, owner, cursor, max, VOB_MAX_BATCH, count,
            [&] {
                // Type 0 skips the type lookup and leaves the name empty.
                const std::string name = type ? need_type(v, type, VDSTORE_MT_HYPERLINK_TYPE).name : std::string();
                need_object(v, dbid);
                // to chooses the end at which the object stands: 0 lists the hyperlinks leaving
                // it, any other value those arriving at it.
                return to ? v.hyperlinks_to(dbid, name) : v.hyperlinks_from(dbid, name);
            },
            [&](const vdstore::Hyperlink& h, int i) { hlinks[i] = hlink_handle(owner, h); },
            [&] { return read_hold(owner); });
    });
}

// direction 0 looks at both ends, 1 only at hyperlinks leaving the object and 2 only at those
// arriving. With 1 the first half of the test below runs and the second is skipped; with 2 it is
// the other way round.
int vob_obj_has_hlink(vob_handle_t vob, vob_dbid_t dbid, vob_dbid_t type, int direction, int* has) {
    return vob_read("verdane.vob.obj_has_hlink", d("direction", direction), vob, [&](Vob& v) -> int {
        if (!has || direction < 0 || direction > 2) return VDCL_ST_BAD_ARGUMENT;
        const std::string name = type ? need_type(v, type, VDSTORE_MT_HYPERLINK_TYPE).name : std::string();
        need_object(v, dbid);
        *has = ((direction != 2 && !v.hyperlinks_from(dbid, name).empty()) ||
                (direction != 1 && !v.hyperlinks_to(dbid, name).empty()))
                   ? 1
                   : 0;
        return 0;
    });
}

// The type dbid belongs to the from VOB, where it is resolved to a name. Unlike in the walks, type
// 0 is looked up like any other dbid.
int vob_obj_find_hlink(vob_handle_t from_vob, vob_dbid_t from, vob_handle_t to_vob, vob_dbid_t to, vob_dbid_t type,
                       vob_handle_t* hlink_vob, vob_dbid_t* hlink) {
    return find_hlink_call("verdane.vob.obj_find_hlink", {}, from_vob, from, to_vob, to,
                           [&](Vob& v) -> std::string { return need_type(v, type, VDSTORE_MT_HYPERLINK_TYPE).name; }, hlink_vob, hlink);
}

// Finds a hyperlink of a well-known type without a type dbid; merge is the one kind accepted.
int vob_obj_find_wk_hlink(vob_handle_t from_vob, vob_dbid_t from, vob_handle_t to_vob, vob_dbid_t to, int kind,
                          vob_handle_t* hlink_vob, vob_dbid_t* hlink) {
    return find_hlink_call("verdane.vob.obj_find_wk_hlink", d("kind", kind), from_vob, from, to_vob, to,
                           [&](Vob&) {
                               // Thrown because this function returns a name. It runs after the
                               // handles and out-arguments are tested, so a bad to_vob is reported
                               // before an unknown kind.
                               if (kind != VOB_WK_HLINK_MERGE) throw Error(VDCL_ST_BAD_ARGUMENT, "Unknown hyperlink kind");
                               return std::string("Merge");
                           },
                           hlink_vob, hlink);
}

}  // extern "C"
