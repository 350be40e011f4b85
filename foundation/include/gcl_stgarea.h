// Handle over one storage area of the base services, deleted with its last
// handle.
#pragma once

#include <cstddef>

#include "gcl_handle.h"
#include "stg.h"

class GCL_StgAreaRep : public GCL_Body {
public:
    explicit GCL_StgAreaRep(size_t size);
    GCL_StgAreaRep(const GCL_StgAreaRep&) = delete;
    GCL_StgAreaRep& operator=(const GCL_StgAreaRep&) = delete;
    ~GCL_StgAreaRep() override;

    bool equals(const GCL_Body* other) const override;
    stg_area_t area() const { return area_; }

private:
    stg_area_t area_;
};

class GCL_StgArea : public GCL_Handle<GCL_StgAreaRep> {
public:
    // A new area from the base services; users in the object library ask
    // for 4096 bytes.
    explicit GCL_StgArea(size_t size);
    GCL_StgArea(const GCL_StgArea& other) = default;
    GCL_StgArea& operator=(const GCL_StgArea& other) {
        GCL_Handle<GCL_StgAreaRep>::operator=(other);
        return *this;
    }

    // The area handle for calls that take one; null when it could not be made.
    stg_area_t area() const { return rep() ? rep()->area() : nullptr; }
};
