/*
 * Prints errors, warnings and notes through imsg_print; passing the text as a %s argument keeps
 * percent signs in it literal.
 */
#include "report.h"

#include "imsg.h"

namespace vdstore {

void report_error(const std::string& text) { imsg_print(IMSG_K_ERROR, "vd: Error: %s\n", -1, text.c_str()); }
void report_warning(const std::string& text) { imsg_print(IMSG_K_WARNING, "vd: Warning: %s\n", -1, text.c_str()); }
void report_info(const std::string& text) { imsg_print(IMSG_K_INFO, "%s\n", -1, text.c_str()); }

}  // namespace vdstore
