// Helper for the environment tests: each command shows one piece of the
// library's environment-dependent behaviour on the standard streams.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "adt_time.h"
#include "gcl_debug.h"
#include "gcl_status.h"
#include "imsg.h"
#include "core/usage.h"

namespace {

// Runs one command per process and leaves the result on the standard streams, where a parent that
// chose the environment can compare it. main handles a usage request first, then matches argv[1]
// against the command names in turn; a name that matches none ends in exit code 2. Titled is the
// body printed by the indent command, with one indent block nested in another.
const char* const kUsage =
    "usage: foundation_env_probe debug|indent|capture|lost [flip]|time\n"
    "Shows one piece of the library's environment-dependent behaviour.\n";

struct Titled : GCL_Body {
    bool equals(const GCL_Body* o) const override { return o == this; }
    void print(std::ostream& out) const override {
        GCL_IndentBlock outer("outer");
        gcl_write_indent(out);
        out << "a\n";
        {
            GCL_IndentBlock inner("inner");
            gcl_write_indent(out);
            out << "b\n";
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (core::print_usage_if_asked(argc, argv, kUsage)) return 0;
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "debug") {
        GCL_Debug* d = GCL_Debug::instance();
        // Areas at level zero are skipped, so an environment without settings prints just the
        // stderr line.
        for (int a = 0; a < GCL_Debug::kAreas; ++a)
            if (d->level(a)) std::cout << a << "=" << d->level(a) << "\n";
        std::cout << "stderr=" << d->output_is_stderr() << "\n";
        return 0;
    }
    if (cmd == "indent") {
        GCL_HandleBase h(new Titled);
        std::cerr << h;
        return 0;
    }
    if (cmd == "capture") {
        GCL_Status s;
        {
            // The inner scope ends the capture before the message is read and written out.
            GCL_StatusCapture c(s);
            imsg_print(0, "%s", -1, "captured text\n");
        }
        std::cerr << "message=" << s.message().chars();
        return 0;
    }
    if (cmd == "lost") {
        // argv[2] "flip": change the variable between the two collectors.
        const bool flip = argc > 2 && std::strcmp(argv[2], "flip") == 0;
        {
            GCL_ImsgCollector c;
            imsg_print(0, "%s", -1, "one");
            imsg_print(6, "%s", -1, "two");
        }
        if (flip) {
            // A variable set to empty text counts as present, so it is removed here.
            if (std::getenv("IMSG_LOST_OUTPUT")) unsetenv("IMSG_LOST_OUTPUT");
            else setenv("IMSG_LOST_OUTPUT", "1", 1);
        }
        {
            GCL_ImsgCollector c;
            imsg_print(4, "%s", -1, "three");
        }
        {
            // Gathers nothing, so its end must add no third notice.
            GCL_ImsgCollector empty;
        }
        return 0;
    }
    if (cmd == "time") {
        // The month comes first: this is midnight on 1 March 2000.
        std::cout << ADT_CTime::TimeZoneOffset() << " " << ADT_CTime::Time(3, 1, 2000, 0, 0, 0, false) << "\n";
        return 0;
    }
    std::cerr << "unknown command\n";
    return 2;
}
