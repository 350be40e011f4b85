// Internal interface between the host and its modes.
#pragma once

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

// Window mode; nullopt when no QApplication can be had.
std::optional<Button> gui_show(const Message& m);
std::optional<DialogResult> gui_show(const Dialog& d);

// Writes a line to stderr prefixed with the host's name.
void warn(const std::string& text);

}  // namespace ui::detail
