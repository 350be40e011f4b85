// vd: the command tool of the Verdane stand-in. The arguments are the words
// of one command ("vd checkin -c "fix" a.c b.c").
#include "vdstore/cmd.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    const int rc = vdstore::run_command(words, stdout);
    std::fflush(stdout);
    // A status whose low byte is 0 must not read as success.
    return rc == 0 ? 0 : ((rc & 0xff) ? (rc & 0xff) : 1);
}
