// The message catalogue of the listing tool.
#pragma once

#include "imsg.h"

extern "C" const msg_table* _linkdump_linkdump_msg_table_adr(void);
