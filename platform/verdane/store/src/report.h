// Messages of the interpreter and the trigger mechanism, printed through the
// message library (texts are arguments, never formats).
#pragma once

#include <string>

namespace vdstore {

void report_error(const std::string& text);    // "vd: Error: <text>"
void report_warning(const std::string& text);  // "vd: Warning: <text>"
void report_info(const std::string& text);     // "<text>"

}  // namespace vdstore
