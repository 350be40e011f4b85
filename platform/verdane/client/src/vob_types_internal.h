// What the type calls of the VOB service share: types by dbid, the VOB of a
// handle, the shapes of creates and redefinitions.
#pragma once

#include "frame.h"
#include "vob.h"

#include <string>

namespace vdclient {

// The type with the dbid of the meta-type (0: any type); TBS_ST_NOT_FOUND
// when there is none, TBS_ST_INVALID when it is of another meta-type.
vdstore::TypeRec need_type(vdstore::Vob& vob, vob_dbid_t dbid, int mtype);

// The VOB of the handle, or a VDCL_ST_BAD_HANDLE failure.
vdstore::Vob& need_vob(vob_handle_t vob);

// A malformed value (TBS_ST_INVALID).
[[noreturn]] void invalid(const std::string& what);

// A failure of the store's kind for what the store cannot hold.
[[noreturn]] void not_supported(const std::string& what);

// What a create or redefinition of a type gives beside its name and value
// description.
struct Shape {
    int occurs = VOB_OCCURS_NULL;
    int to_occurs = 0;        // hyperlink types
    int globalness = VOB_GLOBALNESS_AS_IS;
    int master_kind = VOB_MASTER_NULL;
    int reserved = 0;
    const vob_dbid_t* attypes = nullptr;  // hyperlink types
    int count = 0;
};

// Checks the shape and sets def's occurrences, shared flag and (hyperlink
// types) attribute types from it; def is the current type or a new one.
void apply_shape(vdstore::Vob& vob, vdstore::TypeRec& def, const Shape& shape);
// The fault-plan detail of a create or redefinition.
std::string shape_detail(const Shape& shape);

// Removes the type of the meta-type with the dbid (call: its fault point).
int delete_type(const char* call, vob_handle_t vob, vob_dbid_t dbid, int mtype, int rmall);

}  // namespace vdclient
