#include "vdl_registry.h"

#include "gcl_debug.h"
#include "vdl_internal.h"

#include <ostream>
#include <string_view>

namespace {
const char* const kInfoFile = "\\libobj\\vdl\\vdl_rgy_entry_info";
constexpr int kInfoLine = 128;
constexpr uint32_t kChunk = 32;
const char* const kNoGpath = "<no-gpath>";
}  // namespace

// ---- VDL_RgyEntryInfo

VDL_RgyEntryInfo::VDL_RgyEntryInfo(GCL_Status& status, int kind) : entry_(nullptr) { create(status, kind); }

int VDL_RgyEntryInfo::create(GCL_Status& status, int kind) {
    if (entry_) return status.set_code(VDL_ST_DUPLICATE);
    return status.set_code(rgy_create_entry(kind, 0, &entry_));
}

void VDL_RgyEntryInfo::remove() {
    if (!entry_) return;
    GCL_Status own;
    {
        GCL_StatusCapture capture(own);
        const int rc = rgy_delete_entry(&entry_);
        if (rc != 0) {
            const GCL_String text = own.message();
            tbs_log_int_error("libobj/vdl", _vdl_registry_vdl_msg_table_adr(), VDL_RGY_MSG_INFO_DELETE, kInfoFile,
                              kInfoLine, 0, rc, text.chars());
        }
    }
    entry_ = nullptr;
}

// ---- VDL_RegistryEntryRep

VDL_RegistryEntryRep::VDL_RegistryEntryRep() : strings_(new StringList(kChunk)) {}

VDL_RegistryEntryRep::VDL_RegistryEntryRep(GCL_Status& status, rgy_entry_t entry) : VDL_RegistryEntryRep() {
    load_strings(status, entry);
}

VDL_RegistryEntryRep::VDL_RegistryEntryRep(const VDL_RegistryEntryRep& other)
    : GCL_Body(), uuid_(other.uuid_), strings_(new StringList(*other.strings_)) {}

VDL_RegistryEntryRep& VDL_RegistryEntryRep::operator=(const VDL_RegistryEntryRep& other) {
    if (this == &other) return *this;
    uuid_ = other.uuid_;
    set_strings(*other.strings_);
    return *this;
}

VDL_RegistryEntryRep::~VDL_RegistryEntryRep() { delete strings_; }

VDL_RegistryEntryRep* VDL_RegistryEntryRep::null_body() {
    static VDL_RegistryEntryRep* const body = vdl_make_null_body<VDL_RegistryEntryRep>();
    return body;
}

const GCL_String& VDL_RegistryEntryRep::separator() {
    static const GCL_String* const text = new GCL_String(",");
    return *text;
}

bool VDL_RegistryEntryRep::is_null() const { return this == null_body(); }

bool VDL_RegistryEntryRep::equals(const GCL_Body* other) const {
    const auto* o = dynamic_cast<const VDL_RegistryEntryRep*>(other);
    return o && uuid_ == o->uuid_;
}

void VDL_RegistryEntryRep::print(std::ostream& out) const {
    GCL_IndentBlock block("Registry Entry");
    GCL_Body::print(out);
    gcl_write_indent(out);
    out << "UUID: " << uuid_.to_string() << "\n";
}

VDL_Uuid& VDL_RegistryEntryRep::uuid() { return uuid_; }

void VDL_RegistryEntryRep::get_uuid(GCL_Status& status, VDL_Uuid& out) const {
    out = uuid_;
    status.clear();
}

VDL_RegistryEntryRep::StringList*& VDL_RegistryEntryRep::strings() { return strings_; }

void VDL_RegistryEntryRep::get_strings(GCL_Status& status, StringList*& holder) const {
    if (holder != strings_) {
        delete holder;
        holder = new StringList(*strings_);
    }
    status.clear();
}

uint32_t VDL_RegistryEntryRep::hash() const { return uuid_.hash(); }
int32_t VDL_RegistryEntryRep::kind() const { return 7; }
VDL_RegistryKeyValue VDL_RegistryEntryRep::key_value() const { return VDL_RegistryKeyValue(); }

void VDL_RegistryEntryRep::set_strings(const StringList& list) {
    if (&list == strings_) return;
    StringList* copy = new StringList(list);
    delete strings_;
    strings_ = copy;
}

void VDL_RegistryEntryRep::reset() {
    uuid_ = VDL_Uuid();
    strings_->Clear();
}

// A failed read keeps its code; an absent list (1002) is an empty one.
void VDL_RegistryEntryRep::load_strings(GCL_Status& status, rgy_entry_t entry) {
    strings_->Clear();
    const char* text = nullptr;
    const int rc = rgy_getstring_from_entry_const(entry, RGY_FIELD_STRINGS, &text);
    if (rc == RGY_ST_NO_FIELD) {
        status.set_code(0);
        return;
    }
    if (rc != 0) {
        status.set_code(rc);
        return;
    }
    const GCL_String all(text);
    const GCL_String& sep = separator();
    uint32_t start = 0;
    for (;;) {
        const uint32_t at = all.find_char(sep, start);
        if (at == GCL_String::npos) {
            strings_->Append(all.substring(start));
            break;
        }
        strings_->Append(all.substring(start, at - start));
        start = at + sep.length();
    }
    status.set_code(0);
}

// A failed write keeps 1001 and frees the platform entry; other answers
// count as success.
void VDL_RegistryEntryRep::store_fields(GCL_Status& status, VDL_RgyEntryInfo& info) {
    GCL_StatusCapture capture(status);
    GCL_String joined;
    for (uint32_t i = 0; i < strings_->Length(); ++i) {
        if (i > 0) joined.append(separator());
        joined.append((*strings_)[i]);
    }
    if (joined.length() != 0 &&
        rgy_setstring_in_entry(info.entry(), RGY_FIELD_STRINGS, joined.chars()) == RGY_ST_WRITE_FAILED) {
        status.set_code(VDL_ST_FAILURE);
        info.remove();
        return;
    }
    status.set_code(0);
}

// ---- VDL_RegistryEntryTagRep

VDL_RegistryEntryTagRep::VDL_RegistryEntryTagRep() = default;

VDL_RegistryEntryTagRep::VDL_RegistryEntryTagRep(GCL_Status& status, rgy_entry_t entry) {
    load_strings(status, entry);
    if (status.is_ok()) load_fields(status, entry);
}

VDL_RegistryEntryTagRep::VDL_RegistryEntryTagRep(const VDL_RegistryEntryTagRep& other)
    : VDL_RegistryEntryRep(other),
      tag_name_(other.tag_name_),
      host_(other.host_),
      global_path_(other.global_path_),
      comment_(other.comment_),
      region_(other.region_) {}

VDL_RegistryEntryTagRep& VDL_RegistryEntryTagRep::operator=(const VDL_RegistryEntryTagRep& other) {
    if (this == &other) return *this;
    VDL_RegistryEntryRep::operator=(other);
    tag_name_ = other.tag_name_;
    host_ = other.host_;
    global_path_ = other.global_path_;
    comment_ = other.comment_;
    region_ = other.region_;
    return *this;
}

VDL_RegistryEntryTagRep::~VDL_RegistryEntryTagRep() = default;

VDL_RegistryEntryTagRep* VDL_RegistryEntryTagRep::null_body() {
    static VDL_RegistryEntryTagRep* const body = vdl_make_null_body<VDL_RegistryEntryTagRep>();
    return body;
}

bool VDL_RegistryEntryTagRep::is_null() const { return this == null_body(); }

bool VDL_RegistryEntryTagRep::equals(const GCL_Body* other) const {
    const auto* o = dynamic_cast<const VDL_RegistryEntryTagRep*>(other);
    return o && tag_name_.compare(o->tag_name_) == 0 && region_.compare(o->region_) == 0 && uuid_ == o->uuid_;
}

void VDL_RegistryEntryTagRep::print(std::ostream& out) const {
    GCL_IndentBlock block("Registry Entry Tag");
    VDL_RegistryEntryRep::print(out);
    const auto line = [&](const char* label, const GCL_String& value) {
        gcl_write_indent(out);
        out << label << value << "\n";
    };
    line("Tag Name:    ", tag_name_);
    line("Host:        ", host_.name());
    line("Global Path: ", global_path_);
    line("Region:      ", region_);
    line("Comment:     ", comment_);
}

void VDL_RegistryEntryTagRep::reset() {
    VDL_RegistryEntryRep::reset();
    tag_name_ = GCL_String();
    host_ = VDL_Host();
    global_path_ = GCL_String();
    comment_ = GCL_String();
    region_ = GCL_String();
}

void VDL_RegistryEntryTagRep::load_fields(GCL_Status& status, rgy_entry_t entry) {
    const char* text = nullptr;
    int rc = rgy_getstring_from_entry_const(entry, RGY_FIELD_TAG, &text);
    if (rc == 0) tag_name_ = GCL_String(text);
    if (rc == 0) rc = rgy_getstring_from_entry_const(entry, RGY_FIELD_HOST, &text);
    if (rc == 0) host_ = VDL_Host(GCL_String(text));
    if (rc == 0) rc = rgy_getstring_from_entry_const(entry, RGY_FIELD_GLOBAL_PATH, &text);
    if (rc == 0) global_path_ = GCL_String(std::string_view(text) == kNoGpath ? "" : text);
    if (rc == 0) {
        rc = rgy_getstring_from_entry_const(entry, RGY_FIELD_COMMENT, &text);
        comment_ = GCL_String(rc == 0 ? text : "");
        if (rc == RGY_ST_NO_FIELD) rc = 0;
    }
    if (rc == 0) rc = rgy_getstring_from_entry_const(entry, RGY_FIELD_REGION, &text);
    if (rc == 0) region_ = GCL_String(text);
    status.set_code(rc);
    if (rc != 0) reset();
}

void VDL_RegistryEntryTagRep::store_fields(GCL_Status& status, VDL_RgyEntryInfo& info) {
    GCL_StatusCapture capture(status);
    VDL_RegistryEntryRep::store_fields(status, info);
    if (!status.is_ok()) return;
    const struct {
        int field;
        const char* text;
    } fields[] = {
        {RGY_FIELD_TAG, tag_name_.chars()},
        {RGY_FIELD_HOST, host_.name().chars()},
        {RGY_FIELD_GLOBAL_PATH, global_path_.length() ? global_path_.chars() : kNoGpath},
        {RGY_FIELD_COMMENT, comment_.chars()},
        {RGY_FIELD_REGION, region_.chars()},
    };
    for (const auto& f : fields) {
        if (rgy_setstring_in_entry(info.entry(), f.field, f.text) == RGY_ST_WRITE_FAILED) {
            status.set_code(VDL_ST_FAILURE);
            info.remove();
            return;
        }
    }
    status.set_code(0);
}

#define VDL_TAG_FIELD(Type, field)                                                       \
    Type& VDL_RegistryEntryTagRep::field() { return field##_; }                          \
    void VDL_RegistryEntryTagRep::field(GCL_Status& status, Type& out) const {           \
        out = field##_;                                                                  \
        status.clear();                                                                  \
    }
VDL_TAG_FIELD(GCL_String, tag_name)
VDL_TAG_FIELD(VDL_Host, host)
VDL_TAG_FIELD(GCL_String, global_path)
VDL_TAG_FIELD(GCL_String, comment)
VDL_TAG_FIELD(GCL_String, region)
#undef VDL_TAG_FIELD

// ---- handles

VDL_RegistryEntry::VDL_RegistryEntry() : GCL_Handle<VDL_RegistryEntryRep>(VDL_RegistryEntryRep::null_body()) {}
VDL_RegistryEntry::VDL_RegistryEntry(VDL_RegistryEntryRep* body) : GCL_Handle<VDL_RegistryEntryRep>(body) {}

VDL_RegistryEntryTag::VDL_RegistryEntryTag() : VDL_RegistryEntry(VDL_RegistryEntryTagRep::null_body()) {}
VDL_RegistryEntryTag::VDL_RegistryEntryTag(VDL_RegistryEntryTagRep* body) : VDL_RegistryEntry(body) {}
