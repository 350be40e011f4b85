// VOB tags: the registration under which a VOB is mounted and reached in a
// registry region, with the VOB's replica id and storage path.
#pragma once

#include "rgy.h"
#include "vdl_frame.h"
#include "vdl_ids.h"

class VDL_VobTagRep : public GCL_Body {
public:
    VDL_VobTagRep();
    VDL_VobTagRep(GCL_Status& status, const GCL_String& tag);
    VDL_VobTagRep(GCL_Status& status, const GCL_String& tag, const GCL_String& region);
    VDL_VobTagRep(GCL_Status& status, const VDL_Oid& family_oid);
    VDL_VobTagRep(GCL_Status& status, rgy_entry_t entry);
    ~VDL_VobTagRep() override;

    // Empty when the tag name is.
    bool is_null() const override;
    // The same tag name.
    bool equals(const GCL_Body* other) const override;
    bool operator==(const VDL_VobTagRep& other) const;
    bool operator!=(const VDL_VobTagRep& other) const { return !(*this == other); }

    static VDL_VobTagRep* null_body();

    void family_oid(GCL_Status& status, VDL_Oid& out) const;
    void replica_oid(GCL_Status& status, VDL_Oid& out) const;
    void region(GCL_Status& status, GCL_String& out) const;
    void tag_name(GCL_Status& status, GCL_String& out) const;
    void host_name(GCL_Status& status, GCL_String& out) const;
    void storage_path(GCL_Status& status, GCL_String& out) const;
    void global_path(GCL_Status& status, GCL_String& out) const;
    void access(GCL_Status& status, GCL_String& out) const;
    void mount_options(GCL_Status& status, GCL_String& out) const;
    void comment(GCL_Status& status, GCL_String& out) const;
    bool is_mounted(GCL_Status& status) const;
    void mount(GCL_Status& status) const;
    void umount(GCL_Status& status) const;

    void clear();
    bool default_region(GCL_Status& status);
    void load_from_tag(GCL_Status& status);
    void load_from_family_oid(GCL_Status& status, const VDL_Oid& family_oid);
    void load_from_replica_oid(GCL_Status& status, const VDL_Oid& replica_oid);
    void load_from_vob_entry(GCL_Status& status, rgy_entry_t entry);

private:
    VDL_Oid family_oid_;
    VDL_Oid replica_oid_;
    GCL_String region_;
    GCL_String tag_name_;
    GCL_String host_name_;
    GCL_String storage_path_;
    GCL_String global_path_;
    GCL_String access_;
    GCL_String mount_options_;
    GCL_String comment_;
};

class VDL_VobTag : public GCL_Handle<VDL_VobTagRep> {
public:
    VDL_VobTag();
    explicit VDL_VobTag(VDL_VobTagRep* body);
    // Looked up in the default region, or in the given one.
    VDL_VobTag(GCL_Status& status, const GCL_String& tag);
    VDL_VobTag(GCL_Status& status, const GCL_String& tag, const GCL_String& region);
    // The VOB's tag in the default region.
    VDL_VobTag(GCL_Status& status, const VDL_Oid& family_oid);
    // Loaded from a VOB-tag entry the caller holds.
    VDL_VobTag(GCL_Status& status, rgy_entry_t entry);
    VDL_VobTag(const VDL_VobTag& other) = default;
    VDL_VobTag& operator=(const VDL_VobTag& other) {
        GCL_Handle<VDL_VobTagRep>::operator=(other);
        return *this;
    }

    VDL_VobTagRep* rep() { return static_cast<VDL_VobTagRep*>(body_); }
    const VDL_VobTagRep* rep() const { return static_cast<const VDL_VobTagRep*>(body_); }

    void family_oid(GCL_Status& status, VDL_Oid& out) const { rep()->family_oid(status, out); }
    void replica_oid(GCL_Status& status, VDL_Oid& out) const { rep()->replica_oid(status, out); }
    void region(GCL_Status& status, GCL_String& out) const { rep()->region(status, out); }
    void tag_name(GCL_Status& status, GCL_String& out) const { rep()->tag_name(status, out); }
    void host_name(GCL_Status& status, GCL_String& out) const { rep()->host_name(status, out); }
    void storage_path(GCL_Status& status, GCL_String& out) const { rep()->storage_path(status, out); }
    void global_path(GCL_Status& status, GCL_String& out) const { rep()->global_path(status, out); }
    void access(GCL_Status& status, GCL_String& out) const { rep()->access(status, out); }
    void mount_options(GCL_Status& status, GCL_String& out) const { rep()->mount_options(status, out); }
    void comment(GCL_Status& status, GCL_String& out) const { rep()->comment(status, out); }
    bool is_mounted(GCL_Status& status) const { return rep()->is_mounted(status); }
    void mount(GCL_Status& status) const { rep()->mount(status); }
    void umount(GCL_Status& status) const { rep()->umount(status); }
};
