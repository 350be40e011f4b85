// VOBs: the handle on one opened VOB with what is read at open and the
// five per-VOB type managers its body owns; VOB observers and their list.
#pragma once

#include <iosfwd>

#include "adt_collection.h"
#include "gcl_osuser.h"
#include "vdl_event.h"
#include "vdl_frame.h"
#include "vdl_ids.h"
#include "vdl_objsel.h"
#include "vob.h"

// Keeps one opened VOB and lets others follow what happens to it. The body's open sequence stores
// the platform handle, dbid, replica id and PVOB flag together, and a failure returns the body to
// the null state. VDL_Vob handles share that body, and with it the managers it owns. Locking,
// protection and registry queries are methods of the handle class rather than of the body, and
// observers are kept in one global list.
class VDL_VobRep : public GCL_Body {
public:
    // The null state.
    VDL_VobRep();
    // Opens the VOB of a known platform handle.
    VDL_VobRep(GCL_Status& status, vob_handle_t handle);
    // Takes the handle, dbid, replica id and PVOB flag; no managers.
    VDL_VobRep(const VDL_VobRep& other);
    // The managers are owned through raw pointers, so a member-wise assignment would leave two
    // bodies deleting the same ones. The copy constructor leaves them out for the same reason.
    VDL_VobRep& operator=(const VDL_VobRep&) = delete;
    ~VDL_VobRep() override;

    // The platform handle alone decides; dbid and replica id are not looked at.
    bool is_null() const override { return handle_ == nullptr; }
    bool equals(const GCL_Body* other) const override;
    void print(std::ostream& out) const override;
    // This and second_query answer 0 unless a derived body overrides them.
    virtual int first_query() const { return 0; }
    virtual int second_query() const { return 0; }

    // Only replica ids count: two bodies opened separately, with different platform handles, are
    // equal when both are on the same replica.
    bool operator==(const VDL_VobRep& other) const { return replica_oid_ == other.replica_oid_; }
    bool operator!=(const VDL_VobRep& other) const { return !(*this == other); }

    static VDL_VobRep* null_body();

    // The open sequence over the handle; any failure resets the body.
    void open(GCL_Status& status, vob_handle_t handle);
    // Back to the null state, managers deleted.
    void reset();

    // A reference to the field itself: writing through it changes the VOB for every handle that
    // shares the body, and is_null() with it, while dbid and replica id stay as they were.
    vob_handle_t& vob_handle() { return handle_; }
    vob_dbid_t dbid() const { return dbid_; }
    const VDL_Oid& replica_oid() const { return replica_oid_; }
    bool is_pvob() const { return is_pvob_; }

    // The body keeps ownership of this and the other managers. A returned pointer must not be
    // deleted by the caller, nor used after reset() or after the body is gone.
    VDL_AttributeManager* attribute_manager();
    VDL_LabelManager* label_manager();
    VDL_BranchManager* branch_manager();
    VDL_ElementManager* element_manager();
    VDL_HyperlinkManager* hyperlink_manager();

    // The VOB's tag text through the registry; empty on any failure.
    GCL_String tag_name() const;

private:
    void delete_managers();

    // The initialisers from here on give the null state, so a constructor that fails before
    // storing anything still leaves a null body with no managers to delete.
    vob_handle_t handle_ = nullptr;
    vob_dbid_t dbid_ = 0;
    VDL_Oid replica_oid_;
    bool is_pvob_ = false;
    VDL_AttributeManager* attribute_manager_ = nullptr;
    VDL_LabelManager* label_manager_ = nullptr;
    VDL_BranchManager* branch_manager_ = nullptr;
    VDL_ElementManager* element_manager_ = nullptr;
    VDL_HyperlinkManager* hyperlink_manager_ = nullptr;
};

// Told of every successful lock, unlock and protection change of a VOB.
class VDL_VobObserver {
public:
    virtual ~VDL_VobObserver() = default;
    virtual void vob_locked(const VDL_Vob& vob) const = 0;
    virtual void vob_unlocked(const VDL_Vob& vob) const = 0;
    // Has an empty default, so an observer overrides it only when it cares; the other three
    // notices must be implemented.
    virtual void vob_changed(const VDL_Vob&) const {}
    virtual void vob_protected(const VDL_Vob& vob, const GCL_OSIdentity& identity) const = 0;
};

class VDL_VobObserverList : public ADT_TDynamicCollection<const VDL_VobObserver*, ADT_CUnmanaged> {
public:
    using Base = ADT_TDynamicCollection<const VDL_VobObserver*, ADT_CUnmanaged>;
    explicit VDL_VobObserverList(uint32_t chunk_size) : Base(chunk_size) {}
    VDL_VobObserverList(const VDL_VobObserverList& other) : Base(other) {}
    ~VDL_VobObserverList() override = default;
    // The Base:: qualifier switches off virtual dispatch; a plain call through a Base reference
    // would come back to this override and recurse without end.
    VDL_VobObserverList& operator=(const ADT_TCollection<const VDL_VobObserver*>& other) override {
        Base::operator=(other);
        return *this;
    }
    VDL_VobObserverList& operator=(const Base& other) override {
        Base::operator=(other);
        return *this;
    }
    // The class's own copy assignment. The cast picks the Base overload explicitly rather than the
    // more general collection one.
    virtual VDL_VobObserverList& operator=(const VDL_VobObserverList& other) {
        Base::operator=(static_cast<const Base&>(other));
        return *this;
    }
};

using VDL_ViewTagList = ADT_TCollection<VDL_ViewTag>;

class VDL_Vob : public GCL_Handle<VDL_VobRep> {
public:
    VDL_Vob();
    // Shares (retains) the body.
    explicit VDL_Vob(VDL_VobRep* body);
    VDL_Vob(GCL_Status& status, const VDL_VobTag& tag);
    VDL_Vob(GCL_Status& status, const VDL_ObjectSelector& selector);
    VDL_Vob(GCL_Status& status, vob_handle_t handle);
    VDL_Vob(GCL_Status& status, const VDL_Oid& oid, bool register_replica);
    VDL_Vob(GCL_Status& status, const VDL_RegistryEntryTag& entry_tag);
    VDL_Vob(const VDL_Vob& other) = default;
    VDL_Vob& operator=(const VDL_Vob& other) {
        GCL_Handle<VDL_VobRep>::operator=(other);
        return *this;
    }

    VDL_VobRep* rep() const { return static_cast<VDL_VobRep*>(body_); }

    // Const on the handle, yet the reference it returns can be written through, with effect on all
    // sharers of the body.
    vob_handle_t& vob_handle() const { return rep()->vob_handle(); }
    vob_dbid_t dbid() const { return rep()->dbid(); }
    const VDL_Oid& replica_oid() const { return rep()->replica_oid(); }
    bool is_pvob() const { return rep()->is_pvob(); }

    bool is_replicated(GCL_Status& status) const;
    void mount_dir(GCL_Status& status, GCL_String& out) const;
    void lock_info(GCL_Status& status, VDL_LockInfo& out) const;
    void lock(GCL_Status& status, const VDL_LockInfo& request, int flag) const;
    void unlock(GCL_Status& status, const GCL_String& comment) const;
    void owner(GCL_Status& status, GCL_OSIdentity& out) const;
    // The request is taken by non-const reference, so pass a copy when the original value is
    // needed afterwards.
    void protect(GCL_Status& status, GCL_OSIdentity& request) const;
    void creation_event(GCL_Status& status, VDL_Event& out) const;
    void well_known_object(GCL_Status& status, int number, vob_dbid_t& out) const;
    void views(GCL_Status& status, VDL_ViewTagList* list) const;
    void vob_tag(GCL_Status& status, VDL_VobTag& out) const;
    VDL_ObjectSelector selector() const;

    // The list stores the pointer itself, so the observer has to stay alive until remove_observer
    // takes it out.
    static void add_observer(GCL_Status& status, const VDL_VobObserver* observer);
    static void remove_observer(GCL_Status& status, const VDL_VobObserver* observer);
    // The global list, null before the first registration.
    static const VDL_VobObserverList* observers();

private:
    void resolve(GCL_Status& status, const GCL_String& tag);
};

#include "vdl_info_stg.h"

// Returns VDL_Vob by value, so it is defined here, after that class is complete.
template <class T>
VDL_Vob VDL_InfoStg<T>::vob() const {
    // The constructor retains the body, so the returned handle stays valid independently of the
    // storage object. The cast is unchecked and relies on vob_ holding a VOB body.
    return VDL_Vob(static_cast<VDL_VobRep*>(vob_.body()));
}
