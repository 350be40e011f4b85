// Time values and date-time values. Registered once per time zone: the
// variable TLVD_TEST_TZ_OFFSET gives the zone's offset from UTC in seconds
// (whole hours, no daylight saving).
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <sstream>
#include <string>

#include "adt_time.h"
#include "date.h"
#include "gcl_datetime.h"
#include "core/faultplan.h"
#include "site_fixture.h"

namespace {

// An unset variable means UTC. Text that is not a number also gives 0, as atoll does.
int64_t zone() {
    const char* v = std::getenv("TLVD_TEST_TZ_OFFSET");
    return v ? std::atoll(v) : 0;
}

constexpr int64_t kMarch2000Utc = 951868800;  // 2000-03-01 00:00:00 UTC

TEST(Time, CalendarHelpers) {
    // The years cover each branch of the Gregorian rule: 1900 and 2100 divide by 100 but not by
    // 400, 2000 divides by 400, and 2004 divides by 4 alone.
    const struct { uint32_t year; bool leap; } leaps[] = {{1900, false}, {2000, true}, {2004, true}, {2100, false}, {2001, false}};
    for (auto c : leaps) EXPECT_EQ(ADT_CTime::IsLeapYear(c.year), c.leap) << c.year;
    EXPECT_EQ(ADT_CTime::DaysInYear(2000), 366u);
    EXPECT_EQ(ADT_CTime::DaysInYear(1999), 365u);
    // Months outside 1 to 12 give 0 days instead of an error, so a sum over months can run past
    // December without harm.
    const struct { uint32_t month, year, days; } months[] = {
        {2, 2000, 29}, {2, 1900, 28}, {4, 1999, 30}, {6, 2000, 30}, {9, 1, 30}, {11, 5, 30},
        {1, 2000, 31}, {12, 2000, 31}, {0, 2000, 0}, {13, 2000, 0}};
    for (auto c : months) EXPECT_EQ(ADT_CTime::DaysInMonth(c.month, c.year), c.days) << c.month << "/" << c.year;
}

TEST(Time, TimeOfLocalDates) {
    EXPECT_EQ(ADT_CTime::TimeZoneOffset(), zone());
    // The offset is positive east of UTC, so local midnight comes earlier there: at an offset of
    // 3600 the result is one hour below the UTC value.
    EXPECT_EQ(ADT_CTime::Time(3, 1, 2000, 0, 0, 0, false), kMarch2000Utc - zone());
    // The daylight flag takes off one further hour, because a clock set forward reads an hour more
    // at the same instant.
    EXPECT_EQ(ADT_CTime::Time(3, 1, 2000, 0, 0, 0, true), kMarch2000Utc - zone() - 3600);
    EXPECT_EQ(ADT_CTime::Time(1, 1, 1970, 0, 0, 0, false), -zone());
    // Hour 24 runs on into the next day, and 2001 is no leap year, so February 28 is followed by
    // March 1.
    EXPECT_EQ(ADT_CTime::Time(2, 28, 2001, 24, 0, 0, false), ADT_CTime::Time(3, 1, 2001, 0, 0, 0, false));
    // Seconds are not limited to 59: 90061 is one day, one hour, one minute and one second, and is
    // simply added.
    EXPECT_EQ(ADT_CTime::Time(1, 1, 1970, 0, 0, 90061, false), 90061 - zone());
    // Local midnights on both sides of 1970, with their UTC seconds.
    const struct { uint32_t month, day, year; int64_t utc; } dates[] = {
        {3, 1, 1960, -310435200},    {3, 1, 1961, -278899200},     {12, 31, 1969, -86400},
        {2, 29, 1968, -58060800},    {1, 1, 1900, -2208988800},    {1, 1, 1, -62135596800},
        {1, 1, 0, -62167219200},     {1, 19, 2038, 2147472000},    {3, 1, 2000, kMarch2000Utc}};
    // The dates before 1970 need leap days counted backwards, and year 0 counts as a leap year:
    // its January 1 lies 366 days before that of year 1.
    for (const auto& d : dates)
        EXPECT_EQ(ADT_CTime::Time(d.month, d.day, d.year, 0, 0, 0, false), d.utc - zone())
            << d.year << "-" << d.month << "-" << d.day;
    // Takes a time before 1970 back through the local breakdown, where the seconds are negative.
    const ADT_CTime sixties(3, 1, 1960, 12, 0, 0, false);
    EXPECT_EQ(sixties.Year(), 1960u);
    EXPECT_EQ(sixties.Month(), 3u);
    EXPECT_EQ(sixties.Day(), 1u);
    // Months past 12 add nothing for themselves.
    EXPECT_EQ(ADT_CTime::Time(14, 1, 1970, 0, 0, 0, false), 365 * 86400 - zone());
    ADT_CTime t(3, 1, 2000, 0, 0, 0, false);
    EXPECT_EQ(t.Seconds(), kMarch2000Utc - zone());
    // Set returns the new value as well as storing it. One o'clock local on the first day is 3600
    // less the offset.
    EXPECT_EQ(t.Set(1, 1, 1970, 1, 0, 0, false), 3600 - zone());
}

TEST(Time, FieldsOfTheLocalBreakdown) {
    // 2001-07-04 15:30:45 local.
    const ADT_CTime t(7, 4, 2001, 15, 30, 45, false);
    EXPECT_EQ(t.Year(), 2001u);
    EXPECT_EQ(t.Month(), 7u);
    // Counted from 0, unlike Month.
    EXPECT_EQ(t.MonthIndex(), 6u);
    // Counted from 1 within the quarter: July is the first month of its quarter and September the
    // third.
    EXPECT_EQ(t.MonthOfQuarter(), 1u);
    EXPECT_EQ(t.Day(), 4u);
    EXPECT_EQ(t.DayOfWeek(), 3u);  // a Wednesday
    // Counted from 0: the first six months of 2001 have 181 days, so July 4 is the 185th day and
    // has index 184.
    EXPECT_EQ(t.DayOfYear(), 184u);
    EXPECT_EQ(t.Hour(), 15u);
    EXPECT_EQ(t.Minute(), 30u);
    EXPECT_EQ(t.Second(), 45u);
    EXPECT_TRUE(t.IsPM());
    EXPECT_FALSE(t.IsDST());
    EXPECT_FALSE(ADT_CTime(7, 4, 2001, 11, 59, 0, false).IsPM());
    EXPECT_EQ(ADT_CTime(9, 1, 2001, 0, 0, 0, false).MonthOfQuarter(), 3u);
    // Must stop the test when null, because the next check reads through the pointer.
    ASSERT_NE(t.GmTime(), nullptr);
    // The added day keeps the sum positive and the modulo removes it again. At an offset of -36000
    // the sum is 178245 seconds, or 49 whole hours, which leaves hour 1 of the next UTC day.
    EXPECT_EQ(t.GmTime()->tm_hour, static_cast<int>((15 * 3600 + 30 * 60 + 45 - zone() + 86400) / 3600 % 24));
}

// Each unit is added once and taken off once, in opposite order, so an error in the size of one
// unit shows in the first sum and a mismatch between a pair shows in the second.
TEST(Time, SpanArithmetic) {
    ADT_CTime t(int64_t(1000000));
    t.AddSeconds(5);
    t.AddMinutes(2);
    t.AddHours(1);
    t.AddDays(1);
    t.AddWeeks(1);
    EXPECT_EQ(t.Seconds(), 1000000 + 5 + 120 + 3600 + 86400 + 604800);
    t.SubtractWeeks(1);
    t.SubtractDays(1);
    t.SubtractHours(1);
    t.SubtractMinutes(2);
    t.SubtractSeconds(5);
    EXPECT_EQ(t.Seconds(), 1000000);
    t.SubtractDays(UINT32_MAX);  // 64-bit arithmetic
    // The product is about 3.7e14 seconds, far beyond 32 bits. The int64_t on the left makes the
    // expected value 64-bit too.
    EXPECT_EQ(t.Seconds(), 1000000 - int64_t(86400) * UINT32_MAX);
}

// Year first, while the ADT_CTime constructor takes month, day, year. Code that passes one to the
// other must reorder the fields.
struct Date {
    uint32_t year, month, day;
};

Date date_of(const ADT_CTime& t) { return {t.Year(), t.Month(), t.Day()}; }

// The hour is checked against noon, the time CalendarSteps starts from, so a step must move by
// whole days.
void expect_date(const ADT_CTime& t, Date d) {
    EXPECT_EQ(t.Year(), d.year);
    EXPECT_EQ(t.Month(), d.month);
    EXPECT_EQ(t.Day(), d.day);
    EXPECT_EQ(t.Hour(), 12u);
}

// Month and year steps add real day counts and don't keep the day of the month.
TEST(Time, CalendarSteps) {
    using Step = void (ADT_CTime::*)(uint32_t);
    // One month from January 31 adds January's 31 days and lands on March 3. A year from
    // 2000-03-01 adds the 366 days of 2000 and lands on March 2, and a year back from 2001-03-01
    // takes the same 366 off and lands on February 29. A step of 0 changes nothing.
    const struct {
        Date from;
        Step step;
        uint32_t n;
        Date to;
    } cases[] = {
        {{2001, 1, 31}, &ADT_CTime::AddMonths, 1, {2001, 3, 3}},
        {{2001, 3, 15}, &ADT_CTime::SubtractMonths, 1, {2001, 2, 15}},
        {{2001, 1, 15}, &ADT_CTime::SubtractMonths, 1, {2000, 12, 15}},
        {{2000, 3, 1}, &ADT_CTime::AddYears, 1, {2001, 3, 2}},
        {{2001, 3, 1}, &ADT_CTime::SubtractYears, 1, {2000, 2, 29}},
        {{2001, 1, 10}, &ADT_CTime::AddMonths, 3, {2001, 4, 10}},  // 31 + 28 + 31 days
        {{2001, 4, 10}, &ADT_CTime::SubtractMonths, 0, {2001, 4, 10}},
    };
    for (const auto& c : cases) {
        ADT_CTime t(c.from.month, c.from.day, c.from.year, 12, 0, 0, false);
        (t.*c.step)(c.n);
        // Names the failing row, since the checks in expect_date all report the same source lines.
        SCOPED_TRACE(testing::Message() << c.from.year << "-" << c.from.month << "-" << c.from.day << " n " << c.n);
        expect_date(t, c.to);
    }
}

TEST(Time, ComparisonsAndNow) {
    const ADT_CTime a(int64_t(10)), b(int64_t(20)), c(int64_t(10));
    EXPECT_TRUE(a < b && a <= c && b > a && b >= b && a == c && a != b);
    EXPECT_TRUE(a.IsBetween(a, b));
    // Both ends belong to the range.
    EXPECT_TRUE(b.IsBetween(a, b));
    EXPECT_FALSE(ADT_CTime(int64_t(21)).IsBetween(a, b));
    EXPECT_EQ(ADT_CTime::Max(a, b).Seconds(), 20);
    EXPECT_EQ(ADT_CTime::Min(a, b).Seconds(), 10);
    EXPECT_EQ(ADT_CTime::Max(a, c).Seconds(), 10);
    EXPECT_TRUE(ADT_CTime(int64_t(-5)) < ADT_CTime(int64_t(0)));  // signed

    // The clock is read before and after, so the two values are bounded without assuming how long
    // the calls take.
    const int64_t before = unix_nt_time(nullptr);
    ADT_CTime now;
    ADT_CTime set;
    set.SetNow();
    const int64_t after = unix_nt_time(nullptr);
    EXPECT_GE(now.Seconds(), before);
    EXPECT_LE(set.Seconds(), after);

    // Today's date at a given time.
    ADT_CTime today(12, 34, 56, false);
    const Date d = date_of(ADT_CTime());
    EXPECT_EQ(today.Hour(), 12u);
    EXPECT_EQ(today.Minute(), 34u);
    EXPECT_EQ(today.Second(), 56u);
    EXPECT_EQ(today.Day(), d.day);
}

// asctime ends its text with a line feed, which must not reach the stream. It also pads the day to
// a fixed width, hence the two blanks before the 1.
TEST(Time, PrintsAsctimeWithoutLineEnd) {
    std::ostringstream out;
    out << ADT_CTime(1, 1, 1970, 0, 0, 0, false);
    EXPECT_EQ(out.str(), "Thu Jan  1 00:00:00 1970");
    std::ostringstream none;
    // A time this large has a year that doesn't fit the breakdown's int, so there is no local
    // breakdown and nothing is printed.
    none << ADT_CTime(int64_t(INT64_MAX));
    EXPECT_EQ(none.str(), "");
    EXPECT_EQ(ADT_CTime(int64_t(INT64_MAX)).LocalTime(), nullptr);
}

TEST(TimeDeathTest, NullBreakdownIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ADT_CTime huge(int64_t(INT64_MAX));
    // Printing passes over a missing breakdown quietly, but a field has no value to return, so the
    // accessor reports the error and ends the process.
    EXPECT_EXIT(huge.Year(), testing::ExitedWithCode(1),
                "^EXCEPTION: Storage_Error \\(who: ADT_CTime::Year, what: object is null\\)$");
    // The step changes the object, so it needs a copy that isn't const.
    ADT_CTime h2 = huge;
    EXPECT_EXIT(h2.AddMonths(1), testing::ExitedWithCode(1), "Storage_Error \\(who: ADT_CTime::AddMonths");
}

TEST(DateTime, UnsetFormatsEmptyWithoutCalls) {
    tlvd::testing::ScopedSite site;
    // The fault plan also counts calls. Starting from zero lets the checks below show that the
    // formatters were not reached.
    ASSERT_EQ(tlvd_fault_reset(), 0);
    const GCL_DateTime unset;
    EXPECT_FALSE(unset.is_set());
    for (const GCL_String& s : {unset.long_date_time(), unset.short_date_time(), unset.short_date(),
                                unset.short_time(), unset.ls_date_time(), unset.token_date_time(),
                                unset.token_short_date_time(), unset.token_date()})
        EXPECT_STREQ(s.chars(), "");
    EXPECT_EQ(tlvd_fault_calls("verdane.date.fmt_long_date_time"), 0);
    EXPECT_EQ(tlvd_fault_calls("verdane.date.fmt_token_date"), 0);
}

TEST(DateTime, ParseAndFormat) {
    GCL_Status s;
    // The status starts with an error and a message, so the checks below show that a successful
    // parse clears both.
    s.set_code(5);
    s.add_message(GCL_String("old"));
    const GCL_DateTime utc(s, GCL_String("19-Dec-2026.03:54:04"), true);
    EXPECT_TRUE(s.is_ok());
    EXPECT_EQ(s.messages(), nullptr);
    // That is 20806 days of 86400 seconds plus 14044 seconds for 03:54:04. The true flag reads the
    // text as UTC, so the zone has no part in it.
    EXPECT_EQ(utc.seconds(), 1797652444);
    const GCL_DateTime local(s, GCL_String("19-Dec-2026.03:54:04"), false);
    // The same text read as local time differs by exactly the offset, and the token format gives
    // the text back unchanged.
    EXPECT_EQ(local.seconds(), 1797652444 - zone());
    EXPECT_STREQ(local.token_date_time().chars(), "19-Dec-2026.03:54:04");
    EXPECT_STREQ(local.token_short_date_time().chars(), "19-Dec-2026.03:54");
    EXPECT_STREQ(local.token_date().chars(), "19-Dec-2026");
    EXPECT_STREQ(local.short_date().chars(), "19-Dec-26");
    EXPECT_STREQ(local.short_time().chars(), "03:54:04");
    EXPECT_STREQ(local.short_date_time().chars(), "19-Dec-26.03:54");
    EXPECT_STREQ(local.short_date_time().chars(), date_fmt_short_date_time(local.seconds()));
    EXPECT_STREQ(local.long_date_time().chars(), date_fmt_long_date_time(local.seconds()));
    EXPECT_STREQ(local.ls_date_time().chars(), date_fmt_ls_date_time(local.seconds()));
    EXPECT_NE(local.long_date_time().length(), 0u);

    GCL_DateTime copy = local;
    EXPECT_TRUE(copy == local);
}

TEST(DateTime, FailedParseLeaves1001AndUnset) {
    tlvd::testing::ScopedSite site;
    GCL_Status s;
    const GCL_DateTime bad(s, GCL_String("not a date"), false);
    // A refused text and a failing parser call end alike: code 1001 in the status and a value that
    // stays unset.
    EXPECT_EQ(s.code(), 1001);
    EXPECT_FALSE(bad.is_set());
    tlvd_fault_reset();
    tlvd_fault_set("verdane.date.str_to_time2", 6, 1);
    const GCL_DateTime faulted(s, GCL_String("now"), false);
    // Confirms that the failure was injected, not caused by the text.
    EXPECT_EQ(tlvd_fault_fired("verdane.date.str_to_time2"), 1);
    EXPECT_EQ(s.code(), 1001);
    EXPECT_FALSE(faulted.is_set());
}

}  // namespace
