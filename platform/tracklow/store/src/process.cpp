// Identity of a process: the boot id and the start time from /proc, so that
// a pid reused after a reboot or by a later process is not taken for the
// process that took a lock.
#include "tlstore/store.h"

#include <fstream>
#include <sstream>

namespace tlstore {

namespace {

std::string boot_id() {
    std::ifstream f("/proc/sys/kernel/random/boot_id");
    std::string s;
    std::getline(f, s);
    return s;
}

}  // namespace

std::string process_identity(long pid) {
    if (pid <= 0) return {};
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    if (!f) return {};
    std::string line((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The command name is in parentheses and may hold blanks: fields follow
    // its last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    rest >> state;
    if (state.empty() || state == "Z" || state == "X" || state == "x") return {};
    std::string field;
    // Fields 4..21 precede the start time (field 22).
    for (int i = 4; i <= 21; ++i) rest >> field;
    std::string start;
    rest >> start;
    if (start.empty()) return {};
    return boot_id() + "/" + start;
}

}  // namespace tlstore
