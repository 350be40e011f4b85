// A program that does nothing, linked with the C++ runtime (kept as a needed
// library by its link options): what every C++ process of this build pays
// before its own libraries.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")))
        std::fputs("usage: bench_cxx_noop\nDoes nothing, with the C++ runtime loaded.\n", stdout);
    return 0;
}
