// The type-library file of the resource interface is built with this target.
#include "vdvbres.h"
