// The libraries' date-time value: 0 means unset; parsed and formatted by the
// base services' date functions.
#pragma once

#include <cstdint>

#include "adt_time.h"
#include "gcl_status.h"
#include "gcl_string.h"

class GCL_DateTime {
public:
    GCL_DateTime() : t_(int64_t(0)) {}
    explicit GCL_DateTime(int64_t seconds) : t_(seconds) {}
    // Parses the text (flag: the text is in UTC); 1001 when it does not parse,
    // the value then stays unset.
    GCL_DateTime(GCL_Status& status, const GCL_String& text, bool flag);
    GCL_DateTime(const GCL_DateTime&) = default;
    GCL_DateTime& operator=(const GCL_DateTime&) = default;

    bool is_set() const { return t_.Seconds() != 0; }
    int64_t seconds() const { return t_.Seconds(); }
    const ADT_CTime& time() const { return t_; }

    bool operator==(const GCL_DateTime& o) const { return t_ == o.t_; }
    bool operator!=(const GCL_DateTime& o) const { return t_ != o.t_; }

    // The base services' eight forms; empty when unset.
    GCL_String long_date_time() const;
    GCL_String short_date_time() const;
    GCL_String short_date() const;
    GCL_String short_time() const;
    GCL_String ls_date_time() const;
    GCL_String token_date_time() const;
    GCL_String token_short_date_time() const;
    GCL_String token_date() const;

private:
    ADT_CTime t_;
};
