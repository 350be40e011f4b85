// The window mode's hooks into Qt, for code that shows its own widgets and for
// tests that drive the windows (e.g. under QT_QPA_PLATFORM=offscreen).
//
// Object names: a message box is "tlvd-message"; a dialog window carries the
// dialog's name, each control its field's id, each button "button:<id>".
#pragma once

#include <functional>

class QApplication;
class QWidget;

namespace ui::gui {

// The process's QApplication, made on first use when there is none; null when
// the process already has a core application that is not a widget one.
QApplication* application();

// Called with each message box or dialog window from inside its event loop,
// right after it is shown; an empty hook removes it.
using ShowHook = std::function<void(QWidget* window)>;
void set_show_hook(ShowHook hook);

}  // namespace ui::gui
