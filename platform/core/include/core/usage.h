// A program's answer to --help: its usage text on standard output.
#pragma once

#include <cstdio>
#include <cstring>

namespace core {

// True, with usage written to standard output, when the only argument is
// --help, or -h unless short_flag is false.
inline bool print_usage_if_asked(int argc, char** argv, const char* usage, bool short_flag = true) {
    if (argc != 2) return false;
    if (std::strcmp(argv[1], "--help") != 0 && !(short_flag && std::strcmp(argv[1], "-h") == 0)) return false;
    std::fputs(usage, stdout);
    return true;
}

}  // namespace core
