// The thread's last command status that cmd_status answers.
#pragma once

namespace vdclient {

// Records status as the thread's last command status and answers it.
int cmd_answer(int status);

}  // namespace vdclient
