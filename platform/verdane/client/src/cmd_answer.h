// What the command library's sources share: the thread's last command
// status that cmd_status answers, and path texts in either form.
#pragma once

#include <string>

namespace vdclient {

// Records status as the thread's last command status and answers it.
int cmd_answer(int status);

// The path with each backslash turned into "/", so that Windows-form texts resolve.
std::string slashed(std::string path);

}  // namespace vdclient
