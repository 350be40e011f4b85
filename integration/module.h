// Module-wide state of the integration module.
#pragma once

#include "atl/atlbase.h"

// The hyperlink type of the request hyperlinks, built at load.
extern BSTR g_hlinkTypeName;
