/*
 * Provides shared constant strings, a handle list and an empty user list, each built inside a
 * function on first use. A static object calls the accessors at load time, so the objects normally
 * exist before ordinary code asks for them.
 */
#include "gcl_static.h"

#include "gcl_debug.h"

namespace {

// The values index the texts array below, so both must keep the same order.
enum Constant { kDot, kComma, kCrLf, kLfCr, kLf, kCr };

const GCL_String& constant(Constant which) {
    // The first call for any constant builds all six.
    static const GCL_String texts[] = {GCL_String("."),    GCL_String(","),  GCL_String("\r\n"),
                                       GCL_String("\n\r"), GCL_String("\n"), GCL_String("\r")};
    return texts[which];
}

// Made on first use, so that any static initialiser may call the accessors;
// the object below makes them all, in this order, when the library loads.
struct HandleListHolder {
    ADT_TDynamicCollection<GCL_HandleBase>* list = new ADT_TDynamicCollection<GCL_HandleBase>(32);
    ~HandleListHolder() { delete list; }
};

struct StaticObjects {
    // The returned references are dropped; the calls matter only for building the objects.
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

const GCL_String& gcl_string_dot() { return constant(kDot); }
const GCL_String& gcl_string_comma() { return constant(kComma); }
const GCL_String& gcl_string_crlf() { return constant(kCrLf); }
const GCL_String& gcl_string_lfcr() { return constant(kLfCr); }
const GCL_String& gcl_string_lf() { return constant(kLf); }
const GCL_String& gcl_string_cr() { return constant(kCr); }

ADT_TDynamicCollection<GCL_HandleBase>& gcl_static_handle_list() {
    // The holder deletes the list at exit, so references to it must not be used after that.
    static HandleListHolder holder;
    return *holder.list;
}

const GCL_OSUserList& gcl_empty_user_list() {
    static const GCL_OSUserList list(32);
    return list;
}
