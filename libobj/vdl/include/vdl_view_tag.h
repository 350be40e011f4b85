// View tags: the registration of a view under a name in a registry region,
// and the cursor over the view tags of a region.
#pragma once

#include "adt_collection.h"
#include "gcl_cursor.h"
#include "rgy.h"
#include "vdl_frame.h"
#include "vdl_ids.h"
#include "vdl_objsel.h"

class VDL_ViewTagRep : public GCL_Body {
public:
    VDL_ViewTagRep();
    VDL_ViewTagRep(GCL_Status& status, const GCL_String& tag);
    VDL_ViewTagRep(GCL_Status& status, const GCL_String& tag, const GCL_String& region);
    VDL_ViewTagRep(GCL_Status& status, const VDL_Oid& view_oid);
    VDL_ViewTagRep(GCL_Status& status, rgy_entry_t entry);
    ~VDL_ViewTagRep() override;

    // Empty when the tag name is.
    bool is_null() const override;
    // The same view: the view ids are equal.
    bool equals(const GCL_Body* other) const override;

    static VDL_ViewTagRep* null_body();

    void view_oid(GCL_Status& status, VDL_Oid& out) const;
    void region(GCL_Status& status, GCL_String& out) const;
    void tag_name(GCL_Status& status, GCL_String& out) const;
    void host_name(GCL_Status& status, GCL_String& out) const;
    void storage_path(GCL_Status& status, GCL_String& out) const;
    void global_path(GCL_Status& status, GCL_String& out) const;
    void comment(GCL_Status& status, GCL_String& out) const;
    void aux_string(GCL_Status& status, GCL_String& out) const;
    void set_aux_string(const GCL_String& text) { aux_string_ = text; }
    bool has_aux_string() const { return aux_string_.length() != 0; }
    bool view_root_exists() const;
    bool is_ws_tag() const;
    void set_current_view(GCL_Status& status) const;

    void clear();
    // Fills the region with the host's default region.
    bool default_region(GCL_Status& status);
    void load_from_tag(GCL_Status& status);
    void load_from_uuid(GCL_Status& status, const VDL_Oid& view_oid);
    void load_from_view_entry(GCL_Status& status, rgy_entry_t entry);

    // Tag names of the views a process is in; empty when there is none.
    static GCL_String cwd_tag_name(GCL_Status& status, bool quiet);
    static GCL_String set_view_tag_name(GCL_Status& status, bool quiet);
    static GCL_String current_tag_name(GCL_Status& status, bool quiet);
    static GCL_String tag_name_from_path(GCL_Status& status, const GCL_String& pathname, bool quiet);
    static GCL_String tag_name_from_selector(GCL_Status& status, const VDL_ObjectSelector& selector, bool quiet);

private:
    VDL_Oid view_oid_;
    GCL_String region_;
    GCL_String tag_name_;
    GCL_String host_name_;
    GCL_String storage_path_;
    GCL_String global_path_;
    GCL_String comment_;
    GCL_String aux_string_;
};

class ViewTagCursor;

class VDL_ViewTag : public GCL_Handle<VDL_ViewTagRep> {
public:
    VDL_ViewTag();
    explicit VDL_ViewTag(VDL_ViewTagRep* body);
    // Looked up in the default region, or in the given one.
    VDL_ViewTag(GCL_Status& status, const GCL_String& tag);
    VDL_ViewTag(GCL_Status& status, const GCL_String& tag, const GCL_String& region);
    // The view's tag in the default region.
    VDL_ViewTag(GCL_Status& status, const VDL_Oid& view_oid);
    // The tag of the view the selector's context, or the pathname, lies in.
    VDL_ViewTag(GCL_Status& status, const VDL_ObjectSelector& selector);
    VDL_ViewTag(GCL_Status& status, const VDL_Pathname& pathname);
    // Loaded from a view-tag entry the caller holds.
    VDL_ViewTag(GCL_Status& status, rgy_entry_t entry);
    VDL_ViewTag(const VDL_ViewTag& other) = default;
    VDL_ViewTag& operator=(const VDL_ViewTag& other) {
        GCL_Handle<VDL_ViewTagRep>::operator=(other);
        return *this;
    }

    VDL_ViewTagRep* rep() { return static_cast<VDL_ViewTagRep*>(body_); }
    const VDL_ViewTagRep* rep() const { return static_cast<const VDL_ViewTagRep*>(body_); }

    void view_oid(GCL_Status& status, VDL_Oid& out) const { rep()->view_oid(status, out); }
    void region(GCL_Status& status, GCL_String& out) const { rep()->region(status, out); }
    void tag_name(GCL_Status& status, GCL_String& out) const { rep()->tag_name(status, out); }
    void host_name(GCL_Status& status, GCL_String& out) const { rep()->host_name(status, out); }
    void storage_path(GCL_Status& status, GCL_String& out) const { rep()->storage_path(status, out); }
    void global_path(GCL_Status& status, GCL_String& out) const { rep()->global_path(status, out); }
    void comment(GCL_Status& status, GCL_String& out) const { rep()->comment(status, out); }
    void aux_string(GCL_Status& status, GCL_String& out) const { rep()->aux_string(status, out); }
    void set_aux_string(const GCL_String& text) { rep()->set_aux_string(text); }
    bool has_aux_string() const { return rep()->has_aux_string(); }
    bool view_root_exists() const { return rep()->view_root_exists(); }
    bool is_ws_tag() const { return rep()->is_ws_tag(); }
    void set_current_view(GCL_Status& status) const { rep()->set_current_view(status); }

    static GCL_String default_region(GCL_Status& status);
    // A new cursor over the region's view tags, 32 per registry call; the
    // caller deletes it.
    static ViewTagCursor* region_cursor(const GCL_String& region);
    // Every tag of the region that loads without error.
    static void region_tags(const GCL_String& region, GCL_Status& status, ADT_TCollection<VDL_ViewTag>& tags);
    // The tag of the working directory's view, of the set view, of the
    // current view; out is assigned only on success.
    static void of_cwd(GCL_Status& status, VDL_ViewTag& out);
    static void of_set_view(GCL_Status& status, VDL_ViewTag& out);
    static void of_current_view(GCL_Status& status, VDL_ViewTag& out);
    static void current_view(GCL_Status& status, VDL_ViewTag& out);
    // Quiet forms: the tag name, empty when there is none.
    static GCL_String cwd_tag_name();
    static GCL_String set_view_tag_name();
    static GCL_String current_tag_name();
    static GCL_String tag_name_from_selector(const VDL_ObjectSelector& selector);
};

// Owns one registry cursor; closes it when it is still open.
class VDL_RgyCursor {
public:
    VDL_RgyCursor() : cursor_(nullptr) {}
    ~VDL_RgyCursor();
    VDL_RgyCursor(const VDL_RgyCursor&) = delete;
    VDL_RgyCursor& operator=(const VDL_RgyCursor&) = delete;

    rgy_cursor_t& cursor() { return cursor_; }

private:
    rgy_cursor_t cursor_;
};

class ViewTagCursor : public GCL_SimpleCursor<VDL_ViewTag> {
public:
    ViewTagCursor(int32_t batch_size, const GCL_String& region);
    ~ViewTagCursor() override;

protected:
    void reset_source() override;
    int fetch_batch(GCL_Status& status) override;

private:
    VDL_RgyCursor* holder_;
    GCL_String region_;
};
