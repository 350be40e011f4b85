/*
 * Turns date text into a stored count of seconds and prints that count through a set of C
 * formatters. The printing methods all pass their own formatter to one helper, which gives them
 * the same treatment of zero.
 */
#include "gcl_datetime.h"

#include "date.h"

namespace {
GCL_String format(int64_t seconds, const char* (*fmt)(int64_t)) {
    // A count of zero prints as empty text and never reaches the formatter.
    if (seconds == 0) return GCL_String("");
    return GCL_String(fmt(seconds));
}
}  // namespace

GCL_DateTime::GCL_DateTime(GCL_Status& status, const GCL_String& text, bool flag) : t_(int64_t(0)) {
    int64_t out = 0;
    // On failure t_ is still set below, from zero unless the parser has written to out.
    if (date_str_to_time2(text.chars(), flag ? 1 : 0, &out) != 0) status.set_code(1001);
    else status.set_code(0);
    t_.Set(out);
}

GCL_String GCL_DateTime::long_date_time() const { return format(seconds(), date_fmt_long_date_time); }
GCL_String GCL_DateTime::short_date_time() const { return format(seconds(), date_fmt_short_date_time); }
GCL_String GCL_DateTime::short_date() const { return format(seconds(), date_fmt_short_date); }
GCL_String GCL_DateTime::short_time() const { return format(seconds(), date_fmt_short_time); }
GCL_String GCL_DateTime::ls_date_time() const { return format(seconds(), date_fmt_ls_date_time); }
GCL_String GCL_DateTime::token_date_time() const { return format(seconds(), date_fmt_token_date_time); }
GCL_String GCL_DateTime::token_short_date_time() const {
    return format(seconds(), date_fmt_token_short_date_time);
}
GCL_String GCL_DateTime::token_date() const { return format(seconds(), date_fmt_token_date); }
