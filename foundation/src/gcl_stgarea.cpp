/*
 * Ties a storage area's lifetime to a counted body, which equals another only when both hold the
 * same area.
 */
#include "gcl_stgarea.h"

GCL_StgAreaRep::GCL_StgAreaRep(size_t size) : area_(stg_create_area(size)) {}

GCL_StgAreaRep::~GCL_StgAreaRep() { stg_delete_area(&area_); }

bool GCL_StgAreaRep::equals(const GCL_Body* other) const {
    const auto* o = dynamic_cast<const GCL_StgAreaRep*>(other);
    return o && o->area_ == area_;
}

GCL_StgArea::GCL_StgArea(size_t size) : GCL_Handle<GCL_StgAreaRep>(new GCL_StgAreaRep(size)) {}
