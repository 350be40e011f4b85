// The command library and the command-syntax library.
#include "cmd.h"
#include "cmdsyn.h"

#include "frame.h"

#include "vdstore/cmd.h"

using namespace vdclient;

extern "C" {

// The tags come back in one block, pointers first and texts behind them, so a caller using the
// heap area frees the lot with a single stg_free of *tags.
int cmd_utl_get_avobs(stg_area_t area, int flags, char*** tags, int* count) {
    if (int c = enter("verdane.cmd_utl.get_avobs", "flags=" + std::to_string(flags))) return c;
    if (!area || !tags || !count) return VDCL_ST_BAD_ARGUMENT;
    return guarded([&] {
        std::vector<std::string> names;
        for (const auto& t : vdstore::Registry::vob_tags(vdstore::Registry::default_region()))
            names.push_back("\\" + t.tag);
        char** block = area_texts(area, names);
        // Both outputs are set after this check, so a failed allocation leaves the caller's
        // variables untouched.
        if (!block) return static_cast<int>(VDCL_ST_NO_MEMORY);
        *tags = block;
        *count = static_cast<int>(names.size());
        return 0;
    });
}

int cmdsyn_exec(const char* command, stg_area_t area) { return vdstore::run_command_line(command); }

}  // extern "C"
