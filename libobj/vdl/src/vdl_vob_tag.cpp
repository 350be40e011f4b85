#include "vdl_vob_tag.h"

#include "mntrpc.h"
#include "vdl_internal.h"
#include "vob.h"

namespace {

const char* const kFile = "\\libobj\\vdl\\vdl_vob_tag_rep";


VDL_RgyLookup vob_lookup() { return VDL_RgyLookup(kFile, VDL_MSG_VOB_ENTRY_DELETE, VDL_MSG_VOB_CURSOR_CLOSE); }

}  // namespace

// ---- body

VDL_VobTagRep::VDL_VobTagRep() = default;

VDL_VobTagRep::VDL_VobTagRep(GCL_Status& status, const GCL_String& tag) {
    GCL_StatusCapture capture(status);
    tag_name_ = tag;
    if (!default_region(status)) {
        status.end_operation();
        clear();
        return;
    }
    load_from_tag(status);
}

VDL_VobTagRep::VDL_VobTagRep(GCL_Status& status, const GCL_String& tag, const GCL_String& region) {
    GCL_StatusCapture capture(status);
    tag_name_ = tag;
    region_ = region;
    load_from_tag(status);
}

VDL_VobTagRep::VDL_VobTagRep(GCL_Status& status, const VDL_Oid& family_oid) {
    load_from_family_oid(status, family_oid);
}

VDL_VobTagRep::VDL_VobTagRep(GCL_Status& status, rgy_entry_t entry) { load_from_vob_entry(status, entry); }

VDL_VobTagRep::~VDL_VobTagRep() = default;

VDL_VobTagRep* VDL_VobTagRep::null_body() {
    static VDL_VobTagRep* const body = vdl_make_null_body<VDL_VobTagRep>();
    return body;
}

bool VDL_VobTagRep::is_null() const { return tag_name_.length() == 0; }

bool VDL_VobTagRep::equals(const GCL_Body* other) const {
    const auto* o = dynamic_cast<const VDL_VobTagRep*>(other);
    return o && *this == *o;
}

bool VDL_VobTagRep::operator==(const VDL_VobTagRep& other) const { return tag_name_.compare(other.tag_name_) == 0; }

void VDL_VobTagRep::family_oid(GCL_Status& status, VDL_Oid& out) const {
    status.clear();
    out = family_oid_;
}

void VDL_VobTagRep::replica_oid(GCL_Status& status, VDL_Oid& out) const {
    status.clear();
    out = replica_oid_;
}

#define VDL_VOB_TAG_GETTER(field)                                            \
    void VDL_VobTagRep::field(GCL_Status& status, GCL_String& out) const { \
        status.clear();                                                      \
        out = field##_;                                                      \
    }
VDL_VOB_TAG_GETTER(region)
VDL_VOB_TAG_GETTER(tag_name)
VDL_VOB_TAG_GETTER(host_name)
VDL_VOB_TAG_GETTER(storage_path)
VDL_VOB_TAG_GETTER(global_path)
VDL_VOB_TAG_GETTER(access)
VDL_VOB_TAG_GETTER(mount_options)
VDL_VOB_TAG_GETTER(comment)
#undef VDL_VOB_TAG_GETTER

void VDL_VobTagRep::clear() {
    family_oid_ = VDL_Oid();
    replica_oid_ = VDL_Oid();
    region_ = GCL_String();
    tag_name_ = GCL_String();
    host_name_ = GCL_String();
    storage_path_ = GCL_String();
    global_path_ = GCL_String();
    access_ = GCL_String();
    mount_options_ = GCL_String();
    comment_ = GCL_String();
}

bool VDL_VobTagRep::default_region(GCL_Status& status) {
    return vdl_default_region(status, VDL_MSG_DEFAULT_REGION_VOB, region_);
}

void VDL_VobTagRep::load_from_tag(GCL_Status& status) {
    GCL_StatusCapture capture(status);
    VDL_RgyLookup lookup = vob_lookup();
    const auto found =
        lookup.settle(status, lookup.find_by_string(RGY_KIND_VOB_TAG, region_.chars(), RGY_FIELD_TAG, tag_name_));
    if (found == VDL_RgyLookup::kNone) vdl_print(vdl_catalogue(), VDL_MSG_NO_VOB_TAG, tag_name_.chars());
    if (found == VDL_RgyLookup::kOne)
        load_from_vob_entry(status, lookup.entry(0));
    else
        clear();
    lookup.finish(status);
}

void VDL_VobTagRep::load_from_family_oid(GCL_Status& status, const VDL_Oid& family_oid) {
    GCL_StatusCapture capture(status);
    if (!default_region(status)) {
        status.end_operation();
        clear();
        return;
    }
    const VDL_Uuid family = family_oid.to_uuid();
    VDL_RgyLookup lookup = vob_lookup();
    const auto found = lookup.settle(
        status, lookup.find_by_uuid(RGY_KIND_VOB_TAG, region_.chars(), RGY_FIELD_FAMILY_UUID, family));
    if (found == VDL_RgyLookup::kNone) vdl_print(vdl_catalogue(), VDL_MSG_NO_VOB_FOR_FAMILY, family.to_string().chars());
    if (found == VDL_RgyLookup::kOne)
        load_from_vob_entry(status, lookup.entry(0));
    else
        clear();
    lookup.finish(status);
}

void VDL_VobTagRep::load_from_replica_oid(GCL_Status& status, const VDL_Oid& replica_oid) {
    GCL_StatusCapture capture(status);
    const VDL_Uuid replica = replica_oid.to_uuid();
    VDL_RgyLookup lookup = vob_lookup();
    const auto found =
        lookup.settle(status, lookup.find_by_uuid(RGY_KIND_VOB_OBJECT, nullptr, RGY_FIELD_REPLICA_UUID, replica));
    if (found == VDL_RgyLookup::kNone) vdl_print(vdl_catalogue(), VDL_MSG_NO_VOB_FOR_REPLICA, replica.to_string().chars());
    VDL_Oid family;
    if (found == VDL_RgyLookup::kOne && status.set_code(vdl_read_oid(lookup.entry(0), RGY_FIELD_FAMILY_UUID, family)) == 0)
        load_from_family_oid(status, family);
    else
        clear();
    lookup.finish(status);
}

void VDL_VobTagRep::load_from_vob_entry(GCL_Status& status, rgy_entry_t entry) {
    GCL_StatusCapture capture(status);
    int rc = vdl_read_oid(entry, RGY_FIELD_FAMILY_UUID, family_oid_);
    if (rc == 0) rc = vdl_read_text(entry, RGY_FIELD_REGION, region_);
    if (rc == 0) rc = vdl_read_text(entry, RGY_FIELD_TAG, tag_name_);
    if (rc == 0) rc = vdl_read_text(entry, RGY_FIELD_HOST, host_name_);
    if (rc == 0) rc = vdl_read_text(entry, RGY_FIELD_GLOBAL_PATH, global_path_);
    if (rc == 0) rc = vdl_read_text(entry, RGY_FIELD_ACCESS, access_);
    if (rc == 0) rc = vdl_read_text(entry, RGY_FIELD_MOUNT_OPTIONS, mount_options_);
    if (rc == 0) rc = vdl_read_comment(entry, comment_);
    if (status.set_code(rc) != 0) {
        clear();
        return;
    }

    const VDL_Uuid family = family_oid_.to_uuid();
    VDL_RgyLookup lookup = vob_lookup();
    const auto found =
        lookup.settle(status, lookup.find_by_uuid(RGY_KIND_VOB_OBJECT, nullptr, RGY_FIELD_FAMILY_UUID, family));
    if (found == VDL_RgyLookup::kNone) vdl_print(vdl_catalogue(), VDL_MSG_NO_VOB_FOR_FAMILY, family.to_string().chars());
    if (found == VDL_RgyLookup::kOne) {
        rc = vdl_read_oid(lookup.entry(0), RGY_FIELD_REPLICA_UUID, replica_oid_);
        if (rc == 0) rc = vdl_read_text(lookup.entry(0), RGY_FIELD_STORAGE_PATH, storage_path_);
        if (status.set_code(rc) != 0) clear();
    } else {
        clear();
    }
    lookup.finish(status);
}

// Success clears the status, an earlier failure in it included.
bool VDL_VobTagRep::is_mounted(GCL_Status& status) const {
    GCL_StatusCapture capture(status);
    GCL_String region;
    if (!vdl_default_region(status, -1, region)) return false;
    return region_.compare(region) == 0 && vob_utl_is_mounted_vob_pname(tag_name_.chars()) != 0;
}

void VDL_VobTagRep::mount(GCL_Status& status) const {
    GCL_StatusCapture capture(status);
    status.set_code(mntrpc_mount_tag(tag_name_.chars(), "", ""));
}

void VDL_VobTagRep::umount(GCL_Status& status) const {
    GCL_StatusCapture capture(status);
    status.set_code(mntrpc_umount_tag(tag_name_.chars(), ""));
}

// ---- handle

VDL_VobTag::VDL_VobTag() : GCL_Handle<VDL_VobTagRep>(VDL_VobTagRep::null_body()) {}
VDL_VobTag::VDL_VobTag(VDL_VobTagRep* body) : GCL_Handle<VDL_VobTagRep>(body) {}
VDL_VobTag::VDL_VobTag(GCL_Status& status, const GCL_String& tag)
    : GCL_Handle<VDL_VobTagRep>(new VDL_VobTagRep(status, tag)) {}
VDL_VobTag::VDL_VobTag(GCL_Status& status, const GCL_String& tag, const GCL_String& region)
    : GCL_Handle<VDL_VobTagRep>(new VDL_VobTagRep(status, tag, region)) {}
VDL_VobTag::VDL_VobTag(GCL_Status& status, const VDL_Oid& family_oid)
    : GCL_Handle<VDL_VobTagRep>(new VDL_VobTagRep(status, family_oid)) {}
VDL_VobTag::VDL_VobTag(GCL_Status& status, rgy_entry_t entry)
    : GCL_Handle<VDL_VobTagRep>(new VDL_VobTagRep(status, entry)) {}
