// Hyperlinks as VOB objects, their arrows (one appearance of a hyperlink
// on an object, as a hyperlink walk hands it out) and composites (an arrow
// with the hyperlink it stands for, fetched on first need).
#pragma once

#include <cstdint>
#include <iosfwd>

#include "vdl_info_stg.h"
#include "vdl_types.h"
#include "vdl_vob_object.h"

extern "C" const msg_table* _vdl_hyperlink_vdl_msg_table_adr(void);

// Indexes into the "vdl/hyperlink" catalogue.
enum { VDL_HLINK_MSG_FROM_UNAVAILABLE = 0, VDL_HLINK_MSG_TO_UNAVAILABLE = 1, VDL_HLINK_MSG_NO_FROM_OBJECT = 2 };

// Modes of `describe`: 0 the source end, 1 the destination end, 2 both.
enum { VDL_HLINK_DESCRIBE_FROM = 0, VDL_HLINK_DESCRIBE_TO = 1, VDL_HLINK_DESCRIBE_BOTH = 2 };

class VDL_HyperlinkRep : public VDL_VobObjectRep {
public:
    VDL_HyperlinkRep() = default;
    VDL_HyperlinkRep(GCL_Status& status, const VDL_Vob& vob, vob_hlink_handle_t handle);
    VDL_HyperlinkRep(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid);
    VDL_HyperlinkRep(GCL_Status& status, const VDL_VobObject& first, const VDL_VobObject& second,
                     const VDL_HyperlinkType& type);
    VDL_HyperlinkRep(GCL_Status& status, const VDL_VobObject& first, const VDL_VobObject& second, int well_known);
    VDL_HyperlinkRep(const VDL_HyperlinkRep&) = delete;
    VDL_HyperlinkRep& operator=(const VDL_HyperlinkRep&) = delete;
    ~VDL_HyperlinkRep() override;

    void print(std::ostream& out) const override;
    using VDL_VobObjectRep::selector;
    void selector(GCL_Status& status, const VDL_ViewTag& view_tag, VDL_ObjectSelector& out) override;

    static VDL_HyperlinkRep* null_body();

    void type(GCL_Status& status, VDL_HyperlinkType& out) const;
    void id_string(GCL_Status& status, GCL_String& out) const;
    void from_text(GCL_Status& status, GCL_String& out) const;
    void to_text(GCL_Status& status, GCL_String& out) const;
    void from_object(GCL_Status& status, VDL_VobObject& out) const { end_object(status, true, out); }
    void to_object(GCL_Status& status, VDL_VobObject& out) const { end_object(status, false, out); }
    // An end's VOB and dbid at once.
    void from_end(GCL_Status& status, VDL_Vob& vob, vob_dbid_t& dbid) const;
    void to_end(GCL_Status& status, VDL_Vob& vob, vob_dbid_t& dbid) const;
    void describe(GCL_Status& status, GCL_String& out, const VDL_ViewTag& view_tag, int mode) const;

    // The information record, fetched when none is held or the held one
    // is stale; null on failure.
    const vob_hlink_info_s* info(GCL_Status& status) const;

private:
    void end_object(GCL_Status& status, bool from, VDL_VobObject& out) const;
    void end_text(GCL_Status& status, bool from, GCL_String& out) const;
    // Binds to the hyperlink an outside lookup gave.
    void bind(GCL_Status& status, vob_handle_t handle, vob_dbid_t dbid, const VDL_Vob& first, const VDL_Vob& second);

    mutable VDL_HlinkInfoStg* info_ = nullptr;
    mutable int32_t stamp_ = 0;
};

class VDL_Hyperlink : public VDL_VobObject {
public:
    VDL_Hyperlink();
    explicit VDL_Hyperlink(const VDL_VobObject& other);
    explicit VDL_Hyperlink(VDL_HyperlinkRep* body) : VDL_VobObject(body) {}
    VDL_Hyperlink(GCL_Status& status, const VDL_Vob& vob, vob_hlink_handle_t handle);
    VDL_Hyperlink(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid);
    VDL_Hyperlink(GCL_Status& status, const VDL_VobObject& first, const VDL_VobObject& second,
                  const VDL_HyperlinkType& type);
    VDL_Hyperlink(GCL_Status& status, const VDL_VobObject& first, const VDL_VobObject& second, int well_known);
    VDL_Hyperlink(const VDL_Hyperlink& other) = default;
    VDL_Hyperlink& operator=(const VDL_Hyperlink& other) {
        VDL_VobObject::operator=(other);
        return *this;
    }

    VDL_HyperlinkRep* rep() const { return static_cast<VDL_HyperlinkRep*>(body_); }

    void type(GCL_Status& status, VDL_HyperlinkType& out) const { rep()->type(status, out); }
    void id_string(GCL_Status& status, GCL_String& out) const { rep()->id_string(status, out); }
    void from_text(GCL_Status& status, GCL_String& out) const { rep()->from_text(status, out); }
    void to_text(GCL_Status& status, GCL_String& out) const { rep()->to_text(status, out); }
    void from_object(GCL_Status& status, VDL_VobObject& out) const { rep()->from_object(status, out); }
    void to_object(GCL_Status& status, VDL_VobObject& out) const { rep()->to_object(status, out); }
    void describe(GCL_Status& status, GCL_String& out, const VDL_ViewTag& view_tag, int mode) const {
        rep()->describe(status, out, view_tag, mode);
    }
};

// ---- arrows

class VDL_HyperlinkArrowRep : public GCL_Body {
public:
    VDL_HyperlinkArrowRep() = default;
    VDL_HyperlinkArrowRep(const VDL_Vob& vob, vob_hlink_handle_t handle) : vob_(vob), handle_(handle) {}
    VDL_HyperlinkArrowRep(const VDL_HyperlinkArrowRep&) = delete;
    VDL_HyperlinkArrowRep& operator=(const VDL_HyperlinkArrowRep&) = delete;
    ~VDL_HyperlinkArrowRep() override;

    bool is_null() const override;
    bool equals(const GCL_Body* other) const override;
    void print(std::ostream& out) const override;
    bool operator==(const VDL_HyperlinkArrowRep& other) const { return equals(&other); }

    static VDL_HyperlinkArrowRep* null_body();

    const VDL_Vob& vob() const { return vob_; }
    vob_hlink_handle_t hlink_handle() const { return handle_; }
    // The arrow record, fetched when none is held or the held one is
    // stale; null on failure.
    const vob_hlink_arrow_s* record(GCL_Status& status) const;
    void hyperlink(GCL_Status& status, VDL_Hyperlink& out, bool remote) const;
    void end_object(GCL_Status& status, bool from, VDL_VobObject& out, bool remote) const;

private:
    VDL_Vob vob_;
    vob_hlink_handle_t handle_ = nullptr;
    mutable vob_hlink_arrow_s* record_ = nullptr;
    mutable int32_t stamp_ = 0;
};

class VDL_HyperlinkArrow : public GCL_Handle<VDL_HyperlinkArrowRep> {
public:
    VDL_HyperlinkArrow();
    VDL_HyperlinkArrow(GCL_Status& status, const VDL_Vob& vob, vob_hlink_handle_t handle);
    VDL_HyperlinkArrow(const VDL_HyperlinkArrow& other) = default;
    VDL_HyperlinkArrow& operator=(const VDL_HyperlinkArrow& other) {
        GCL_Handle<VDL_HyperlinkArrowRep>::operator=(other);
        return *this;
    }

    // Both fail with 1001 on an arrow without a hyperlink handle or VOB.
    void vob(GCL_Status& status, VDL_Vob& out) const;
    void hlink_handle(GCL_Status& status, vob_hlink_handle_t& out) const;
    void hyperlink_type_dbid(GCL_Status& status, vob_dbid_t& out) const;
    void hyperlink_vob_oid(GCL_Status& status, VDL_Oid& out) const;
    void hyperlink_oid(GCL_Status& status, VDL_Oid& out) const;
    void from_vob_oid(GCL_Status& status, VDL_Oid& out) const;
    void from_object_oid(GCL_Status& status, VDL_Oid& out) const;
    void to_vob_oid(GCL_Status& status, VDL_Oid& out) const;
    void to_object_oid(GCL_Status& status, VDL_Oid& out) const;
    void hyperlink(GCL_Status& status, VDL_Hyperlink& out, bool remote) const { rep()->hyperlink(status, out, remote); }
    void from_object(GCL_Status& status, VDL_VobObject& out, bool remote) const {
        rep()->end_object(status, true, out, remote);
    }
    void to_object(GCL_Status& status, VDL_VobObject& out, bool remote) const {
        rep()->end_object(status, false, out, remote);
    }

private:
    void oid_field(GCL_Status& status, tbs_oid_t vob_hlink_arrow_s::*field, VDL_Oid& out) const;
};

// ---- composites

class VDL_HyperlinkCompositeRep : public GCL_Body {
public:
    VDL_HyperlinkCompositeRep() = default;
    VDL_HyperlinkCompositeRep(const VDL_HyperlinkArrow& arrow, const VDL_Hyperlink& hyperlink)
        : arrow_(arrow), hyperlink_(hyperlink) {}
    ~VDL_HyperlinkCompositeRep() override;

    // Null while the arrow is: a composite made from a hyperlink alone.
    bool is_null() const override;
    bool equals(const GCL_Body* other) const override;
    void print(std::ostream& out) const override;
    bool operator==(const VDL_HyperlinkCompositeRep& other) const { return equals(&other); }

    static VDL_HyperlinkCompositeRep* null_body();

    void hyperlink(GCL_Status& status, VDL_Hyperlink& out);
    void type(GCL_Status& status, VDL_HyperlinkType& out);
    void from_object(GCL_Status& status, VDL_VobObject& out) { end_object(status, true, out); }
    void to_object(GCL_Status& status, VDL_VobObject& out) { end_object(status, false, out); }
    void from_text(GCL_Status& status, GCL_String& out);
    void to_text(GCL_Status& status, GCL_String& out);
    void id_string(GCL_Status& status, GCL_String& out);
    void describe(GCL_Status& status, GCL_String& out, const VDL_ViewTag& view_tag, int mode);

    const VDL_HyperlinkArrow& arrow() const { return arrow_; }

private:
    bool holds_hyperlink() const { return !hyperlink_.is_null(); }
    // The held hyperlink, resolved through the arrow (remote) when none is.
    bool resolve(GCL_Status& status);
    void end_object(GCL_Status& status, bool from, VDL_VobObject& out);

    VDL_HyperlinkArrow arrow_;
    VDL_Hyperlink hyperlink_;
};

class VDL_HyperlinkComposite : public GCL_Handle<VDL_HyperlinkCompositeRep> {
public:
    VDL_HyperlinkComposite();
    VDL_HyperlinkComposite(GCL_Status& status, const VDL_Vob& vob, vob_hlink_handle_t handle);
    VDL_HyperlinkComposite(GCL_Status& status, const VDL_Hyperlink& hyperlink);
    VDL_HyperlinkComposite(const VDL_HyperlinkComposite& other) = default;
    VDL_HyperlinkComposite& operator=(const VDL_HyperlinkComposite& other) {
        GCL_Handle<VDL_HyperlinkCompositeRep>::operator=(other);
        return *this;
    }

    const VDL_HyperlinkArrow& arrow() const { return rep()->arrow(); }
    void hyperlink(GCL_Status& status, VDL_Hyperlink& out) const { rep()->hyperlink(status, out); }
    void type(GCL_Status& status, VDL_HyperlinkType& out) const { rep()->type(status, out); }
    void from_object(GCL_Status& status, VDL_VobObject& out) const { rep()->from_object(status, out); }
    void to_object(GCL_Status& status, VDL_VobObject& out) const { rep()->to_object(status, out); }
    void from_text(GCL_Status& status, GCL_String& out) const { rep()->from_text(status, out); }
    void to_text(GCL_Status& status, GCL_String& out) const { rep()->to_text(status, out); }
    void id_string(GCL_Status& status, GCL_String& out) const { rep()->id_string(status, out); }
    void describe(GCL_Status& status, GCL_String& out, const VDL_ViewTag& view_tag, int mode) const {
        rep()->describe(status, out, view_tag, mode);
    }
};
