// Runs once per time zone: VDBASE_TEST_ZONE names the case table, TZ the zone.
#include "date.h"
#include "core/faultplan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

// One suite name per zone, so the two programs' tests have distinct names.
#ifndef DATE_SUITE
#define DATE_SUITE DateTest
#endif

namespace {

constexpr int64_t kWinter = 1797652444;  // 2026-12-19 03:54:04 UTC, a Saturday
constexpr int64_t kSummer = 1782907200;  // 2026-07-01 12:00:00 UTC

struct Zone {
    const char* name;
    const char* long_winter;
    const char* token_winter;
    const char* token_summer;
    const char* short_winter;
    int64_t offset_winter;  // seconds east of UTC
};

// Both rows describe the same two instants. In the second, winter is one hour ahead of UTC,
// 03:54:04 becoming 04:54:04, and summer is two hours ahead, 12:00 becoming 14:00.
const Zone kZones[] = {
    {"utc", "Saturday, 19 December 2026 03:54:04 UTC", "19-Dec-2026.03:54:04", "01-Jul-2026.12:00:00",
     "19-Dec-26.03:54", 0},
    {"cet", "Saturday, 19 December 2026 04:54:04 CET", "19-Dec-2026.04:54:04", "01-Jul-2026.14:00:00",
     "19-Dec-26.04:54", 3600},
};

// A missing or unknown zone name records a failure but still returns the first row, so the callers
// always have a valid reference.
const Zone& zone() {
    const char* z = std::getenv("VDBASE_TEST_ZONE");
    for (const auto& c : kZones)
        if (z && std::strcmp(z, c.name) == 0) return c;
    ADD_FAILURE() << "VDBASE_TEST_ZONE not set";
    return kZones[0];
}

// Building a std::string from a null pointer is undefined, so a null result becomes a text that
// simply fails the comparison.
std::string s(const char* p) { return p ? p : "(null)"; }

}  // namespace

TEST(DATE_SUITE, FormatsFollowTheZone) {
    const Zone& z = zone();
    EXPECT_EQ(s(date_fmt_long_date_time(kWinter)), z.long_winter);
    EXPECT_EQ(s(date_fmt_token_date_time(kWinter)), z.token_winter);
    EXPECT_EQ(s(date_fmt_token_date_time(kSummer)), z.token_summer);  // daylight saving in summer
    EXPECT_EQ(s(date_fmt_short_date_time(kWinter)), z.short_winter);
    // The first 17 characters are the 11 of the date, the dot and the 5 of hours and minutes.
    EXPECT_EQ(s(date_fmt_token_short_date_time(kWinter)), std::string(z.token_winter).substr(0, 17));
    EXPECT_EQ(s(date_fmt_token_date(kWinter)), "19-Dec-2026");
    EXPECT_EQ(s(date_fmt_short_date(kWinter)), "19-Dec-26");
    // Position 12 is just after the dot, so the short time is expected to include the seconds.
    EXPECT_EQ(s(date_fmt_short_time(kWinter)), std::string(z.token_winter).substr(12));

    // ls form: time of day for recent dates, the year for old ones.
    const int64_t now = unix_nt_time(nullptr);
    std::string recent = s(date_fmt_ls_date_time(now - 3600));
    EXPECT_EQ(recent.size(), 12u) << recent;
    // In a form like "Dec 19 03:54" the colon is character 9 of 12; a year would leave no colon
    // there.
    EXPECT_EQ(recent[9], ':') << recent;
    // Going back 3 * 365 = 1095 days crosses 29 February 2024, so the date is 20 December and not
    // the 19th.
    EXPECT_EQ(s(date_fmt_ls_date_time(kWinter - 3 * 365 * 86400LL)), "Dec 20  2023");
}

TEST(DATE_SUITE, ParsesLocalUtcAndZonedTexts) {
    const Zone& z = zone();
    // The utc switch matters only for texts without a zone: 22:54:04-0500 is 03:54:04 UTC on the
    // next day even with the switch on. Missing parts count as zero, hence 4 seconds less without
    // seconds and 14044 less without a time.
    struct { const char* text; int utc; int64_t expect; } cases[] = {
        {z.token_winter, 0, kWinter},
        {"19-dec-2026.03:54:04", 1, kWinter},
        {"  19-Dec-2026.03:54:04 ", 1, kWinter},
        {"19-Dec-26.03:54", 1, kWinter - 4},
        {"19-Dec-2026", 1, kWinter - (3 * 3600 + 54 * 60 + 4)},
        {"2026-12-19T03:54:04Z", 0, kWinter},
        {"2026-12-19 12:54:04+09:00", 0, kWinter},
        {"2026-12-18T22:54:04-0500", 1, kWinter},
        {"2026-07-01 12:00", 1, kSummer},
    };
    for (const auto& c : cases) {
        int64_t out = -1;
        EXPECT_EQ(date_str_to_time2(c.text, c.utc, &out), 0) << c.text;
        EXPECT_EQ(out, c.expect) << c.text;
    }
    // Local midnight of the winter day.
    int64_t out = 0;
    ASSERT_EQ(date_str_to_time2("19-Dec-2026", 0, &out), 0);
    // Midnight comes earlier in zones east of UTC, so the offset is subtracted: 3600 seconds for
    // the second row.
    EXPECT_EQ(out, kWinter - (3 * 3600 + 54 * 60 + 4) - z.offset_winter);
    // Every token form parses back to itself.
    ASSERT_EQ(date_str_to_time2(date_fmt_token_date_time(kSummer), 0, &out), 0);
    // With the second zone the text reads 14:00:00, which gives this instant only if the summer
    // offset of 7200 seconds is applied.
    EXPECT_EQ(out, kSummer);
    int64_t now = 0;
    ASSERT_EQ(date_str_to_time2("now", 0, &now), 0);
    // A loose bound: any clock later than 1 July 2025 passes.
    EXPECT_GT(now, kSummer - 365 * 86400LL);
}

TEST(DATE_SUITE, RejectsBadTextsWithoutWriting) {
    // The list includes values that must not roll over, such as 31 February, hour 25 and month 13,
    // besides a trailing character and a zone offset of a single digit.
    for (const char* bad : {"", "   ", "garbage", "31-Feb-2026", "19-Dex-2026", "19-Dec-2026.25:00",
                            "19-Dec-2026.03:54:04x", "2026-12-19T03:54+9", "2026-13-01"}) {
        // A value no parser run would leave by chance, so a write before the rejection shows up.
        int64_t out = 42;
        EXPECT_EQ(date_str_to_time2(bad, 0, &out), TBS_ST_INVALID) << bad;
        EXPECT_EQ(out, 42) << bad;
    }
    int64_t out = 0;
    EXPECT_EQ(date_str_to_time2(nullptr, 0, &out), TBS_ST_INVALID);
}
