// A trigger action for the tests. Appends to the file named by TRIGGER_LOG one
// record: its arguments, the VERDANE_* variables it sees, and the version the
// view selects for VERDANE_PN (object id, checked-out state, number of
// hyperlinks). Arguments: "exit=N" ends with N; "hlink=TYPE" first applies a
// hyperlink of TYPE on that version.
#include "vdstore/store.h"
#include "core/usage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

extern char** environ;

namespace {

const char* const kUsage =
    "usage: trigger_probe [hlink=TYPE] [exit=N] [ARG]...\n"
    "A trigger action: appends its arguments, the VERDANE_* variables and the\n"
    "version of VERDANE_PN to the file named by TRIGGER_LOG.\n";

}  // namespace

int main(int argc, char** argv) {
    if (core::print_usage_if_asked(argc, argv, kUsage)) return 0;
    const char* log = std::getenv("TRIGGER_LOG");
    if (!log) return 99;
    std::string rec = "argv";
    int code = 0;
    std::string hlink;
    for (int i = 1; i < argc; ++i) {
        rec += std::string(" [") + argv[i] + "]";
        if (std::strncmp(argv[i], "exit=", 5) == 0) code = std::atoi(argv[i] + 5);
        if (std::strncmp(argv[i], "hlink=", 6) == 0) hlink = argv[i] + 6;
    }
    rec += "\n";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "VERDANE_", 8) == 0) env.push_back(*e);
    std::sort(env.begin(), env.end());
    for (auto& e : env) rec += "env " + e + "\n";
    if (const char* pn = std::getenv("VERDANE_PN")) {
        try {
            auto t = vdstore::View::resolve_any(pn, true);
            if (t.version) {
                if (!hlink.empty()) t.vob->apply_hyperlink(hlink, t.version->dbid, "defect", 0, "REQ1", "");
                rec += "version " + t.version->oid.text() + " checked_out=" + (t.version->checked_out ? "1" : "0") +
                       " hlinks=" + std::to_string(t.vob->hyperlinks_from(t.version->dbid).size()) + "\n";
            }
        } catch (const std::exception& e) {
            rec += std::string("error ") + e.what() + "\n";
        }
    }
    rec += "end\n";
    int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return 98;
    ssize_t n = ::write(fd, rec.data(), rec.size());
    ::close(fd);
    return n == ssize_t(rec.size()) ? code : 97;
}
