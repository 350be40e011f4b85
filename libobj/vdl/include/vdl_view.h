// Views as the view service sees them: start and stop, the configuration,
// load rules, freeze state, properties and load scopes.
#pragma once

#include "vdl_frame.h"
#include "vdl_view_tag.h"
#include "view.h"

// Starts, stops, configures and queries a view, which is named by a view tag or by a view handle.
// The body stores both, fetches the view handle on first need and frees it at the end. VDL_View
// handles forward to that body, so copies of one VDL_View work on the same view handle.
class VDL_ViewRep : public GCL_Body {
public:
    VDL_ViewRep();
    VDL_ViewRep(GCL_Status& status, const VDL_ViewTag& tag);
    VDL_ViewRep(GCL_Status& status, view_handle_t handle);
    // Frees the view handle it holds.
    ~VDL_ViewRep() override;

    // No tag and no handle.
    bool is_null() const override;
    // The same view tag.
    bool equals(const GCL_Body* other) const override;

    static VDL_ViewRep* null_body();

    void view_tag(GCL_Status& status, VDL_ViewTag& out) const;
    // The view handle, fetched on first need and kept.
    view_handle_t view_handle(GCL_Status& status);
    // The output is assigned whatever the outcome, so a failed fetch also overwrites the caller's
    // earlier value; test the status, not the output.
    void view_handle(GCL_Status& status, view_handle_t& out) { out = view_handle(status); }
    // Has no status argument, so a caller that must know why a fetch failed needs
    // view_handle(status).
    view_handle_t handle();
    void start(GCL_Status& status);
    void stop(GCL_Status& status, bool stop_server);
    void config_spec(GCL_Status& status, GCL_String& out);
    void set_config_spec(GCL_Status& status, const GCL_String& text);
    void add_load_rule(GCL_Status& status, const GCL_String& pathname);
    // The int means something only when the status is good.
    int freeze_state(GCL_Status& status);
    bool property();
    void set_property(GCL_Status& status, bool flag);
    bool property_3();
    bool is_ws_view();
    bool is_scoped(GCL_Status& status, const GCL_String& pathname);
    void load_scopes(GCL_Status& status, const GCL_String& pathname);

private:
    // The property is chosen by number, and the bare bool leaves no room to report an error apart
    // from the answer.
    bool get_property(int property);

    VDL_ViewTag view_tag_;
    // Owned by the body and shared by the VDL_View handles on it, so code that obtains it through
    // them must not free it.
    view_handle_t view_handle_;
};

class VDL_View : public GCL_Handle<VDL_ViewRep> {
public:
    VDL_View();
    explicit VDL_View(VDL_ViewRep* body);
    // A null tag gives 1001.
    VDL_View(GCL_Status& status, const VDL_ViewTag& tag);
    VDL_View(GCL_Status& status, view_handle_t handle);
    VDL_View(const VDL_View& other) = default;
    VDL_View& operator=(const VDL_View& other) {
        GCL_Handle<VDL_ViewRep>::operator=(other);
        return *this;
    }

    // The const and non-const forms pass constness on to the body, unlike VDL_Version::rep().
    // Operations that may have to fetch and store the view handle therefore need a non-const
    // VDL_View.
    VDL_ViewRep* rep() { return static_cast<VDL_ViewRep*>(body_); }
    const VDL_ViewRep* rep() const { return static_cast<const VDL_ViewRep*>(body_); }

    // Of the forwarding calls here, this is the one that also works on a const VDL_View.
    void view_tag(GCL_Status& status, VDL_ViewTag& out) const { rep()->view_tag(status, out); }
    void view_handle(GCL_Status& status, view_handle_t& out) { rep()->view_handle(status, out); }
    view_handle_t handle() { return rep()->handle(); }
    void start(GCL_Status& status) { rep()->start(status); }
    void stop(GCL_Status& status, bool stop_server) { rep()->stop(status, stop_server); }
    void config_spec(GCL_Status& status, GCL_String& out) { rep()->config_spec(status, out); }
    void set_config_spec(GCL_Status& status, const GCL_String& text) { rep()->set_config_spec(status, text); }
    void add_load_rule(GCL_Status& status, const GCL_String& pathname) { rep()->add_load_rule(status, pathname); }
    int freeze_state(GCL_Status& status) { return rep()->freeze_state(status); }
    bool property() { return rep()->property(); }
    void set_property(GCL_Status& status, bool flag) { rep()->set_property(status, flag); }
    bool property_3() { return rep()->property_3(); }
    bool is_ws_view() { return rep()->is_ws_view(); }
    bool is_scoped(GCL_Status& status, const GCL_String& pathname) { return rep()->is_scoped(status, pathname); }
    void load_scopes(GCL_Status& status, const GCL_String& pathname) { rep()->load_scopes(status, pathname); }
};
