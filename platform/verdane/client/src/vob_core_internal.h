// Selectors parsed into their parts, shared by the resolving calls of the
// VOB service.
#pragma once

#include <string>

namespace vdclient {

struct Selector {
    int kind = 0;
    std::string name, context;
};

// Kinds 0 and 1: the name is a pathname.
bool is_path_kind(int kind);
// Splits text into kind (default_kind when it names none), name and VOB
// context; 0 or TBS_ST_INVALID.
int parse_selector(const std::string& text, int default_kind, Selector& out);

}  // namespace vdclient
