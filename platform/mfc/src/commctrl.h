// The tree view and the list view as built-in controls of the window model.
#pragma once

#include "afxcmn.h"
#include "window.h"

#include <memory>
#include <string>

namespace mfc::detail {

// The control for a common-control class name (lower case), or null.
std::unique_ptr<Control> make_common_control(const std::string& class_name, Window* w);

}  // namespace mfc::detail
