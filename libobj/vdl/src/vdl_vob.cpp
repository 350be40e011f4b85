// VOBs, their open sequence and operations, and the observer list.
#include "vdl_vob.h"

#include <cstring>
#include <iostream>
#include <vector>

#include "credutl.h"
#include "vdl_internal.h"
#include "vdl_managers.h"
#include "vdl_registry.h"
#include "vdl_view_tag.h"
#include "vdl_vob_tag.h"

namespace {

// Size of the stack buffers that take the mount directory and the selector text, terminator
// included.
constexpr size_t kBuffer = 1024;
// Message numbers handed to vdl_print together with the catalogue, not status codes.
constexpr int kMsgNoVobForSelector = 28;
constexpr int kMsgNoWellKnownObject = 35;


// Null until the first add_observer creates the list; remove_observer leaves the list in place
// even when it becomes empty. It stores plain pointers, so an observer has to stay alive until it
// is removed.
VDL_VobObserverList* g_observers = nullptr;

// Returns the manager, or writes the line to the error stream and puts a default-constructed one
// in its place. The pointer comes in by reference, so the replacement is stored in the body: later
// calls return the same one and the body deletes it.
template <class Manager>
Manager* checked(Manager*& manager, const char* line) {
    if (!manager) {
        std::cerr << line << "\n";
        manager = new Manager;
    }
    return manager;
}

// The view tag of the current view, or null.
struct CurrentViewTag {
    // The string is kept as a member because get() returns a pointer into it. Callers hold the
    // object in a named local so that the pointer lasts through the database call.
    CurrentViewTag() : text(VDL_ViewTag::current_tag_name()) {}
    const char* get() const { return text.length() != 0 ? text.chars() : nullptr; }
    GCL_String text;
};

// Calls notify once per registered observer with a handle made from the body. Callers use it only
// after the database call returned 0, so observers hear of changes that took place.
template <class Notify>
void tell_observers(VDL_VobRep* body, Notify notify) {
    if (!g_observers) return;
    const VDL_Vob vob(body);
    for (uint32_t i = 0; i < g_observers->Length(); ++i) notify((*g_observers)[i], vob);
}

}  // namespace

// ---- body

VDL_VobRep::VDL_VobRep() = default;

// A failed open leaves the body in its reset state, so the status is what tells the caller whether
// it is usable.
VDL_VobRep::VDL_VobRep(GCL_Status& status, vob_handle_t handle) { open(status, handle); }

// The five managers are left out of the copy. Each one is deleted by the body that holds it, so
// sharing the pointers would delete them twice.
VDL_VobRep::VDL_VobRep(const VDL_VobRep& other)
    : GCL_Body(other),
      handle_(other.handle_),
      dbid_(other.dbid_),
      replica_oid_(other.replica_oid_),
      is_pvob_(other.is_pvob_) {}

// Deleting a null pointer does nothing, so this also fits a body that was reset or not opened.
VDL_VobRep::~VDL_VobRep() {
    delete attribute_manager_;
    delete branch_manager_;
    delete element_manager_;
    delete hyperlink_manager_;
    delete label_manager_;
}

// One shared body stands for "no VOB". It is made on the first call and kept through a static
// pointer, so it is not destroyed at exit while handles may still refer to it.
VDL_VobRep* VDL_VobRep::null_body() {
    static VDL_VobRep* const body = vdl_make_null_body<VDL_VobRep>();
    return body;
}

// The cast gives null for a null argument or for a body of another class, and both count as not
// equal.
bool VDL_VobRep::equals(const GCL_Body* other) const {
    const auto* o = dynamic_cast<const VDL_VobRep*>(other);
    return o && *this == *o;
}

void VDL_VobRep::print(std::ostream& out) const {
    out << "VOB replica oid: " << replica_oid_.to_string().chars() << "\n";
}

// The pointers are set to null after the deletes so that a second reset, or the destructor after a
// reset, does not delete them again.
void VDL_VobRep::delete_managers() {
    delete attribute_manager_;
    delete label_manager_;
    delete branch_manager_;
    delete element_manager_;
    delete hyperlink_manager_;
    attribute_manager_ = nullptr;
    label_manager_ = nullptr;
    branch_manager_ = nullptr;
    element_manager_ = nullptr;
    hyperlink_manager_ = nullptr;
}

// Takes the body back to the unopened state. open() uses it both before it starts and after a
// failure, so no half-filled body is left behind. The handle is dropped without a call to close
// it.
void VDL_VobRep::reset() {
    delete_managers();
    handle_ = nullptr;
    dbid_ = 0;
    replica_oid_ = VDL_Oid();
    is_pvob_ = false;
}

// Binds the body to a VOB handle, replacing whatever it held before. It ends either with the
// identity fields and the managers in place or, on a failure, with everything reset.
void VDL_VobRep::open(GCL_Status& status, vob_handle_t handle) {
    GCL_StatusCapture capture(status);
    reset();
    handle_ = handle;
    tbs_oid_t oid = TBS_OID_NULL;
    int pvob = 0;
    // The tests stop at the first failing call, whose code stays in the status. The first call
    // writes straight into dbid_, which is one reason why the failure path has to reset.
    if (status.set_code(vob_ob_get_wk_obj(handle_, VOB_WK_VOB, &dbid_)) != 0 ||
        status.set_code(vob_ob_get_replica_oid(handle_, &oid)) != 0 ||
        status.set_code(vob_ob_is_pvob(handle_, &pvob)) != 0) {
        reset();
        return;
    }
    replica_oid_ = VDL_Oid(oid);
    is_pvob_ = pvob != 0;
    // The managers point at this body without counting it.
    attribute_manager_ = new VDL_AttributeManager(status, this);
    // A further manager is built only while the status is good. The constructors share one status,
    // and the one of VDL_TypeManagerBase clears it, so carrying on could hide an earlier failure.
    if (status.is_ok()) label_manager_ = new VDL_LabelManager(status, this);
    if (status.is_ok()) branch_manager_ = new VDL_BranchManager(status, this);
    if (status.is_ok()) element_manager_ = new VDL_ElementManager(status, this);
    if (status.is_ok()) hyperlink_manager_ = new VDL_HyperlinkManager(status, this);
    // One failed manager undoes the whole open, including the handle and the oid read above.
    if (!status.is_ok()) reset();
}

// The body keeps ownership of what this and the next four methods return. The pointer is valid
// until the body is opened again, reset or destroyed.
VDL_AttributeManager* VDL_VobRep::attribute_manager() {
    return checked(attribute_manager_,
                   "VDL_VobRep::attribute_manager: Assertion failure: m_attribute_manager != 0");
}
VDL_LabelManager* VDL_VobRep::label_manager() {
    return checked(label_manager_, "VDL_VobRep::label_manager: Assertion failure: m_label_manager != 0");
}
VDL_BranchManager* VDL_VobRep::branch_manager() {
    return checked(branch_manager_, "VDL_VobRep::branch_manager: Assertion failure: m_branch_manager != 0");
}
VDL_ElementManager* VDL_VobRep::element_manager() {
    return checked(element_manager_, "VDL_VobRep::element_manager: Assertion failure: m_element_manager != 0");
}
VDL_HyperlinkManager* VDL_VobRep::hyperlink_manager() {
    return checked(hyperlink_manager_,
                   "VDL_VobRep::hyperlink_manager: Assertion failure: m_hyperlink_manager != 0");
}

// Looks the tag up by replica oid through a temporary tag. Failures are folded into an empty
// string, because the local status is not passed on.
GCL_String VDL_VobRep::tag_name() const {
    GCL_Status status;
    auto* tag_body = new VDL_VobTagRep;
    // The handle takes the new body before anything is loaded, so the early return below needs no
    // cleanup; the raw pointer is kept just for the load call.
    VDL_VobTag tag(tag_body);
    tag_body->load_from_replica_oid(status, replica_oid_);
    if (!status.is_ok()) return GCL_String();
    GCL_String name;
    tag.tag_name(status, name);
    return status.is_ok() ? name : GCL_String();
}

// ---- managers

VDL_TypeManagerBase::VDL_TypeManagerBase() : vob_(VDL_VobRep::null_body()) {}

// The body owns its managers, so a counted pointer back to it would make the two keep each other
// alive.
VDL_TypeManagerBase::VDL_TypeManagerBase(GCL_Status& status, VDL_VobRep* vob) : vob_(vob) { status.clear(); }

VDL_Vob VDL_TypeManagerBase::vob() const { return VDL_Vob(vob_); }

// ---- handle

VDL_Vob::VDL_Vob() : GCL_Handle<VDL_VobRep>(VDL_VobRep::null_body()) {}

VDL_Vob::VDL_Vob(VDL_VobRep* body) : GCL_Handle<VDL_VobRep>(body) {}

// Turns the tag into its name and resolves that. After a failure the handle holds a fresh unopened
// body, not the shared null body, so check the status.
VDL_Vob::VDL_Vob(GCL_Status& status, const VDL_VobTag& tag) : GCL_Handle<VDL_VobRep>(new VDL_VobRep) {
    GCL_StatusCapture capture(status);
    GCL_String name;
    tag.tag_name(status, name);
    if (status.is_ok()) resolve(status, name);
}

VDL_Vob::VDL_Vob(GCL_Status& status, const VDL_ObjectSelector& selector)
    : GCL_Handle<VDL_VobRep>(new VDL_VobRep) {
    GCL_StatusCapture capture(status);
    VDL_ObjSelKind kind;
    selector.kind(kind);
    // Only these two kinds are passed to resolve(). Another kind is refused with VDL_ST_BAD_KIND
    // and a printed message, before the database is asked.
    if (kind != VDL_ObjSelKind::PATHNAME && kind != VDL_ObjSelKind::VOB) {
        status.set_code(VDL_ST_BAD_KIND);
        vdl_print(vdl_catalogue(), kMsgNoVobForSelector, selector.text().chars());
        return;
    }
    resolve(status, selector.name());
}

VDL_Vob::VDL_Vob(GCL_Status& status, vob_handle_t handle) : GCL_Handle<VDL_VobRep>(new VDL_VobRep) {
    rep()->open(status, handle);
}

// Gets a handle from the oid in one of two ways and then opens the body with it: by registering
// the replica under the oid's uuid, or by looking the oid up.
VDL_Vob::VDL_Vob(GCL_Status& status, const VDL_Oid& oid, bool register_replica)
    : GCL_Handle<VDL_VobRep>(new VDL_VobRep) {
    GCL_StatusCapture capture(status);
    vob_handle_t handle = nullptr;
    if (register_replica) {
        const VDL_Uuid uuid = oid.to_uuid();
        status.set_code(vob_ob_register_replica(&uuid.value(), &TBS_OID_NULL, nullptr, nullptr, 0, &handle));
    } else {
        // The lookup requires this output argument, but its answer plays no part here.
        int unused = 0;
        status.set_code(vob_ob_vob_oid_to_vobh(&oid.value(), &handle, &unused));
    }
    if (status.is_ok()) rep()->open(status, handle);
}

VDL_Vob::VDL_Vob(GCL_Status& status, const VDL_RegistryEntryTag& entry_tag)
    : GCL_Handle<VDL_VobRep>(new VDL_VobRep) {
    GCL_StatusCapture capture(status);
    GCL_String name;
    entry_tag.tag_name(status, name);
    if (status.is_ok()) resolve(status, name);
}

// Shared last step of the constructors that start from a name. A name that does not resolve leaves
// the body reset with the code in the status.
void VDL_Vob::resolve(GCL_Status& status, const GCL_String& tag) {
    vob_handle_t handle = nullptr;
    if (status.set_code(vob_resolve_vob(tag.chars(), 0, &handle)) != 0) {
        rep()->reset();
        return;
    }
    rep()->open(status, handle);
}

// False means either "not replicated" or "could not ask"; the status tells them apart.
bool VDL_Vob::is_replicated(GCL_Status& status) const {
    GCL_StatusCapture capture(status);
    int flag = 0;
    if (status.set_code(vob_ob_is_replicated(vob_handle(), &flag)) != 0) return false;
    status.clear();
    return flag != 0;
}

// On a failure the output becomes an empty string, so no earlier value survives in it.
void VDL_Vob::mount_dir(GCL_Status& status, GCL_String& out) const {
    GCL_StatusCapture capture(status);
    char buf[kBuffer] = "";
    if (status.set_code(vob_ob_get_mount_dir_pname(vob_handle(), 0, nullptr, sizeof buf, buf)) != 0) {
        out = GCL_String();
        return;
    }
    out = GCL_String(buf);
}

// Collects a lock in three steps: is there one, what does its record say, and which event set it.
// The output is written at the end, so a failure in between leaves it as it was.
void VDL_Vob::lock_info(GCL_Status& status, VDL_LockInfo& out) const {
    GCL_StatusCapture capture(status);
    int first = 0;
    int second = 0;
    if (status.set_code(vob_ob_is_locked(vob_handle(), 1, &first, &second)) != 0) return;
    // No lock is a success that does not touch the output. The caller has to pass in a value that
    // already means "unlocked".
    if (first == 0 && second == 0) {
        status.clear();
        return;
    }
    VDL_LockInfoStg store(*this);
    if (status.set_code(vob_obj_get_lock(vob_handle(), dbid(), 0, store.area(), store.record())) != 0) return;
    vob_event_handle_t event = nullptr;
    if (status.set_code(vob_obj_find_eventh(vob_handle(), dbid(), VDL_EVENT_LOCK, &event)) != 0) return;
    // The last argument is true when only the second flag was set: flags 0 and 1 give true, flags
    // 1 and 0 or 1 and 1 give false. The record lives in the local store, so the result is built
    // before that goes away.
    out = VDL_LockInfo(*store.record(), VDL_Event(vob_handle(), event), first == 0);
    status.clear();
}

// Locks the VOB object itself, addressed by its own dbid. On success the observers are told before
// the code is put in the status.
void VDL_Vob::lock(GCL_Status& status, const VDL_LockInfo& request, int flag) const {
    GCL_StatusCapture capture(status);
    VDL_EventInfo info(request.comment());
    const VDL_NameList& names = request.exempt_users();
    // The array below borrows the characters of these strings, so the list must stay in scope
    // until the lock call returns. An empty list is passed as null with count 0.
    std::vector<const char*> texts;
    for (uint32_t i = 0; i < names.Length(); ++i) texts.push_back(names[i].chars());
    const CurrentViewTag view;
    const int rc = vob_obj_lock(vob_handle(), dbid(), request.obsolete() ? 1 : 0, flag,
                                texts.empty() ? nullptr : texts.data(), static_cast<int>(texts.size()), view.get(),
                                info.record());
    if (rc == 0)
        tell_observers(rep(), [](const VDL_VobObserver* o, const VDL_Vob& vob) { o->vob_locked(vob); });
    status.set_code(rc);
}

// Follows the same order as lock(): call, tell the observers on success, then set the status.
void VDL_Vob::unlock(GCL_Status& status, const GCL_String& comment) const {
    GCL_StatusCapture capture(status);
    const CurrentViewTag view;
    VDL_EventInfo info(comment);
    const int rc = vob_obj_unlock(vob_handle(), dbid(), view.get(), info.record());
    if (rc == 0)
        tell_observers(rep(), [](const VDL_VobObserver* o, const VDL_Vob& vob) { o->vob_unlocked(vob); });
    status.set_code(rc);
}

// Repacks the fixed owner record into the byte layout GCL_Credentials reads and builds the
// identity from that.
void VDL_Vob::owner(GCL_Status& status, GCL_OSIdentity& out) const {
    GCL_StatusCapture capture(status);
    vob_owner_sid_t record{};
    if (status.set_code(vob_ob_get_vob_owner_sid(vob_handle(), &record)) != 0) return;
    // The record as the credentials layout packs it.
    std::vector<unsigned char> bytes(GCL_Credentials::kGroupsOffset + TBS_SID_SIZE * record.ngroups);
    // The fields are copied bytewise because the offsets into a byte buffer promise no alignment.
    // With three groups the buffer is kGroupsOffset plus 3 * TBS_SID_SIZE bytes long, and the last
    // group starts at kGroupsOffset plus 2 * TBS_SID_SIZE.
    std::memcpy(&bytes[GCL_Credentials::kUserOffset], &record.user, TBS_SID_SIZE);
    std::memcpy(&bytes[GCL_Credentials::kGroupOffset], &record.group, TBS_SID_SIZE);
    std::memcpy(&bytes[GCL_Credentials::kCountOffset], &record.ngroups, 4);
    for (int32_t i = 0; i < record.ngroups; ++i)
        std::memcpy(&bytes[GCL_Credentials::kGroupsOffset + TBS_SID_SIZE * i], &record.groups[i], TBS_SID_SIZE);
    // Built in a local first, so a failed conversion leaves the output unchanged.
    GCL_OSIdentity identity(status, GCL_Credentials{bytes.data(), bytes.size()});
    if (status.is_ok()) out = identity;
}

namespace {

// The ids of the groups in list order; false with the status on a failure.
bool group_ids(GCL_Status& status, GCL_OSGroupList& groups, std::vector<tbs_sid_t>& out) {
    for (uint32_t i = 0; i < groups.Length(); ++i) {
        // Stops at the first group without an id. Ids already appended stay in the output, which
        // protect() drops by returning.
        const tbs_sid_t id = groups[i].group_id(status);
        if (!status.is_ok()) return false;
        out.push_back(id);
    }
    return true;
}

}  // namespace

// Works in two phases: a scan that works out what would change, then one call that applies it.
// Nothing is applied if a name has no id or the scan fails.
void VDL_Vob::protect(GCL_Status& status, GCL_OSIdentity& request) const {
    GCL_StatusCapture capture(status);
    status.clear();
    // Stands for a side the request leaves open; it is replaced below only when the request
    // carries a name.
    tbs_sid_t owner_sid = CREDUTL_SID_DONTCARE;
    tbs_sid_t group_sid = CREDUTL_SID_DONTCARE;
    if (request.user().name().length() != 0) {
        owner_sid = request.user().user_id(status);
        if (!status.is_ok()) return;
    }
    if (request.group().name().length() != 0) {
        group_sid = request.group().group_id(status);
        if (!status.is_ok()) return;
    }
    std::vector<tbs_sid_t> requested;
    std::vector<tbs_sid_t> current;
    // The current groups are read only when the request lists some, so that the scan gets both
    // lists. Otherwise both go in as null with count 0.
    if (!request.groups().IsEmpty()) {
        GCL_OSIdentity now;
        owner(status, now);
        if (!status.is_ok()) return;
        if (!group_ids(status, now.groups(), current) || !group_ids(status, request.groups(), requested)) return;
    }
    int changes = 0, scanned = 0, more = 0, plan = 0;
    int rc = 0;
    // The scan is repeated with the same counters and plan until it reports no more work: answers
    // of 1, 1 and 0 in "more" mean three calls.
    do {
        rc = vob_ob_protectvob_scan(vob_handle(), &owner_sid, &group_sid, requested.empty() ? nullptr : requested.data(),
                                    static_cast<int>(requested.size()), current.empty() ? nullptr : current.data(),
                                    static_cast<int>(current.size()), &changes, &scanned, &more, &plan);
    } while (rc == 0 && more != 0);
    if (rc != 0) {
        status.set_code(rc);
        return;
    }
    // A request that changes nothing gets its own code, and neither the apply call nor the
    // observers are reached.
    if (changes == 0) {
        status.set_code(VDL_ST_NOTHING_TO_APPLY);
        return;
    }
    rc = vob_ob_protectvob(vob_handle(), 0, 1, &plan);
    if (rc == 0)
        tell_observers(rep(), [&request](const VDL_VobObserver* o, const VDL_Vob& vob) {
            // Capturing the request by reference works because tell_observers runs the lambda
            // before it returns.
            o->vob_protected(vob, request);
        });
    status.set_code(rc);
}

void VDL_Vob::creation_event(GCL_Status& status, VDL_Event& out) const {
    GCL_StatusCapture capture(status);
    vob_event_handle_t event = nullptr;
    if (status.set_code(vob_obj_find_eventh(vob_handle(), dbid(), VDL_EVENT_CREATE, &event)) != 0) return;
    out = VDL_Event(vob_handle(), event);
    status.clear();
}

// The database can answer successfully with dbid 0, which is turned into VDL_ST_NOT_FOUND here.
// The tag name is looked up only for that message.
void VDL_Vob::well_known_object(GCL_Status& status, int number, vob_dbid_t& out) const {
    GCL_StatusCapture capture(status);
    if (status.set_code(vob_ob_get_wk_obj(vob_handle(), number, &out)) != 0) return;
    if (out == 0) {
        status.set_code(VDL_ST_NOT_FOUND);
        vdl_print(vdl_catalogue(), kMsgNoWellKnownObject, number, rep()->tag_name().chars());
    }
}

// Reads the views in batches and turns each into a tag. The list may be partly filled when the
// status is bad, since a view that cannot be turned into a tag is skipped and the walk goes on.
void VDL_Vob::views(GCL_Status& status, VDL_ViewTagList* list) const {
    GCL_StatusCapture capture(status);
    status.clear();
    list->Clear();
    VDL_VobCursor cursor(*this);
    do {
        vob_view_t views[VOB_MAX_BATCH];
        int count = 0;
        const int rc = vob_ob_next_views(vob_handle(), cursor.cursor_address(), VOB_MAX_BATCH, views, &count);
        if (rc != 0) {
            status.set_code(rc);
            break;
        }
        for (int i = 0; i < count; ++i) {
            tbs_uuid_t uuid = TBS_UUID_NULL;
            if (vob_ob_view_to_uuid(vob_handle(), views[i], &uuid) != 0) {
                // Later successes do not clear this code, so one skipped view still shows in the
                // final status.
                status.set_code(VDL_ST_WRONG_KIND);
                continue;
            }
            // The tag gets a status of its own so that building it cannot overwrite a failure
            // noted for an earlier view.
            GCL_Status own;
            VDL_ViewTag tag(own, VDL_Oid(VDL_Uuid(uuid)));
            if (own.is_ok())
                list->Append(tag);
            else
                status.set_code(VDL_ST_WRONG_KIND);
        }
    } while (!cursor.is_closed());
}

// The output is assigned even when the load fails, so the status must be checked before the tag is
// used.
void VDL_Vob::vob_tag(GCL_Status& status, VDL_VobTag& out) const {
    auto* body = new VDL_VobTagRep;
    VDL_VobTag tag(body);
    body->load_from_replica_oid(status, replica_oid());
    out = tag;
}

// A null VOB and a failed lookup both give an empty selector; there is no status to tell them
// apart.
VDL_ObjectSelector VDL_Vob::selector() const {
    if (is_null()) return VDL_ObjectSelector();
    char buf[kBuffer] = "";
    if (vob_obj_get_selector(vob_handle(), dbid(), sizeof buf, buf) != 0) return VDL_ObjectSelector();
    GCL_Status dropped;
    return VDL_ObjectSelector(dropped, GCL_String(buf));
}

// Refuses an observer that is already listed, so one registration means one call per change and a
// single removal is enough.
void VDL_Vob::add_observer(GCL_Status& status, const VDL_VobObserver* observer) {
    if (!g_observers) g_observers = new VDL_VobObserverList(32);
    if (g_observers->Location(observer) != -1) {
        status.set_code(VDL_ST_DUPLICATE);
        return;
    }
    g_observers->Append(observer);
    status.clear();
}

// A list that was not created yet is treated like one that lacks the observer: both give
// VDL_ST_NOT_FOUND.
void VDL_Vob::remove_observer(GCL_Status& status, const VDL_VobObserver* observer) {
    const int32_t at = g_observers ? g_observers->Location(observer) : -1;
    if (at == -1) {
        status.set_code(VDL_ST_NOT_FOUND);
        return;
    }
    g_observers->Remove(static_cast<uint32_t>(at));
    status.clear();
}

// Gives the live list, not a copy, and null as long as no observer has been added.
const VDL_VobObserverList* VDL_Vob::observers() { return g_observers; }

// ---- pieces of other classes that need the VOB's class

VDL_VobCursor::VDL_VobCursor(const VDL_Vob& vob) : vob_(vob), handle_(vob.vob_handle()) {}

VDL_EventInfo::VDL_EventInfo(const GCL_String& comment, const VDL_Vob& vob)
    : VDL_EventInfo(comment, vob.vob_handle()) {}
