// The window model under the classes: one Window per dialog and control,
// made from a dialog template, kept in step with its Qt widget in window
// mode.
#pragma once

#include "afxwin.h"
#include "dialog_format.h"
#include "mfc/control.h"

#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace mfc::detail {

enum class Kind { dialog, label, group, button, defbutton, radio, check, edit, listbox, checklist, combobox, control };

struct Item {
    std::u16string text;
    DWORD_PTR data = 0;
    int check = 0;
};

struct FontData {
    std::u16string face;
    int tenths = 80;  // size in tenths of a point
};

struct Window : ControlSite {
    Kind kind = Kind::dialog;
    UINT id = 0;
    std::u16string text;
    uint32_t style = 0;
    bool enabled = true;
    bool visible = true;
    int checked = 0;
    std::vector<Item> items;
    int cur = -1;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    FontData* font = nullptr;  // null: the parent's
    FontData template_font;     // dialogs: the template's

    Window* parent = nullptr;
    std::vector<std::unique_ptr<Window>> children;
    CWnd* wnd = nullptr;             // the object attached to the window
    std::unique_ptr<CWnd> own;       // the object made for GetDlgItem when none is attached
    std::unique_ptr<Control> control;
    QWidget* widget = nullptr;       // window mode
    bool syncing = false;            // the model is being copied into the widget

    void fire(long dispid) override;
    ~Window() override;
};

inline Window* window(HWND h) { return reinterpret_cast<Window*>(h); }
inline HWND handle(Window* w) { return reinterpret_cast<HWND>(w); }

std::string utf8(const std::u16string& s);
std::u16string utf16(const std::string& s);

// Builds the window tree of a template as a child of parent (null: top
// level); answers null when the template cannot be had.
std::unique_ptr<Window> build(UINT template_id, std::string* why);
const tlvd_rc::DialogTemplate* find_template(UINT template_id);

// The object for a window: the attached one, else one made for it.
CWnd* object(Window* w);

// Sends a notification of a control to its dialog's message map.
void notify(Window* control, int code);

// What the user does to a control, in any mode: applies the change and
// notifies as Windows would.
void user_click(Window* w);                               // buttons, radios, check boxes
void user_text(Window* w, const std::u16string& text);   // edits, editable combo boxes
void user_leave(Window* w);                               // EN_KILLFOCUS
void user_select(Window* w, int index);                   // lists and combo boxes
void user_check_item(Window* w, int index, int check);    // check lists
void user_dropdown(Window* w);                            // combo boxes: the list opens (CBN_DROPDOWN)

// The radios of the group that holds w, in order.
std::vector<Window*> radio_group(Window* w);

// Window mode: builds the widgets of a dialog's tree inside container, and
// copies the model of one window into its widget.
void gui_build(Window* dialog, QWidget* container);
void gui_sync(Window* w);
void gui_font(Window* w);
bool gui_available();

// Window mode: called when the sheet's buttons or pages may have changed.
extern void (*sheet_refresh)();

// Changes made by the program; the widget follows.
void changed(Window* w);

}  // namespace mfc::detail
