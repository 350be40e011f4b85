// Hosts of the installation and the host information the registry service
// keeps about them, fetched once per body.
#pragma once

#include "lbrk.h"
#include "vdl_frame.h"

class VDL_HostRep : public GCL_Body {
public:
    static constexpr int kTexts = 9;

    VDL_HostRep();
    explicit VDL_HostRep(const GCL_String& name);
    ~VDL_HostRep() override;

    // Only the shared default body.
    bool is_null() const override;
    // Names equal ignoring letter case.
    bool equals(const GCL_Body* other) const override;

    static VDL_HostRep* null_body();

    const GCL_String& name() const { return name_; }
    void set_name(const GCL_String& name) { name_ = name; }
    bool is_fetched() const { return fetched_; }

    // Text 1 to 9 as held, without fetching.
    const GCL_String& text(int number) const { return texts_[number - 1]; }
    bool option_flag() const { return option_flag_; }
    // The text, fetching the information first when it is not yet had; on a
    // failed fetch out is left as it was.
    void text(GCL_Status& status, int number, GCL_String& out);
    bool option_flag(GCL_Status& status);
    void refresh(GCL_Status& status);

    // 1001 for a record without a host name; else parsed (not marked fetched).
    void set_host_info(GCL_Status& status, const lbrk_hostinfo_t& info);
    void fetch_host_info(GCL_Status& status);
    void parse_host_info(const lbrk_hostinfo_t& info);
    void clear_host_info();
    void mark_fetched() { fetched_ = true; }

private:
    // Fetches when needed; false when the fetch failed.
    bool ensure_fetched(GCL_Status& status);

    GCL_String name_;
    bool fetched_;
    GCL_String texts_[kTexts];
    bool option_flag_;
};

class VDL_Host : public GCL_Handle<VDL_HostRep> {
public:
    VDL_Host();
    explicit VDL_Host(VDL_HostRep* body);
    // The local host; 1001 and an empty name when its name cannot be had.
    explicit VDL_Host(GCL_Status& status);
    VDL_Host(GCL_Status& status, const GCL_String& name);
    explicit VDL_Host(const GCL_String& name);
    // From a host-information record, counted as fetched.
    VDL_Host(GCL_Status& status, const lbrk_hostinfo_t& info);
    VDL_Host(const VDL_Host& other) = default;
    VDL_Host& operator=(const VDL_Host& other) {
        GCL_Handle<VDL_HostRep>::operator=(other);
        return *this;
    }

    VDL_HostRep* rep() { return static_cast<VDL_HostRep*>(body_); }
    const VDL_HostRep* rep() const { return static_cast<const VDL_HostRep*>(body_); }

    void name(GCL_Status& status, GCL_String& out) const;
    const GCL_String& name() const { return rep()->name(); }
    bool operator==(const VDL_Host& other) const;
    bool operator!=(const VDL_Host& other) const { return !(*this == other); }

    void info_1(GCL_Status& status, GCL_String& out) { rep()->text(status, 1, out); }
    void info_2(GCL_Status& status, GCL_String& out) { rep()->text(status, 2, out); }
    void os_name(GCL_Status& status, GCL_String& out) { rep()->text(status, 3, out); }
    void info_4(GCL_Status& status, GCL_String& out) { rep()->text(status, 4, out); }
    void info_5(GCL_Status& status, GCL_String& out) { rep()->text(status, 5, out); }
    void info_6(GCL_Status& status, GCL_String& out) { rep()->text(status, 6, out); }
    void info_7(GCL_Status& status, GCL_String& out) { rep()->text(status, 7, out); }
    void info_8(GCL_Status& status, GCL_String& out) { rep()->text(status, 8, out); }
    void info_9(GCL_Status& status, GCL_String& out) { rep()->text(status, 9, out); }
    const GCL_String& info_1() const { return rep()->text(1); }
    const GCL_String& info_2() const { return rep()->text(2); }
    const GCL_String& os_name() const { return rep()->text(3); }
    const GCL_String& info_4() const { return rep()->text(4); }
    const GCL_String& info_5() const { return rep()->text(5); }
    const GCL_String& info_6() const { return rep()->text(6); }
    const GCL_String& info_7() const { return rep()->text(7); }
    const GCL_String& info_8() const { return rep()->text(8); }
    const GCL_String& info_9() const { return rep()->text(9); }
    bool option_flag(GCL_Status& status) { return rep()->option_flag(status); }
    bool option_flag() const { return rep()->option_flag(); }
    void refresh(GCL_Status& status) { rep()->refresh(status); }

    // Tests of the operating-system text as held.
    bool is_windows_nt() const;
    bool is_windows_9x() const;
    bool is_windows() const;
    bool is_win32s() const;
    bool is_other_os() const;
    // The same tests after fetching; on a failed fetch out is left as it was.
    void is_windows_nt(GCL_Status& status, bool& out);
    void is_windows_9x(GCL_Status& status, bool& out);
    void is_windows(GCL_Status& status, bool& out);
    void is_win32s(GCL_Status& status, bool& out);
    void is_other_os(GCL_Status& status, bool& out);
};
