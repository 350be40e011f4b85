// The resource-text loader of the trigger programs: the resource object that
// serves a program's texts, created under the name of the resource program
// that Verdane's platform library names for it.
#pragma once

#include "vdvbres.h"
#include "win/oleauto.h"

#include <string>

// Creates "<resource program>.Resources" for the program programName (a
// name without path and extension) and asks it for IVDVBResources. Answers
// VARIANT_FALSE with *resourceObject set (a new reference), or VARIANT_TRUE
// on every failure, with *resourceObject null. Shows nothing.
VARIANT_BOOL LoadResourceObject(const std::string& programName, IVDVBResources** resourceObject);
