/*
 * Converts between a count of seconds since the start of 1970 in UTC, kept in t_, and calendar
 * fields. Reading goes through break_down, and the field getters all use local time. Building goes
 * the other way through the static Time, which does its own day arithmetic and subtracts the local
 * offset found by TimeZoneOffset. The month and year steps move t_ by whole days of 86400 seconds
 * and read the calendar afresh at each step.
 */
#include "adt_time.h"

#include <cstring>
#include <ostream>

#include "adt_exception.h"
#include "date.h"

namespace {

// LocalTime hands out a pointer to this buffer, so a later local breakdown in the same thread,
// even of another object, overwrites the result. UTC has its own buffer, so one of each can be
// held together.
thread_local struct tm t_local;
thread_local struct tm t_gm;

const struct tm* break_down(int64_t seconds, bool utc, struct tm& out) {
    const time_t t = static_cast<time_t>(seconds);
    if (static_cast<int64_t>(t) != seconds) return nullptr;
    if (utc) return gmtime_r(&t, &out);
    // localtime_r need not read the TZ setting by itself, so tzset comes first.
    tzset();
    return localtime_r(&t, &out);
}

// Rounds down where plain division rounds towards zero: -1 / 4 gives -1, not 0. Time needs this
// for year 0, where leaps_through receives -1.
int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Leap years from year 1 up to y (negative counts for years before 1).
int64_t leaps_through(int64_t y) { return floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400); }

// Whole days from the breakdown b to the breakdown a, one day apart at most.
int64_t day_step(const struct tm& a, const struct tm& b) {
    // The year decides first because tm_yday restarts at 0: 1 January against 31 December is one
    // day on, not 364 back.
    if (a.tm_year != b.tm_year) return a.tm_year > b.tm_year ? 1 : -1;
    return a.tm_yday - b.tm_yday;
}

}  // namespace

ADT_CTime::ADT_CTime() : t_(unix_nt_time(nullptr)) {}

ADT_CTime::ADT_CTime(uint32_t hour, uint32_t minute, uint32_t second, bool dst) : t_(0) {
    Set(hour, minute, second, dst);
}

ADT_CTime::ADT_CTime(uint32_t month, uint32_t day, uint32_t year, uint32_t hour, uint32_t minute,
                     uint32_t second, bool dst)
    : t_(Time(month, day, year, hour, minute, second, dst)) {}

int64_t ADT_CTime::SetNow() { return t_ = unix_nt_time(nullptr); }

int64_t ADT_CTime::Set(uint32_t hour, uint32_t minute, uint32_t second, bool dst) {
    const ADT_CTime now;
    const struct tm& tm = now.local("ADT_CTime::Set");
    return t_ = Time(static_cast<uint32_t>(tm.tm_mon + 1), static_cast<uint32_t>(tm.tm_mday),
                     static_cast<uint32_t>(tm.tm_year + 1900), hour, minute, second, dst);
}

int64_t ADT_CTime::Set(uint32_t month, uint32_t day, uint32_t year, uint32_t hour, uint32_t minute,
                       uint32_t second, bool dst) {
    return t_ = Time(month, day, year, hour, minute, second, dst);
}

const struct tm* ADT_CTime::LocalTime() const { return break_down(t_, false, t_local); }

const struct tm* ADT_CTime::GmTime() const { return break_down(t_, true, t_gm); }

const struct tm& ADT_CTime::local(const char* who) const {
    const struct tm* tm = LocalTime();
    // This check must not return when tm is null, since the next line dereferences it; who carries
    // the name of the calling method.
    adt_require<Storage_Error>(tm != nullptr, who);
    return *tm;
}

uint32_t ADT_CTime::Year() const { return static_cast<uint32_t>(local("ADT_CTime::Year").tm_year + 1900); }
uint32_t ADT_CTime::Month() const { return static_cast<uint32_t>(local("ADT_CTime::Month").tm_mon + 1); }
uint32_t ADT_CTime::MonthIndex() const { return static_cast<uint32_t>(local("ADT_CTime::MonthIndex").tm_mon); }
uint32_t ADT_CTime::MonthOfQuarter() const {
    return static_cast<uint32_t>(local("ADT_CTime::MonthOfQuarter").tm_mon % 3 + 1);
}
uint32_t ADT_CTime::Day() const { return static_cast<uint32_t>(local("ADT_CTime::Day").tm_mday); }
uint32_t ADT_CTime::DayOfWeek() const { return static_cast<uint32_t>(local("ADT_CTime::DayOfWeek").tm_wday); }
uint32_t ADT_CTime::DayOfYear() const { return static_cast<uint32_t>(local("ADT_CTime::DayOfYear").tm_yday); }
uint32_t ADT_CTime::Hour() const { return static_cast<uint32_t>(local("ADT_CTime::Hour").tm_hour); }
uint32_t ADT_CTime::Minute() const { return static_cast<uint32_t>(local("ADT_CTime::Minute").tm_min); }
uint32_t ADT_CTime::Second() const { return static_cast<uint32_t>(local("ADT_CTime::Second").tm_sec); }
bool ADT_CTime::IsPM() const { return local("ADT_CTime::IsPM").tm_hour > 11; }
bool ADT_CTime::IsDST() const { return local("ADT_CTime::IsDST").tm_isdst > 0; }

// Each step adds the length of the month the date is then in. 15 January moves 31 days to 15
// February; the day is not clamped, so 31 January runs on to 3 March in a common year.
void ADT_CTime::AddMonths(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        const struct tm& tm = local("ADT_CTime::AddMonths");
        t_ += int64_t(86400) *
              DaysInMonth(static_cast<uint32_t>(tm.tm_mon + 1), static_cast<uint32_t>(tm.tm_year + 1900));
    }
}

void ADT_CTime::SubtractMonths(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        const struct tm& tm = local("ADT_CTime::SubtractMonths");
        const uint32_t month = static_cast<uint32_t>(tm.tm_mon + 1);
        // The step back takes the length of the preceding month; for January that is December, 31
        // days or 2678400 seconds.
        if (month == 1) t_ -= 2678400;
        else t_ -= int64_t(86400) * DaysInMonth(month - 1, static_cast<uint32_t>(tm.tm_year + 1900));
    }
}

void ADT_CTime::AddYears(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        const struct tm& tm = local("ADT_CTime::AddYears");
        t_ += int64_t(86400) * DaysInYear(static_cast<uint32_t>(tm.tm_year + 1900));
    }
}

void ADT_CTime::SubtractYears(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        const struct tm& tm = local("ADT_CTime::SubtractYears");
        t_ -= int64_t(86400) * DaysInYear(static_cast<uint32_t>(tm.tm_year + 1900 - 1));
    }
}

bool ADT_CTime::IsLeapYear(uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

uint32_t ADT_CTime::DaysInMonth(uint32_t month, uint32_t year) {
    switch (month) {
    case 2: return IsLeapYear(year) ? 29 : 28;
    case 4: case 6: case 9: case 11: return 30;
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
    default: return 0;
    }
}

uint32_t ADT_CTime::DaysInYear(uint32_t year) { return IsLeapYear(year) ? 366 : 365; }

int64_t ADT_CTime::Time(uint32_t month, uint32_t day, uint32_t year, uint32_t hour, uint32_t minute,
                        uint32_t second, bool dst) {
    int64_t t = -TimeZoneOffset();
    const int64_t years = int64_t(year) - 1970;
    // Counts only the leap days of completed years: 1972 gets 0 and 1973 gets 1. The 29 February
    // of the year itself comes in through DaysInMonth below.
    const int64_t leaps = leaps_through(int64_t(year) - 1) - leaps_through(1969);
    t += years * 31536000 + leaps * 86400;
    // Months are not rejected: 13 adds all twelve months and so means January of the next year,
    // and larger values count as 13. Testing m + 1 lets month 0 add nothing, like January, where
    // last_month - 1 would wrap.
    const uint32_t last_month = month > 13 ? 13 : month;
    for (uint32_t m = 1; m + 1 <= last_month; ++m) t += int64_t(DaysInMonth(m, year)) * 86400;
    t += (((int64_t(day) - 1) * 24 + hour) * 60 + minute) * 60 + second;
    // A daylight-saving clock runs an hour ahead, so the same reading lies an hour earlier.
    if (dst) t -= 3600;
    return t;
}

int64_t ADT_CTime::TimeZoneOffset() {
    struct tm lt, gt;
    // Compares both breakdowns of noon UTC on 1 January 1970, so the result is the offset of that
    // day, whatever date Time converts. At UTC+13 local time is 01:00 on the next day: 86400 +
    // 3600 - 43200 = 46800 seconds.
    if (!break_down(43200, false, lt) || !break_down(43200, true, gt)) return 0;
    return day_step(lt, gt) * 86400 + (int64_t(lt.tm_hour) * 60 + lt.tm_min) * 60 -
           (int64_t(gt.tm_hour) * 60 + gt.tm_min) * 60;
}

std::ostream& operator<<(std::ostream& out, const ADT_CTime& t) {
    const struct tm* tm = t.LocalTime();
    if (!tm) return out;
    char buf[64];
    if (!asctime_r(tm, buf)) return out;
    const size_t n = std::strlen(buf);
    // Stops one short to leave out the newline that ends asctime_r's text.
    for (size_t i = 0; i + 1 < n; ++i) out.put(buf[i]);
    return out;
}
