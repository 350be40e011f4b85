// Process-wide objects of the library, made at start-up and destroyed at exit.
#pragma once

#include "adt_collection.h"
#include "gcl_handle.h"
#include "gcl_osuser.h"
#include "gcl_string.h"

// String constants.
const GCL_String& gcl_string_dot();    // "."
const GCL_String& gcl_string_comma();  // ","
const GCL_String& gcl_string_crlf();   // "\r\n"
const GCL_String& gcl_string_lfcr();   // "\n\r"
const GCL_String& gcl_string_lf();     // "\n"
const GCL_String& gcl_string_cr();     // "\r"

// A process-wide list of handles (chunk size 32).
ADT_TDynamicCollection<GCL_HandleBase>& gcl_static_handle_list();

// The process-wide empty user list (chunk size 32).
const GCL_OSUserList& gcl_empty_user_list();
