// Objects of a VOB: any object named by its VOB and dbid, objects with a
// name, and type objects, each a handle over its body.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "adt_collection.h"
#include "gcl_osuser.h"
#include "vdl_event.h"
#include "vdl_frame.h"
#include "vdl_ids.h"
#include "vdl_objsel.h"
#include "vdl_vob.h"
#include "vob.h"

// Meta-types the library names.
enum {
    // Five of the values run from 13 to 17, but label types are 20, so a simple range test for
    // type objects would take in 18 and 19 as well. All six fall within the named meta-types
    // listed below.
    VDL_MT_ELEMENT_TYPE = 13,
    VDL_MT_BRANCH_TYPE = 14,
    VDL_MT_ATTRIBUTE_TYPE = 15,
    VDL_MT_HYPERLINK_TYPE = 16,
    VDL_MT_TRIGGER_TYPE = 17,
    VDL_MT_LABEL_TYPE = 20
};

// True for the meta-types taken as named objects: 12 to 18, 20, 24, 27 to 44.
bool vdl_is_named_meta_type(int meta_type);

// Root of the body classes. The VOB and the dbid identify the object; object id, meta-type and
// selector are further facts stored beside them. The virtual methods are the points where derived
// bodies change behaviour, while the rest is shared by all kinds of object.
class VDL_VobObjectRep : public GCL_Body {
public:
    VDL_VobObjectRep();
    VDL_VobObjectRep(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid);
    // With an expected meta-type other than 0, a differing one gives 1072
    // (VOB and dbid are kept either way).
    VDL_VobObjectRep(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid, int expected_meta_type);
    // Resolves the selector; the body stays null on failure.
    VDL_VobObjectRep(GCL_Status& status, const VDL_ObjectSelector& selector);
    ~VDL_VobObjectRep() override;

    // Only the dbid counts: a body with a VOB but dbid 0 is null. Conversely, one whose meta-type
    // test gave 1072 keeps its dbid and is not null, so null is no substitute for testing the
    // status.
    bool is_null() const override { return dbid_ == 0; }
    bool equals(const GCL_Body* other) const override;
    void print(std::ostream& out) const override;
    // Virtual, so each level below can add the parts of an update that it knows about; the named
    // and the type level both override it.
    virtual void apply_update(GCL_Status& status, const VDL_Update& update, const GCL_String& comment);
    virtual int dump(bool flag);
    virtual int creation_event_kind() const { return VDL_EVENT_CREATE; }
    // The form derived classes replace. Callers normally go through cached_selector, which
    // computes by way of this one and keeps the result.
    virtual void selector(GCL_Status& status, const VDL_ViewTag& view_tag, VDL_ObjectSelector& out);

    bool operator==(const VDL_VobObjectRep& other) const;
    bool operator!=(const VDL_VobObjectRep& other) const { return !(*this == other); }

    static VDL_VobObjectRep* null_body();

    void clear();
    void set(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid);
    // Needs no status because the caller supplies VOB, dbid and object id together. They must
    // belong to the same object, since this form cannot report a mismatch.
    void set(const VDL_Vob& vob, vob_dbid_t dbid, const VDL_Oid& oid);
    // The reverse of the dbid form: the object id is given and the dbid has to be found, which can
    // fail.
    void set(GCL_Status& status, const VDL_Vob& vob, const VDL_Oid& oid);
    // Object-id and dbid selectors, resolved into this body.
    void resolve_selector(GCL_Status& status, const VDL_ObjectSelector& selector);

    const VDL_Vob& vob() const { return vob_; }
    // Returned by value, unlike VDL_Vob::vob_handle(), so the VOB's own handle cannot be changed
    // through it.
    vob_handle_t vob_handle() const { return vob_.vob_handle(); }
    // Not const and without a status: a caller has no way to learn here that an id could not be
    // obtained.
    const VDL_Oid& oid();
    vob_dbid_t dbid() const { return dbid_; }
    void meta_type(GCL_Status& status, int& out) const;
    // Reads the stored field as it is, with no status; meta_type() is the form that can report a
    // failure.
    int cached_meta_type() const { return meta_type_; }

    void lock_info(GCL_Status& status, VDL_LockInfo& out);
    void lock(GCL_Status& status, const VDL_LockInfo& lock, int flag);
    void unlock(GCL_Status& status, const GCL_String& comment);
    // As with the next two queries, the bool is an answer only when the status is good.
    bool is_guarded(GCL_Status& status) const;
    bool is_predefined(GCL_Status& status) const;
    bool is_obsolete(GCL_Status& status) const;
    void creation_comment(GCL_Status& status, GCL_String& out);
    void set_comment(GCL_Status& status, const GCL_String& comment);
    void owner(GCL_Status& status, GCL_OSUser& out) const;
    void group(GCL_Status& status, GCL_OSGroup& out) const;
    void set_owner(GCL_Status& status, const GCL_OSUser& owner, const GCL_String& comment);
    void set_group(GCL_Status& status, const GCL_OSGroup& group, const GCL_String& comment);
    // Up to largest attributes (any negative count: all).
    void attributes(GCL_Status& status, ADT_TCollection<VDL_Attribute>& list, int32_t largest);
    void add_attribute(GCL_Status& status, const VDL_Attribute& attribute, const GCL_String& comment);
    void drop_attribute(GCL_Status& status, const VDL_AttributeType& type, const GCL_String& comment);
    void add_trigger(GCL_Status& status, const VDL_TriggerType& type, const GCL_String& comment, bool flag);
    void add_trigger_plain(GCL_Status& status, const VDL_TriggerType& type, const GCL_String& comment, bool flag);
    void drop_trigger(GCL_Status& status, const VDL_TriggerType& type, const GCL_String& comment);
    void drop_trigger_plain(GCL_Status& status, const VDL_TriggerType& type, const GCL_String& comment);

    // The cached selector, computed first when empty.
    const VDL_ObjectSelector& selector();
    // The cached selector, computed through the virtual form when empty; a
    // null object gives the null selector.
    void cached_selector(GCL_Status& status, const VDL_ViewTag& view_tag, VDL_ObjectSelector& out);
    // Tells whether a selector is cached at this moment, not whether the object could have one.
    bool has_selector() const { return !selector_.is_null(); }
    // Copies the cache without filling it, so the output is a null selector when none was computed
    // yet; test has_selector() first or use cached_selector.
    void copy_selector(VDL_ObjectSelector& out) const { out = selector_; }
    GCL_String view_tag_name() const;

    void find_event(GCL_Status& status, int kind, VDL_Event& out);
    void creation_event(GCL_Status& status, VDL_Event& out);
    // A limit and an event kind are both plain integers here, limit first, so swapped arguments
    // would still compile.
    void events(GCL_Status& status, ADT_TCollection<VDL_Event>& list, int32_t largest, int kind);

    // What the event and lock operations need of this object.
    VDL_EventTarget event_target() const;

protected:
    // The selector the dbid names: "dbid:<n>@<VOB selector>".
    void dbid_selector(GCL_Status& status, VDL_ObjectSelector& out) const;
    // Covers both adding and dropping through the add switch. The public drop methods take no
    // flag, so a drop that comes through here has to supply a value for it.
    void trigger_call(GCL_Status& status, const VDL_TriggerType& type, const GCL_String& comment, bool add,
                      int strict, bool flag);

    // A handle, so objects of one VOB can share a single VOB body and its managers.
    VDL_Vob vob_;
    VDL_Oid oid_;
    // Has no initialiser, nor has meta_type_, so every constructor must set both; otherwise
    // is_null() would read an undefined value.
    vob_dbid_t dbid_;
    int32_t meta_type_;
    // One selector per body, not one per view tag. Code that changes what the body refers to has
    // to keep it in step.
    VDL_ObjectSelector selector_;
};

// The meta-type a dbid constructor tests for (1072 when it differs).
struct VDL_ExpectedMetaType {
    // A type of its own keeps this apart from the bool constructor of VDL_NamedObjRep: a bare 20
    // would convert to true and ask only for some named meta-type, while VDL_ExpectedMetaType{20}
    // asks for label types exactly.
    int value;
};

// Adds a name to the object. It has no fields of its own, so the name is obtained on request and a
// default-constructed body is simply a null object.
class VDL_NamedObjRep : public VDL_VobObjectRep {
public:
    VDL_NamedObjRep() = default;
    // Unwraps the value for the base constructor, where 0 turns the test off and a differing
    // meta-type gives 1072.
    VDL_NamedObjRep(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid, VDL_ExpectedMetaType expected)
        : VDL_VobObjectRep(status, vob, dbid, expected.value) {}
    // With test set, the meta-type must be a named one (else 1055).
    VDL_NamedObjRep(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid, bool test);
    // Finds the object by name. The meta-type is part of the key, since the name alone does not
    // say which kind of object is wanted.
    VDL_NamedObjRep(GCL_Status& status, const VDL_Vob& vob, int meta_type, const GCL_String& name);
    // What is expected here is a selector kind, not a meta-type number; the two are separate sets
    // of values.
    VDL_NamedObjRep(GCL_Status& status, const VDL_ObjectSelector& selector, VDL_ObjSelKind expected);
    VDL_NamedObjRep(GCL_Status& status, const VDL_ObjectSelector& selector, VDL_ObjSelKind expected,
                    const VDL_Vob& vob);
    ~VDL_NamedObjRep() override;

    void print(std::ostream& out) const override;
    void apply_update(GCL_Status& status, const VDL_Update& update, const GCL_String& comment) override;
    using VDL_VobObjectRep::selector;
    // Overriding this one form would hide the selector() without arguments; the using-declaration
    // above keeps it visible. cached_selector is not virtual but reaches this override, so named
    // objects get their own kind of selector there too.
    void selector(GCL_Status& status, const VDL_ViewTag& view_tag, VDL_ObjectSelector& out) override;

    static VDL_NamedObjRep* null_body();

    void name(GCL_Status& status, GCL_String& out) const;
    void set_name(GCL_Status& status, const GCL_String& name, const GCL_String& comment);
    // Returns the text directly, without a status to explain a failure.
    GCL_String selector_text() const;

protected:
    void resolve_name(GCL_Status& status, const VDL_ObjectSelector& selector, VDL_ObjSelKind expected);
    // The print lines of this level, inside its block.
    void print_named(std::ostream& out) const;
};

// The level for type objects, such as label or branch types, adding queries on how a type may be
// used. It too has no fields of its own.
class VDL_TypeObjRep : public VDL_NamedObjRep {
public:
    // The using-declaration below inherits the other constructors but never the default one, so it
    // is declared separately.
    VDL_TypeObjRep() = default;
    using VDL_NamedObjRep::VDL_NamedObjRep;
    ~VDL_TypeObjRep() override;

    void print(std::ostream& out) const override;
    // An update has two parts here, the base's and the redefinition of the type; settle() merges
    // their results so that a failure of the base part wins over one of the redefinition.
    void apply_update(GCL_Status& status, const VDL_Update& update, const GCL_String& comment) override;

    static VDL_TypeObjRep* null_body();

    // Delivers a numeric code, as do the next two queries; occurs_name and its companions turn
    // such codes into text.
    void occurs(GCL_Status& status, int& out) const;
    void globalness(GCL_Status& status, int& out) const;
    void master_kind(GCL_Status& status, int& out) const;
    // The object must not be null; the output is written only by the call.
    void master_kind_checked(GCL_Status& status, int& out) const;
    // The result comes as a general object handle; the explicit VDL_TypeObj constructor narrows it
    // when the type queries are needed.
    void supertype(GCL_Status& status, VDL_VobObject& out) const;

protected:
    void print_type(std::ostream& out) const;
    // The status after the base update, taking the redefinition's failure
    // when the base succeeded.
    static void settle(GCL_Status& status, const GCL_Status& redefinition);
};

// Takes just the code, no object and no status, so the query that produced the code has to be
// checked beforehand.
const char* occurs_name(int code);
const char* globalness_name(int code);
const char* master_kind_name(int code);

// ---- handles

class VDL_VobObject : public GCL_Handle<VDL_VobObjectRep> {
public:
    VDL_VobObject();
    // Explicit, so that a raw body pointer does not become a handle unnoticed in a call.
    explicit VDL_VobObject(VDL_VobObjectRep* body) : GCL_Handle<VDL_VobObjectRep>(body) {}
    VDL_VobObject(GCL_Status& status, const VDL_ObjectSelector& selector);
    VDL_VobObject(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid);
    VDL_VobObject(const VDL_VobObject& other) = default;
    // Copies only the handle: both then refer to the same body, and a change made through one is
    // seen through the other.
    VDL_VobObject& operator=(const VDL_VobObject& other) {
        GCL_Handle<VDL_VobObjectRep>::operator=(other);
        return *this;
    }

    // The derived handles each declare their own rep() with a narrower cast. It is not virtual, so
    // the static type of the handle decides which body methods can be called.
    VDL_VobObjectRep* rep() const { return static_cast<VDL_VobObjectRep*>(body_); }

    // A reference into the body, good only while some handle keeps that body alive.
    const VDL_Vob& vob() const { return rep()->vob(); }
    const VDL_Oid& oid() const { return rep()->oid(); }
    vob_dbid_t dbid() const { return rep()->dbid(); }
    void meta_type(GCL_Status& status, int& out) const { rep()->meta_type(status, out); }
    void lock_info(GCL_Status& status, VDL_LockInfo& out) const { rep()->lock_info(status, out); }
    void lock(GCL_Status& status, const VDL_LockInfo& l, int flag) const { rep()->lock(status, l, flag); }
    void unlock(GCL_Status& status, const GCL_String& comment) const { rep()->unlock(status, comment); }
    bool is_guarded(GCL_Status& status) const { return rep()->is_guarded(status); }
    bool is_predefined(GCL_Status& status) const { return rep()->is_predefined(status); }
    bool is_obsolete(GCL_Status& status) const { return rep()->is_obsolete(status); }
    void creation_comment(GCL_Status& status, GCL_String& out) const { rep()->creation_comment(status, out); }
    void set_comment(GCL_Status& status, const GCL_String& comment) const { rep()->set_comment(status, comment); }
    void owner(GCL_Status& status, GCL_OSUser& out) const { rep()->owner(status, out); }
    void group(GCL_Status& status, GCL_OSGroup& out) const { rep()->group(status, out); }
    void set_owner(GCL_Status& status, const GCL_OSUser& o, const GCL_String& c) const { rep()->set_owner(status, o, c); }
    void set_group(GCL_Status& status, const GCL_OSGroup& g, const GCL_String& c) const { rep()->set_group(status, g, c); }
    // The body's method is virtual, so a VDL_TypeObj copied into a plain VDL_VobObject still runs
    // the type's update.
    void apply_update(GCL_Status& status, const VDL_Update& u, const GCL_String& c) const {
        rep()->apply_update(status, u, c);
    }
    void attributes(GCL_Status& status, ADT_TCollection<VDL_Attribute>& list, int32_t largest) const {
        rep()->attributes(status, list, largest);
    }
    void add_attribute(GCL_Status& status, const VDL_Attribute& a, const GCL_String& c) const {
        rep()->add_attribute(status, a, c);
    }
    void drop_attribute(GCL_Status& status, const VDL_AttributeType& t, const GCL_String& c) const {
        rep()->drop_attribute(status, t, c);
    }
    void add_trigger(GCL_Status& status, const VDL_TriggerType& t, const GCL_String& c, bool f) const {
        rep()->add_trigger(status, t, c, f);
    }
    void add_trigger_plain(GCL_Status& status, const VDL_TriggerType& t, const GCL_String& c, bool f) const {
        rep()->add_trigger_plain(status, t, c, f);
    }
    void drop_trigger(GCL_Status& status, const VDL_TriggerType& t, const GCL_String& c) const {
        rep()->drop_trigger(status, t, c);
    }
    void drop_trigger_plain(GCL_Status& status, const VDL_TriggerType& t, const GCL_String& c) const {
        rep()->drop_trigger_plain(status, t, c);
    }
    // Returns a reference to the body's cache, so copy it if it must outlast the body or a change
    // to it.
    const VDL_ObjectSelector& selector() const { return rep()->selector(); }
    // Goes to cached_selector, not to the virtual selector of the same signature, which would
    // compute anew and bypass the cache.
    void selector(GCL_Status& status, const VDL_ViewTag& view_tag, VDL_ObjectSelector& out) const {
        rep()->cached_selector(status, view_tag, out);
    }
    GCL_String view_tag_name() const { return rep()->view_tag_name(); }
    int dump(bool flag) const { return rep()->dump(flag); }
    void find_event(GCL_Status& status, int kind, VDL_Event& out) const { rep()->find_event(status, kind, out); }
    void creation_event(GCL_Status& status, VDL_Event& out) const { rep()->creation_event(status, out); }
    void events(GCL_Status& status, ADT_TCollection<VDL_Event>& list, int32_t largest, int kind) const {
        rep()->events(status, list, largest, kind);
    }

protected:
    // Shares the other's body when it is of the class Rep or below, else
    // holds none.
    template <class Rep>
    void share_if(const VDL_VobObject& other) {
        // Dropping the old body first means a failed cast below leaves the handle without one. The
        // other handle is read only after this, so it has to be a different handle.
        clear();
        // Yields null both for a missing body and for one of an unrelated class. For example, with
        // Rep as VDL_NamedObjRep a VDL_TypeObjRep body is accepted, since it derives from it,
        // while a plain VDL_VobObjectRep is not.
        if (auto* body = dynamic_cast<Rep*>(other.rep())) {
            // body_ is set directly below, so the reference has to be counted by hand; otherwise
            // two handles would release a body that was counted once.
            body->retain();
            body_ = body;
        }
    }
    // A tag that lets a derived constructor start the base with no body at all, which share_if can
    // then fill. Being protected, it is out of reach for outside callers.
    struct NoBody {};
    explicit VDL_VobObject(NoBody) {}
};

class VDL_NamedObj : public VDL_VobObject {
public:
    VDL_NamedObj();
    // Accepts any object handle, so the body found there may lack the named level; afterwards
    // rep() casts without looking.
    explicit VDL_NamedObj(const VDL_VobObject& other);
    explicit VDL_NamedObj(VDL_NamedObjRep* body) : VDL_VobObject(body) {}
    VDL_NamedObj(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid, bool test);
    VDL_NamedObj(GCL_Status& status, const VDL_Vob& vob, int meta_type, const GCL_String& name);
    VDL_NamedObj(const VDL_NamedObj& other) = default;
    // Hands over to the base, since this class adds methods but no data.
    VDL_NamedObj& operator=(const VDL_NamedObj& other) {
        VDL_VobObject::operator=(other);
        return *this;
    }

    // Valid only while the body is of the named level or below; nothing is tested at run time.
    VDL_NamedObjRep* rep() const { return static_cast<VDL_NamedObjRep*>(body_); }

    void name(GCL_Status& status, GCL_String& out) const { rep()->name(status, out); }
    // Const on the handle although it renames the object: the handle does not change, the shared
    // body's object does.
    void set_name(GCL_Status& status, const GCL_String& n, const GCL_String& c) const { rep()->set_name(status, n, c); }
    GCL_String selector_text() const { return rep()->selector_text(); }

protected:
    // Passes the tag up the chain, so that type handles can also start without a body.
    explicit VDL_NamedObj(NoBody n) : VDL_VobObject(n) {}
};

class VDL_TypeObj : public VDL_NamedObj {
public:
    VDL_TypeObj();
    explicit VDL_TypeObj(const VDL_VobObject& other);
    explicit VDL_TypeObj(VDL_TypeObjRep* body) : VDL_NamedObj(body) {}
    VDL_TypeObj(GCL_Status& status, const VDL_Vob& vob, int meta_type, const GCL_String& name);
    // Unlike the VDL_NamedObj form, this takes no test flag, so the caller has no choice about
    // checking the meta-type.
    VDL_TypeObj(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid);
    VDL_TypeObj(const VDL_TypeObj& other) = default;
    VDL_TypeObj& operator=(const VDL_TypeObj& other) {
        VDL_NamedObj::operator=(other);
        return *this;
    }

    // Requires a VDL_TypeObjRep or a class below it; a body of the mere named level would be
    // miscast.
    VDL_TypeObjRep* rep() const { return static_cast<VDL_TypeObjRep*>(body_); }

    void occurs(GCL_Status& status, int& out) const { rep()->occurs(status, out); }
    void globalness(GCL_Status& status, int& out) const { rep()->globalness(status, out); }
    void master_kind(GCL_Status& status, int& out) const { rep()->master_kind(status, out); }
    // Must not be called on a null object; initialise the output first, because the body does not
    // preset it.
    void master_kind_checked(GCL_Status& status, int& out) const { rep()->master_kind_checked(status, out); }
    void supertype(GCL_Status& status, VDL_VobObject& out) const { rep()->supertype(status, out); }

protected:
    explicit VDL_TypeObj(NoBody n) : VDL_NamedObj(n) {}
};
