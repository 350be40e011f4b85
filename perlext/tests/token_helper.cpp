// Prints the user-bound token of its argument, as the base services make it
// (without the framing of the Perl functions), for the Perl tests.
#include "strutl.h"
#include "core/usage.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char* const kUsage = "usage: perlext_token_helper TEXT\n";

}  // namespace

int main(int argc, char** argv) {
    if (core::print_usage_if_asked(argc, argv, kUsage, false)) return 0;
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::vector<char> token(4 * (std::strlen(argv[1]) + 40) / 3 + 8);
    tbs_status_t st = strutl_extract_head(argv[1], token.data(), token.size());
    if (st != TBS_ST_OK) {
        std::fprintf(stderr, "strutl_extract_head: status %d\n", st);
        return 1;
    }
    std::printf("%s\n", token.data());
    return 0;
}
