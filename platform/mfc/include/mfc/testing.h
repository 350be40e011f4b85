// Hooks for tests that drive the window mode (e.g. under
// QT_QPA_PLATFORM=offscreen).
//
// Object names: the sheet's dialog is "sheet", its buttons "button:ok",
// "button:cancel", "button:apply", "button:help", "button:back",
// "button:next", "button:finish"; each page's widget "page:<template id>";
// each control its control id.
#pragma once

#include <functional>

class QWidget;

namespace mfc::testing {

// Called with the sheet's window from inside its event loop, right after it
// is shown; an empty hook removes it.
void set_sheet_hook(std::function<void(QWidget* sheet)> hook);

}  // namespace mfc::testing
