/*
 * Keeps the reference count inside the shared body itself and prints a body through its handle.
 */
#include "gcl_handle.h"

#include <ostream>

#include "gcl_debug.h"

GCL_Body::~GCL_Body() = default;

void GCL_Body::retain() { ++count_; }

void GCL_Body::release() {
    // Only the step from one to zero deletes; count_ must not be read after that.
    const int32_t was = count_;
    --count_;
    if (was == 1) delete this;
}

int32_t GCL_Body::refcount() const { return count_; }

bool GCL_Body::is_null() const { return true; }

void GCL_Body::print(std::ostream& out) const {
    GCL_IndentBlock block(nullptr);
    gcl_write_indent(out);
    out << "Reference Count: " << count_ << "\n";
}

std::ostream& operator<<(std::ostream& out, const GCL_HandleBase& handle) {
    if (handle.body()) handle.body()->print(out);
    return out;
}
