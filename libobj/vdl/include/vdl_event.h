// Events of a VOB with their information fetched once, the event record the
// VOB service takes and fills, lock descriptions, and the event and lock
// operations of VOB objects.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "adt_collection.h"
#include "gcl_datetime.h"
#include "gcl_handle.h"
#include "gcl_osuser.h"
#include "gcl_status.h"
#include "gcl_string.h"
#include "stg.h"
#include "vdl_fwd.h"
#include "vob.h"

// Event kinds the library asks for.
enum { VDL_EVENT_CREATE = 1, VDL_EVENT_LOCK = 5 };

// The VOB service's event record, its texts in one area shared by every
// event record (not the area of the info stores).
class VDL_EventInfo {
public:
    VDL_EventInfo();
    // The caller's own record: current user, group and host, with the comment.
    explicit VDL_EventInfo(const GCL_String& comment);
    // The same, asked first with the VOB and, when that fails, without.
    VDL_EventInfo(const GCL_String& comment, vob_handle_t vob);
    // Defined beside `VDL_Vob`: the form above with the VOB's handle.
    VDL_EventInfo(const GCL_String& comment, const VDL_Vob& vob);
    VDL_EventInfo(const VDL_EventInfo& other);
    VDL_EventInfo& operator=(const VDL_EventInfo& other);
    ~VDL_EventInfo();

    GCL_DateTime time() const;
    GCL_String user() const;
    GCL_String group() const;
    GCL_String user_annotation() const;
    GCL_String host() const;
    GCL_String comment() const;

    vob_event_info_t* record() { return &record_; }
    const vob_event_info_t* record() const { return &record_; }
    stg_area_t area() const { return record_.area; }

    // The shared area and its use count.
    static stg_area_t shared_area();
    static int32_t shared_users();

private:
    void acquire();
    void release();
    void copy_from(const VDL_EventInfo& other);

    vob_event_info_t record_;
};

// One event of a VOB.
class VDL_Event {
public:
    VDL_Event() = default;
    VDL_Event(vob_handle_t vob, vob_event_handle_t event) : vob_handle_(vob), event_handle_(event) {}
    VDL_Event(const VDL_Event& other);
    VDL_Event& operator=(const VDL_Event& other);
    ~VDL_Event();

    bool operator==(const VDL_Event& other) const {
        return vob_handle_ == other.vob_handle_ && event_handle_ == other.event_handle_;
    }
    bool operator!=(const VDL_Event& other) const { return !(*this == other); }
    bool is_null() const { return vob_handle_ == nullptr; }

    // Fetched once; later calls answer the record and the fetch's outcome
    // again. An empty event answers an empty record and 1056.
    const VDL_EventInfo& info(GCL_Status& status);
    void change_comment(GCL_Status& status, const GCL_String& comment, const GCL_String& view_tag, int mode);
    void print(std::ostream& out);

    vob_handle_t vob_handle() const { return vob_handle_; }
    vob_event_handle_t event_handle() const { return event_handle_; }
    bool has_info() const { return info_ != nullptr; }

private:
    vob_handle_t vob_handle_ = nullptr;
    vob_event_handle_t event_handle_ = nullptr;
    VDL_EventInfo* info_ = nullptr;
    int32_t info_code_ = 0;
};

std::ostream& operator<<(std::ostream& out, VDL_Event& event);

using VDL_EventList = ADT_TDynamicCollection<VDL_Event, ADT_CUnmanaged>;
using VDL_NameList = ADT_TDynamicCollection<GCL_String, ADT_CUnmanaged>;

// A lock description: a handle that owns exactly one body; copies copy it.
class VDL_LockInfo {
public:
    VDL_LockInfo();
    VDL_LockInfo(const vob_lock_info_t& record, const VDL_Event& event, bool query_flag);
    VDL_LockInfo(const VDL_LockInfo& other);
    VDL_LockInfo& operator=(const VDL_LockInfo& other);
    ~VDL_LockInfo();

    void reset();
    void set_obsolete(bool flag);
    void set_exempt_users(const GCL_OSUserList& users);
    void set_exempt_names(const ADT_TCollection<GCL_String>& names);
    void set_comment(const GCL_String& comment);

    bool unlocked() const;
    bool obsolete() const;
    bool query_flag() const;
    const VDL_NameList& exempt_users() const;
    const VDL_Event& event() const;
    const GCL_String& comment() const;

private:
    struct Body;
    Body* body_;
};

// What the event and lock operations need of a VOB object: its VOB (the
// handle base of its `VDL_Vob`), the VOB's platform handle, its dbid and
// the view-tag text of its selector. `VDL_VobObjectRep` forwards its
// operations of the same names to these.
struct VDL_EventTarget {
    GCL_HandleBase vob;
    vob_handle_t vob_handle = nullptr;
    vob_dbid_t dbid = 0;
    GCL_String view_tag;
};

void vdl_obj_find_event(GCL_Status& status, const VDL_EventTarget& object, int kind, VDL_Event& out);
void vdl_obj_creation_event(GCL_Status& status, const VDL_EventTarget& object, VDL_Event& out);
// `creation_kind`: the object's creation event kind.
void vdl_obj_creation_comment(GCL_Status& status, const VDL_EventTarget& object, int creation_kind, GCL_String& out);
void vdl_obj_set_comment(GCL_Status& status, const VDL_EventTarget& object, int creation_kind, const GCL_String& comment);
// The object's events of the kind; at most about `largest`, a negative
// count asking for all.
void vdl_obj_events(GCL_Status& status, const VDL_EventTarget& object, ADT_TCollection<VDL_Event>& list,
                    int32_t largest, int kind);
void vdl_obj_lock_info(GCL_Status& status, const VDL_EventTarget& object, VDL_LockInfo& out);
void vdl_obj_lock(GCL_Status& status, const VDL_EventTarget& object, const VDL_LockInfo& lock, int flag);
void vdl_obj_unlock(GCL_Status& status, const VDL_EventTarget& object, const GCL_String& comment);

// The batch size of one call of the event walk: the largest count when it
// is from 0 to 31, else 32; a negative count asks for all.
int vdl_event_batch(int32_t largest);
