#include "gcl_static.h"

#include "gcl_debug.h"

namespace {

// Made on first use, so that any static initialiser may call the accessors;
// the object below makes them all, in this order, when the library loads.
struct HandleListHolder {
    ADT_TDynamicCollection<GCL_HandleBase>* list = new ADT_TDynamicCollection<GCL_HandleBase>(32);
    ~HandleListHolder() { delete list; }
};

struct StaticObjects {
    StaticObjects() {
        gcl_string_dot();
        gcl_string_comma();
        gcl_string_crlf();
        gcl_string_lfcr();
        gcl_string_lf();
        gcl_string_cr();
        gcl_static_handle_list();
        gcl_empty_user_list();
    }
} const g_static_objects;

}  // namespace

const GCL_String& gcl_string_dot() {
    static const GCL_String s(".");
    return s;
}
const GCL_String& gcl_string_comma() {
    static const GCL_String s(",");
    return s;
}
const GCL_String& gcl_string_crlf() {
    static const GCL_String s("\r\n");
    return s;
}
const GCL_String& gcl_string_lfcr() {
    static const GCL_String s("\n\r");
    return s;
}
const GCL_String& gcl_string_lf() {
    static const GCL_String s("\n");
    return s;
}
const GCL_String& gcl_string_cr() {
    static const GCL_String s("\r");
    return s;
}

ADT_TDynamicCollection<GCL_HandleBase>& gcl_static_handle_list() {
    static HandleListHolder holder;
    return *holder.list;
}

const GCL_OSUserList& gcl_empty_user_list() {
    static const GCL_OSUserList list(32);
    return list;
}
