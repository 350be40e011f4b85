// The help service: requests go to the help log.
#include "gu.h"

#include "internal.h"

#include <string>

extern "C" tbs_status_t gu_help(struct HWND__* /*window*/, const char* topic, int command,
                                unsigned long /*data*/) {
    int code = 0;
    if (vdbase::enter("verdane.gu.help", &code)) return code;
    std::string line;
    if (command == GU_HELP_FINDER) {
        line = "11 -";
    } else if (command == GU_HELP_CONTEXT || command == GU_HELP_TOPIC) {
        if (!topic || !*topic) return TBS_ST_INVALID;
        line = std::to_string(command) + " " + topic;
    } else {
        return TBS_ST_INVALID;
    }
    return vdbase::append_private("help.log", line + "\n");
}
