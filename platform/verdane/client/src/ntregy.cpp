// Numbered parameters of the installation's registry key.
#include "ntregy.h"

#include "frame.h"

using namespace vdclient;

extern "C" int ntregy_get_param(int param, size_t size, char* buf, int flags) {
    if (int c = enter("verdane.ntregy.get_param", "param=" + std::to_string(param))) return c;
    if (param != NTREGY_PARAM_DEFAULT_VIEWS) return VDCL_ST_BAD_ARGUMENT;
    auto text = reg_get("", NTREGY_DEFAULT_VIEWS_VALUE);
    if (!text) return VDCL_ST_NO_PARAM;
    return copy_out(*text, buf, size);
}
