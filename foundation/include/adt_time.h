// A point in time as signed 64-bit seconds since 1970-01-01 00:00:00 UTC,
// with calendar fields of the local breakdown and span arithmetic.
#pragma once

#include <cstdint>
#include <ctime>
#include <iosfwd>

class ADT_CTime {
public:
    // Now.
    ADT_CTime();
    explicit ADT_CTime(int64_t seconds) : t_(seconds) {}
    // Today's local date at the given time.
    ADT_CTime(uint32_t hour, uint32_t minute, uint32_t second, bool dst);
    ADT_CTime(uint32_t month, uint32_t day, uint32_t year, uint32_t hour, uint32_t minute, uint32_t second,
              bool dst);
    ADT_CTime(const ADT_CTime&) = default;
    ADT_CTime& operator=(const ADT_CTime&) = default;

    int64_t SetNow();
    int64_t Set(int64_t seconds) { return t_ = seconds; }
    int64_t Set(uint32_t hour, uint32_t minute, uint32_t second, bool dst);
    int64_t Set(uint32_t month, uint32_t day, uint32_t year, uint32_t hour, uint32_t minute, uint32_t second,
                bool dst);

    bool operator==(const ADT_CTime& o) const { return t_ == o.t_; }
    bool operator!=(const ADT_CTime& o) const { return t_ != o.t_; }
    bool operator<(const ADT_CTime& o) const { return t_ < o.t_; }
    bool operator<=(const ADT_CTime& o) const { return t_ <= o.t_; }
    bool operator>(const ADT_CTime& o) const { return t_ > o.t_; }
    bool operator>=(const ADT_CTime& o) const { return t_ >= o.t_; }
    bool IsBetween(const ADT_CTime& low, const ADT_CTime& high) const { return low.t_ <= t_ && t_ <= high.t_; }
    static ADT_CTime Max(const ADT_CTime& a, const ADT_CTime& b) { return a > b ? a : b; }
    static ADT_CTime Min(const ADT_CTime& a, const ADT_CTime& b) { return a < b ? a : b; }

    int64_t Seconds() const { return t_; }
    // The breakdown into local time (UTC), kept per thread until the next
    // call; null when the value cannot be broken down.
    const struct tm* LocalTime() const;
    const struct tm* GmTime() const;

    uint32_t Year() const;
    uint32_t Month() const;
    uint32_t MonthIndex() const;
    uint32_t MonthOfQuarter() const;
    uint32_t Day() const;
    uint32_t DayOfWeek() const;
    uint32_t DayOfYear() const;
    uint32_t Hour() const;
    uint32_t Minute() const;
    uint32_t Second() const;
    bool IsPM() const;
    bool IsDST() const;

    void AddSeconds(uint32_t n) { t_ += n; }
    void SubtractSeconds(uint32_t n) { t_ -= n; }
    void AddMinutes(uint32_t n) { t_ += int64_t(60) * n; }
    void SubtractMinutes(uint32_t n) { t_ -= int64_t(60) * n; }
    void AddHours(uint32_t n) { t_ += int64_t(3600) * n; }
    void SubtractHours(uint32_t n) { t_ -= int64_t(3600) * n; }
    void AddDays(uint32_t n) { t_ += int64_t(86400) * n; }
    void SubtractDays(uint32_t n) { t_ -= int64_t(86400) * n; }
    void AddWeeks(uint32_t n) { t_ += int64_t(604800) * n; }
    void SubtractWeeks(uint32_t n) { t_ -= int64_t(604800) * n; }
    // Calendar steps: each adds (subtracts) the length of the current
    // (previous) month or year of the local breakdown.
    void AddMonths(uint32_t n);
    void SubtractMonths(uint32_t n);
    void AddYears(uint32_t n);
    void SubtractYears(uint32_t n);

    static bool IsLeapYear(uint32_t year);
    // 0 for a month outside 1-12.
    static uint32_t DaysInMonth(uint32_t month, uint32_t year);
    static uint32_t DaysInYear(uint32_t year);
    // Seconds since 1970 UTC of a local date and time.
    static int64_t Time(uint32_t month, uint32_t day, uint32_t year, uint32_t hour, uint32_t minute,
                        uint32_t second, bool dst);
    // Offset of local time from UTC at noon UTC on 1970-01-01, from days,
    // hours and minutes (east positive).
    static int64_t TimeZoneOffset();

private:
    const struct tm& local(const char* who) const;
    int64_t t_;
};

// The local time as asctime gives it, without the line end.
std::ostream& operator<<(std::ostream& out, const ADT_CTime& t);
