// Common controls.
#pragma once

#include "afxwin.h"
