// Internal interface between the host and its modes.
#pragma once

#include "ui/gui.h"
#include "ui/ui.h"

#include <optional>
#include <string>

namespace ui::detail {

// The button a box answers when no answer can be had: Cancel when offered,
// else the default button.
Button fallback_button(const Message& m);
Button default_button(const Message& m);
// The same for dialogs (buttons already normalized).
const DialogButton& default_button(const Dialog& d);
const DialogButton& fallback_button(const Dialog& d);

// Terminal mode; nullopt when there is no terminal.
std::optional<Button> tty_show(const Message& m);
std::optional<DialogResult> tty_show(const Dialog& d);

// Window mode; nullopt when no QApplication can be had. The windows live in
// the module tlvd_ui_gui, loaded on first use, so that processes that never
// show a window never map Qt.
std::optional<Button> gui_show(const Message& m);
std::optional<DialogResult> gui_show(const Dialog& d);

// What the host lends the window module.
struct GuiHost {
    Button (*fallback_message_button)(const Message&);
    const DialogButton& (*default_dialog_button)(const Dialog&);
    const DialogButton& (*fallback_dialog_button)(const Dialog&);
    void (*warn)(const std::string&);
    gui::ShowHook (*show_hook)();
};

// What the window module offers; its one export is
//   extern "C" const GuiModule* tlvd_ui_gui_module(const GuiHost*);
struct GuiModule {
    std::optional<Button> (*show_message)(const Message&);
    std::optional<DialogResult> (*show_dialog)(const Dialog&);
    QApplication* (*application)();
};
using GuiModuleEntry = const GuiModule* (*)(const GuiHost*);

// Writes a line to stderr prefixed with the host's name.
void warn(const std::string& text);

}  // namespace ui::detail
