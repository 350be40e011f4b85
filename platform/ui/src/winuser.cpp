// MessageBoxW over the ui host.
#include "win/winuser.h"

#include "ui/ui.h"
#include "core/utf.h"

// The button set and the icon are both checked before anything is shown, so an unknown value in
// either gives 0 with ERROR_INVALID_PARAMETER and no window. Type bits outside the three masks,
// such as MB_SYSTEMMODAL, have no effect.
int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    using ui::Button;
    ui::Message m;
    // A null caption becomes "Error", the title Windows gives such a box.
    m.caption = caption ? core::to_utf8(caption) : std::string("Error");
    m.text = core::to_utf8(text);
    switch (type & MB_TYPEMASK) {
    case MB_OK: m.buttons = {Button::ok}; break;
    case MB_OKCANCEL: m.buttons = {Button::ok, Button::cancel}; break;
    case MB_ABORTRETRYIGNORE: m.buttons = {Button::abort, Button::retry, Button::ignore}; break;
    case MB_YESNOCANCEL: m.buttons = {Button::yes, Button::no, Button::cancel}; break;
    case MB_YESNO: m.buttons = {Button::yes, Button::no}; break;
    case MB_RETRYCANCEL: m.buttons = {Button::retry, Button::cancel}; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
    switch (type & MB_ICONMASK) {
    case 0: m.icon = ui::Icon::none; break;
    case MB_ICONHAND: m.icon = ui::Icon::error; break;
    case MB_ICONQUESTION: m.icon = ui::Icon::question; break;
    case MB_ICONEXCLAMATION: m.icon = ui::Icon::warning; break;
    case MB_ICONASTERISK: m.icon = ui::Icon::information; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
    // MB_DEFBUTTON1 to MB_DEFBUTTON4 are 0x000 to 0x300 in steps of 0x100, so the shift gives a
    // zero-based index: MB_DEFBUTTON2 gives 1.
    m.default_button = (type & MB_DEFMASK) >> 8;  // beyond the buttons: the first
    switch (ui::show(m)) {
    case Button::ok: return IDOK;
    case Button::cancel: return IDCANCEL;
    case Button::abort: return IDABORT;
    case Button::retry: return IDRETRY;
    case Button::ignore: return IDIGNORE;
    case Button::yes: return IDYES;
    case Button::no: return IDNO;
    }
    // 0 is the failure value of MessageBoxW, never a button id.
    return 0;
}
