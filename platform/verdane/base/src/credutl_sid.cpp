// The "leave it as it is" id record.
#include "credutl.h"

extern "C" const tbs_sid_t CREDUTL_SID_DONTCARE = {};
