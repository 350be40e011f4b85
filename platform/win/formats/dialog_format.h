// Dialog templates (resources of type 5, RT_DIALOG), shared by tlvdrc (writer)
// and the dialog layer (reader). Little-endian:
//   u32 magic "TDLG", u32 style, i16 x, y, cx, cy (dialog units), u16 point
//   size, text caption, text font face, u32 item count, then per item:
//   text kind, text class (CONTROL items only, else empty), u32 id, u32 style,
//   i16 x, y, cx, cy, text.
// A text is a u32 byte count and that many bytes of UTF-8.
//
// Item kinds: "static" (LTEXT, RTEXT, CTEXT), "group" (GROUPBOX), "button"
// (PUSHBUTTON), "defbutton" (DEFPUSHBUTTON), "radio" (RADIOBUTTON,
// AUTORADIOBUTTON), "check" (CHECKBOX, AUTOCHECKBOX), "edit" (EDITTEXT),
// "listbox" (LISTBOX), "combobox" (COMBOBOX) and "control" (CONTROL, with
// its class name).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tlvd_rc {

constexpr uint32_t kDialogType = 5;

// Window and control styles the scripts may name.
struct StyleName {
    const char* name;
    uint32_t value;
};
inline constexpr StyleName kStyles[] = {
    {"WS_OVERLAPPED", 0x00000000u}, {"WS_POPUP", 0x80000000u},  {"WS_CHILD", 0x40000000u},
    {"WS_VISIBLE", 0x10000000u},    {"WS_DISABLED", 0x08000000u}, {"WS_CAPTION", 0x00C00000u},
    {"WS_BORDER", 0x00800000u},     {"WS_VSCROLL", 0x00200000u}, {"WS_HSCROLL", 0x00100000u},
    {"WS_SYSMENU", 0x00080000u},    {"WS_GROUP", 0x00020000u},   {"WS_TABSTOP", 0x00010000u},
    {"DS_MODALFRAME", 0x00000080u}, {"DS_SETFONT", 0x00000040u}, {"DS_CONTROL", 0x00000400u},
    {"ES_MULTILINE", 0x00000004u},  {"ES_PASSWORD", 0x00000020u}, {"ES_AUTOHSCROLL", 0x00000080u},
    {"ES_READONLY", 0x00000800u},   {"LBS_NOTIFY", 0x00000001u}, {"LBS_SORT", 0x00000002u},
    {"LBS_OWNERDRAWFIXED", 0x00000010u}, {"LBS_HASSTRINGS", 0x00000040u},
    {"LBS_NOINTEGRALHEIGHT", 0x00000100u}, {"LBS_EXTENDEDSEL", 0x00000800u},
    {"CBS_DROPDOWN", 0x00000002u},  {"CBS_DROPDOWNLIST", 0x00000003u}, {"CBS_AUTOHSCROLL", 0x00000040u},
    {"CBS_SORT", 0x00000100u},      {"SS_LEFT", 0x00000000u},    {"BS_AUTORADIOBUTTON", 0x00000009u},
    {"BS_AUTOCHECKBOX", 0x00000003u},
    {"TVS_HASBUTTONS", 0x00000001u}, {"TVS_HASLINES", 0x00000002u}, {"TVS_LINESATROOT", 0x00000004u},
    {"TVS_SHOWSELALWAYS", 0x00000020u}, {"LVS_REPORT", 0x00000001u}, {"LVS_SINGLESEL", 0x00000004u},
    {"LVS_SHOWSELALWAYS", 0x00000008u}, {"LVS_SORTASCENDING", 0x00000010u},
    {"LVS_NOCOLUMNHEADER", 0x00004000u}, {"SS_BITMAP", 0x0000000Eu},
};

constexpr uint32_t kVisible = 0x10000000u;
constexpr uint32_t kDisabled = 0x08000000u;
constexpr uint32_t kGroup = 0x00020000u;
constexpr uint32_t kPassword = 0x00000020u;
constexpr uint32_t kMultiline = 0x00000004u;
constexpr uint32_t kListSort = 0x00000002u;
constexpr uint32_t kListOwnerDraw = 0x00000010u;
constexpr uint32_t kComboTypeMask = 0x00000003u;
constexpr uint32_t kComboDropDownList = 0x00000003u;
constexpr uint32_t kComboSort = 0x00000100u;

struct DialogItem {
    std::string kind;
    std::string class_name;
    uint32_t id = 0;
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::string text;
};

struct DialogTemplate {
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint16_t point_size = 0;
    std::string caption;
    std::string face;
    std::vector<DialogItem> items;
};

namespace dialog_detail {

inline void put32(std::vector<unsigned char>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
inline void put16(std::vector<unsigned char>& b, uint16_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
inline void put_text(std::vector<unsigned char>& b, std::string_view s) {
    put32(b, static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

struct Reader {
    const unsigned char* p;
    size_t n, at = 0;
    bool ok = true;
    uint32_t u32() {
        if (!ok || n - at < 4) return ok = false, 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(p[at + i]) << (8 * i);
        at += 4;
        return v;
    }
    uint16_t u16() {
        if (!ok || n - at < 2) return ok = false, 0;
        uint16_t v = static_cast<uint16_t>(p[at] | (p[at + 1] << 8));
        at += 2;
        return v;
    }
    std::string text() {
        uint32_t len = u32();
        if (!ok || n - at < len) return ok = false, std::string();
        std::string s(reinterpret_cast<const char*>(p + at), len);
        at += len;
        return s;
    }
};

}  // namespace dialog_detail

inline std::vector<unsigned char> encode_dialog(const DialogTemplate& d) {
    using namespace dialog_detail;
    std::vector<unsigned char> b = {'T', 'D', 'L', 'G'};
    put32(b, d.style);
    for (int16_t v : {d.x, d.y, d.cx, d.cy}) put16(b, static_cast<uint16_t>(v));
    put16(b, d.point_size);
    put_text(b, d.caption);
    put_text(b, d.face);
    put32(b, static_cast<uint32_t>(d.items.size()));
    for (const DialogItem& i : d.items) {
        put_text(b, i.kind);
        put_text(b, i.class_name);
        put32(b, i.id);
        put32(b, i.style);
        for (int16_t v : {i.x, i.y, i.cx, i.cy}) put16(b, static_cast<uint16_t>(v));
        put_text(b, i.text);
    }
    return b;
}

// nullopt when the bytes are no dialog template.
inline std::optional<DialogTemplate> decode_dialog(const void* data, size_t size) {
    using namespace dialog_detail;
    const auto* p = static_cast<const unsigned char*>(data);
    if (!p || size < 4 || std::memcmp(p, "TDLG", 4) != 0) return std::nullopt;
    Reader r{p, size, 4};
    DialogTemplate d;
    d.style = r.u32();
    d.x = static_cast<int16_t>(r.u16());
    d.y = static_cast<int16_t>(r.u16());
    d.cx = static_cast<int16_t>(r.u16());
    d.cy = static_cast<int16_t>(r.u16());
    d.point_size = r.u16();
    d.caption = r.text();
    d.face = r.text();
    uint32_t count = r.u32();
    for (uint32_t k = 0; r.ok && k < count; ++k) {
        DialogItem i;
        i.kind = r.text();
        i.class_name = r.text();
        i.id = r.u32();
        i.style = r.u32();
        i.x = static_cast<int16_t>(r.u16());
        i.y = static_cast<int16_t>(r.u16());
        i.cx = static_cast<int16_t>(r.u16());
        i.cy = static_cast<int16_t>(r.u16());
        i.text = r.text();
        d.items.push_back(std::move(i));
    }
    if (!r.ok || r.at != size) return std::nullopt;
    return d;
}

}  // namespace tlvd_rc
