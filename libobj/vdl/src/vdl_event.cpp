// Events, event records, lock descriptions and the event and lock
// operations of VOB objects.
#include "vdl_event.h"

#include <ostream>
#include <vector>

#include "gcl_debug.h"
#include "vdl_frame.h"
#include "vdl_info_stg.h"

namespace {

constexpr size_t kAreaSize = 4096;
constexpr int kMsgCreationComments = 1;
constexpr int kBatch = VOB_MAX_BATCH;

stg_area_t g_event_area = nullptr;
int32_t g_event_users = 0;

GCL_String text_of(const char* text) { return GCL_String(text ? text : ""); }

const char* view_tag_or_null(const GCL_String& view_tag) {
    return view_tag.length() != 0 ? view_tag.chars() : nullptr;
}

}  // namespace

// ---- VDL_EventInfo

void VDL_EventInfo::acquire() {
    record_ = vob_event_info_t{};
    if (!g_event_area) g_event_area = stg_create_area(kAreaSize);
    record_.area = g_event_area;
    ++g_event_users;
}

void VDL_EventInfo::release() {
    if (--g_event_users == 0) stg_free_area(g_event_area, 1);
}

VDL_EventInfo::VDL_EventInfo() { acquire(); }

VDL_EventInfo::VDL_EventInfo(const GCL_String& comment) {
    acquire();
    GCL_Status status;
    status.set_code(vob_event_info_get_curr(nullptr, record_.area, &record_));
    record_.comment = stg_area_strdup(record_.area, comment.chars());
}

VDL_EventInfo::VDL_EventInfo(const GCL_String& comment, vob_handle_t vob) {
    acquire();
    GCL_Status status;
    if (status.set_code(vob_event_info_get_curr(vob, record_.area, &record_)) != 0)
        status.set_code(vob_event_info_get_curr(nullptr, record_.area, &record_));
    record_.comment = stg_area_strdup(record_.area, comment.chars());
}

void VDL_EventInfo::copy_from(const VDL_EventInfo& other) {
    const vob_event_info_t& o = other.record_;
    record_.kind = o.kind;
    record_.time = o.time;
    record_.reserved = o.reserved;
    record_.user = stg_area_strdup(record_.area, o.user);
    record_.group = stg_area_strdup(record_.area, o.group);
    record_.user_annotation = stg_area_strdup(record_.area, o.user_annotation);
    record_.host = stg_area_strdup(record_.area, o.host);
    record_.comment = stg_area_strdup(record_.area, o.comment);
    record_.object = o.object;
    record_.event = o.event;
}

VDL_EventInfo::VDL_EventInfo(const VDL_EventInfo& other) {
    acquire();
    copy_from(other);
}

VDL_EventInfo& VDL_EventInfo::operator=(const VDL_EventInfo& other) {
    if (this != &other) {
        release();
        acquire();
        copy_from(other);
    }
    return *this;
}

VDL_EventInfo::~VDL_EventInfo() { release(); }

GCL_DateTime VDL_EventInfo::time() const { return GCL_DateTime(int64_t(record_.time)); }
GCL_String VDL_EventInfo::user() const { return text_of(record_.user); }
GCL_String VDL_EventInfo::group() const { return text_of(record_.group); }
GCL_String VDL_EventInfo::user_annotation() const { return text_of(record_.user_annotation); }
GCL_String VDL_EventInfo::host() const { return text_of(record_.host); }
GCL_String VDL_EventInfo::comment() const { return text_of(record_.comment); }

stg_area_t VDL_EventInfo::shared_area() { return g_event_area; }
int32_t VDL_EventInfo::shared_users() { return g_event_users; }

// ---- VDL_Event

VDL_Event::VDL_Event(const VDL_Event& other)
    : vob_handle_(other.vob_handle_), event_handle_(other.event_handle_),
      info_(other.info_ ? new VDL_EventInfo(*other.info_) : nullptr), info_code_(other.info_code_) {}

VDL_Event& VDL_Event::operator=(const VDL_Event& other) {
    if (this != &other) {
        delete info_;
        info_ = other.info_ ? new VDL_EventInfo(*other.info_) : nullptr;
        vob_handle_ = other.vob_handle_;
        event_handle_ = other.event_handle_;
        info_code_ = other.info_code_;
    }
    return *this;
}

VDL_Event::~VDL_Event() { delete info_; }

const VDL_EventInfo& VDL_Event::info(GCL_Status& status) {
    if (!vob_handle_) {
        status.set_code(VDL_ST_NO_EVENT);
        if (!info_) info_ = new VDL_EventInfo;
        return *info_;
    }
    if (!info_) {
        info_ = new VDL_EventInfo;
        GCL_StatusCapture capture(status);
        info_code_ = status.set_code(vob_event_get_info(vob_handle_, event_handle_, info_->area(), info_->record()));
        return *info_;
    }
    // The record is never fetched again: the first fetch's outcome stands.
    if (info_code_ == 0)
        status.clear();
    else if (status.code() != info_code_)
        status.set_code(info_code_);
    return *info_;
}

void VDL_Event::change_comment(GCL_Status& status, const GCL_String& comment, const GCL_String& view_tag, int mode) {
    if (!vob_handle_) {
        status.set_code(VDL_ST_NO_EVENT);
        return;
    }
    GCL_StatusCapture capture(status);
    status.set_code(vob_event_change_comment(vob_handle_, event_handle_, comment.chars(), view_tag.chars(), mode));
}

void VDL_Event::print(std::ostream& out) {
    GCL_IndentBlock block("Event Information");
    GCL_Status status;
    const VDL_EventInfo& i = info(status);
    const char* p = gcl_indent_prefix();
    if (status.is_ok()) {
        out << p << "Comment: " << i.comment().chars() << "\n";
        out << p << "Time/Date: " << i.time().long_date_time().chars() << "\n";
        out << p << "User: " << i.user().chars() << "{" << i.user_annotation().chars() << "}\n";
        out << p << "Group: " << i.group().chars() << "\n";
        out << p << "Host: " << i.host().chars() << "\n";
    } else {
        for (const char* label : {"Comment: ", "Time/Date: ", "User: ", "Group: ", "Host: "})
            out << p << label << "UNKNOWN\n";
    }
}

std::ostream& operator<<(std::ostream& out, VDL_Event& event) {
    event.print(out);
    return out;
}

// ---- VDL_LockInfo

struct VDL_LockInfo::Body {
    VDL_NameList* exempt_users;
    VDL_Event event;
    uint8_t unlocked;
    uint8_t obsolete;
    uint8_t query_flag;
    GCL_String comment;

    explicit Body(uint32_t chunk) : exempt_users(new VDL_NameList(chunk)), unlocked(1), obsolete(0), query_flag(1) {}
    Body(const Body& other)
        : exempt_users(new VDL_NameList(*other.exempt_users)), event(other.event), unlocked(other.unlocked),
          obsolete(other.obsolete), query_flag(other.query_flag), comment(other.comment) {}
    Body& operator=(const Body&) = delete;
    ~Body() { delete exempt_users; }
};

VDL_LockInfo::VDL_LockInfo() : body_(new Body(1)) {}

VDL_LockInfo::VDL_LockInfo(const vob_lock_info_t& record, const VDL_Event& event, bool query_flag)
    : body_(new Body(record.nusers ? record.nusers : 1)) {
    for (uint32_t i = 0; i < record.nusers; ++i) body_->exempt_users->Append(GCL_String(record.users[i]));
    body_->event = event;
    body_->unlocked = 0;
    body_->obsolete = record.obsolete != 0;
    body_->query_flag = query_flag;
}

VDL_LockInfo::VDL_LockInfo(const VDL_LockInfo& other) : body_(new Body(*other.body_)) {}

VDL_LockInfo& VDL_LockInfo::operator=(const VDL_LockInfo& other) {
    if (this != &other) {
        Body* copy = new Body(*other.body_);
        delete body_;
        body_ = copy;
    }
    return *this;
}

VDL_LockInfo::~VDL_LockInfo() { delete body_; }

void VDL_LockInfo::reset() {
    body_->exempt_users->Clear();
    body_->event = VDL_Event();
    body_->unlocked = 1;
    body_->query_flag = 1;
    body_->comment = GCL_String();
}

void VDL_LockInfo::set_obsolete(bool flag) {
    body_->obsolete = flag;
    body_->unlocked = 0;
    if (flag) body_->exempt_users->Clear();
}

void VDL_LockInfo::set_exempt_users(const GCL_OSUserList& users) {
    body_->exempt_users->Clear();
    for (uint32_t i = 0; i < users.Length(); ++i) body_->exempt_users->Append(users[i].name());
    body_->obsolete = 0;
    body_->unlocked = 0;
}

void VDL_LockInfo::set_exempt_names(const ADT_TCollection<GCL_String>& names) {
    *body_->exempt_users = names;
    body_->obsolete = 0;
    body_->unlocked = 0;
}

void VDL_LockInfo::set_comment(const GCL_String& comment) {
    body_->comment = comment;
    body_->unlocked = 0;
}

bool VDL_LockInfo::unlocked() const { return body_->unlocked != 0; }
bool VDL_LockInfo::obsolete() const { return body_->obsolete != 0; }
bool VDL_LockInfo::query_flag() const { return body_->query_flag != 0; }
const VDL_NameList& VDL_LockInfo::exempt_users() const { return *body_->exempt_users; }
const VDL_Event& VDL_LockInfo::event() const { return body_->event; }
const GCL_String& VDL_LockInfo::comment() const { return body_->comment; }

// ---- object operations

void vdl_obj_find_event(GCL_Status& status, const VDL_EventTarget& object, int kind, VDL_Event& out) {
    GCL_StatusCapture capture(status);
    vob_event_handle_t event = nullptr;
    if (status.set_code(vob_obj_find_eventh(object.vob_handle, object.dbid, kind, &event)) == 0) {
        out = VDL_Event(object.vob_handle, event);
        status.clear();
    } else {
        vdl_print(_vdl_vdl_msg_table_adr(), kMsgCreationComments);
        out = VDL_Event();
    }
    status.end_operation();
}

void vdl_obj_creation_event(GCL_Status& status, const VDL_EventTarget& object, VDL_Event& out) {
    vdl_obj_find_event(status, object, VDL_EVENT_CREATE, out);
}

void vdl_obj_creation_comment(GCL_Status& status, const VDL_EventTarget& object, int creation_kind, GCL_String& out) {
    VDL_Event event;
    vdl_obj_find_event(status, object, creation_kind, event);
    if (!status.is_ok()) return;
    const VDL_EventInfo& info = event.info(status);
    if (status.is_ok()) out = info.comment();
}

void vdl_obj_set_comment(GCL_Status& status, const VDL_EventTarget& object, int creation_kind,
                         const GCL_String& comment) {
    vob_event_handle_t handle = nullptr;
    {
        GCL_StatusCapture capture(status);
        if (status.set_code(vob_obj_find_eventh(object.vob_handle, object.dbid, creation_kind, &handle)) != 0) return;
    }
    VDL_Event event(object.vob_handle, handle);
    event.change_comment(status, comment, object.view_tag, VOB_COMMENT_REPLACE);
}

int vdl_event_batch(int32_t largest) { return largest >= 0 && largest < kBatch ? largest : kBatch; }

void vdl_obj_events(GCL_Status& status, const VDL_EventTarget& object, ADT_TCollection<VDL_Event>& list,
                    int32_t largest, int kind) {
    GCL_StatusCapture capture(status);
    list.Clear();
    VDL_VobCursor cursor(object.vob, object.vob_handle);
    const bool all = largest < 0;
    const int batch = vdl_event_batch(largest);
    vob_event_handle_t handles[kBatch];
    while (all || list.Length() < static_cast<uint32_t>(largest)) {
        int count = 0;
        if (status.set_code(vob_obj_next_evenths(object.vob_handle, object.dbid, static_cast<unsigned char>(kind),
                                                 cursor.cursor_address(), batch, handles, &count)) != 0 ||
            cursor.is_closed())
            break;
        for (int i = 0; i < count && i < kBatch; ++i) list.Append(VDL_Event(object.vob_handle, handles[i]));
    }
    status.end_operation();
}

void vdl_obj_lock_info(GCL_Status& status, const VDL_EventTarget& object, VDL_LockInfo& out) {
    GCL_StatusCapture capture(status);
    VDL_LockInfoStg store(object.vob);
    int mtype = 0;
    if (status.set_code(vob_obj_get_mtype(object.vob_handle, object.dbid, &mtype)) != 0) return;
    const int got = vob_obj_get_lock(object.vob_handle, object.dbid, 0, store.area(), store.record());
    if (got == VDL_ST_NOT_FOUND) {
        out = VDL_LockInfo();
        status.clear();
        return;
    }
    if (status.set_code(got) != 0) return;

    vob_event_handle_t handle = nullptr;
    vob_handle_t event_vob = object.vob_handle;
    const int found = vob_obj_find_eventh(object.vob_handle, object.dbid, VDL_EVENT_LOCK, &handle);
    if (found == VDL_ST_NOT_FOUND) {
        vob_dbid_t gdbid = 0;
        if (status.set_code(vob_type_find_gtype(object.vob_handle, object.dbid, &event_vob, &gdbid)) != 0) return;
        if (status.set_code(vob_obj_find_eventh(event_vob, gdbid, VDL_EVENT_LOCK, &handle)) != 0) return;
    } else if (status.set_code(found) != 0) {
        return;
    }
    out = VDL_LockInfo(*store.record(), VDL_Event(event_vob, handle), true);
    status.clear();
    status.end_operation();
}

void vdl_obj_lock(GCL_Status& status, const VDL_EventTarget& object, const VDL_LockInfo& lock, int flag) {
    GCL_StatusCapture capture(status);
    VDL_EventInfo info(lock.comment());
    const VDL_NameList& names = lock.exempt_users();
    std::vector<const char*> texts;
    for (uint32_t i = 0; i < names.Length(); ++i) texts.push_back(names[i].chars());
    status.set_code(vob_obj_lock(object.vob_handle, object.dbid, lock.obsolete() ? 1 : 0, flag,
                                 texts.empty() ? nullptr : texts.data(), static_cast<int>(texts.size()),
                                 view_tag_or_null(object.view_tag), info.record()));
    status.end_operation();
}

void vdl_obj_unlock(GCL_Status& status, const VDL_EventTarget& object, const GCL_String& comment) {
    GCL_StatusCapture capture(status);
    VDL_EventInfo info(comment);
    status.set_code(vob_obj_unlock(object.vob_handle, object.dbid, view_tag_or_null(object.view_tag), info.record()));
    status.end_operation();
}
