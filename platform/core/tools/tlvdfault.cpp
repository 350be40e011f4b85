// tlvdfault: plans faults and reads call counters in the site in TLVD_SITE.
#include "core/faultplan.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* kUsage =
    "usage: tlvdfault COMMAND ...\n"
    "Works on the fault plan of the site named by TLVD_SITE.\n"
    "\n"
    "  tlvdfault set NAME CODE [TIMES]   fail NAME with CODE (not 0) on the next TIMES calls\n"
    "                                    (default and negative: every call; 0 removes the fault)\n"
    "  tlvdfault reset                   empty the plan and the counters, creating the plan\n"
    "  tlvdfault off                     remove the plan: nothing is counted or failed\n"
    "  tlvdfault calls NAME              print the calls of NAME since the last reset\n"
    "  tlvdfault fired NAME              print the faults of NAME fired since the last reset\n"
    "  tlvdfault --help                  this text\n"
    "\n"
    "NAME is <product>.<family or object>.<call>, such as verdane.stg.create_area.\n";

bool number(const char* text, int& out) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 0);
    if (errno || end == text || *end || v < INT_MIN || v > INT_MAX) return false;
    out = int(v);
    return true;
}

int usage_error(const char* why) {
    std::fprintf(stderr, "tlvdfault: %s\n%s", why, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage_error("no command");
    const char* cmd = argv[1];
    if (!std::strcmp(cmd, "--help") || !std::strcmp(cmd, "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!std::strcmp(cmd, "set")) {
        int code = 0, times = -1;
        if (argc < 4 || argc > 5) return usage_error("set takes NAME CODE [TIMES]");
        if (!number(argv[3], code) || (argc == 5 && !number(argv[4], times))) return usage_error("not a number");
        if (tlvd_fault_set(argv[2], code, times) == 0) return 0;
        std::fprintf(stderr, "tlvdfault: cannot plan %s (code 0 is no fault; or the plan cannot be written)\n",
                     argv[2]);
        return 1;
    }
    if (!std::strcmp(cmd, "reset") || !std::strcmp(cmd, "off")) {
        if (argc != 2) return usage_error("no arguments expected");
        if (cmd[0] == 'o') {
            tlvd_fault_off();
            return 0;
        }
        if (tlvd_fault_reset() == 0) return 0;
        std::fprintf(stderr, "tlvdfault: cannot write the plan %s\n", core::faultplan::file().c_str());
        return 1;
    }
    if (!std::strcmp(cmd, "calls") || !std::strcmp(cmd, "fired")) {
        if (argc != 3) return usage_error("NAME expected");
        std::printf("%ld\n", cmd[0] == 'c' ? tlvd_fault_calls(argv[2]) : tlvd_fault_fired(argv[2]));
        return 0;
    }
    return usage_error("unknown command");
}
