// Test support: pictures of windows for people to look at.
#pragma once

#include <string>

class QWidget;

namespace ui::testing {

// Saves the widget as <build dir>/screenshots/<name>.png (TLVD_BUILD_DIR);
// answers the path, or an empty text when it could not be written.
std::string save_screenshot(QWidget* widget, const std::string& name);

}  // namespace ui::testing
