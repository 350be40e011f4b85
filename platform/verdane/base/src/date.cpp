// Dates: parsing and the eight formats, in the process's time zone.
#include "date.h"

#include "internal.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Turns seconds into text and text into seconds, using its own English name tables in both
// directions. The date_fmt functions all go through format, which breaks the time down with local
// and prints it into a buffer kept for that form. date_str_to_time2 trims the text, tries
// parse_token and then parse_iso, and converts the fields they filled with timegm or mktime.
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Reads three bytes without looking for the end, so a name must have at least three letters, as
// "May" just does.
std::string abbrev(const char* name) { return std::string(name, 3); }

// The round trip detects a time_t too narrow for the value; such a time is refused instead of
// wrapping to another date.
bool to_time_t(int64_t seconds, time_t& t) {
    t = static_cast<time_t>(seconds);
    return static_cast<int64_t>(t) == seconds;
}

bool local(int64_t seconds, struct tm& tm) {
    time_t t;
    if (!to_time_t(seconds, t)) return false;
    // localtime_r need not look at TZ itself, so a changed zone is picked up here. The range
    // checks that follow protect the indexing of kMonths and kDays.
    tzset();
    return localtime_r(&t, &tm) != nullptr && tm.tm_mon >= 0 && tm.tm_mon < 12 && tm.tm_wday >= 0 &&
           tm.tm_wday < 7;
}

enum class Form { Long, ShortDateTime, ShortDate, ShortTime, Ls, Token, TokenShort, TokenDate };

const char* format(const char* name, int slot, Form form, int64_t seconds) {
    // One row per form and thread: a text survives calls of the other forms, so two different
    // forms can be used in one print statement.
    thread_local char bufs[8][128];
    if (vdbase::enter(name)) return nullptr;
    struct tm tm{};
    if (!local(seconds, tm)) return nullptr;
    char* out = bufs[slot];
    const std::string mon = abbrev(kMonths[tm.tm_mon]);
    const long long year = static_cast<long long>(tm.tm_year) + 1900;
    // The remainder of a negative year is negative in C++; adding 100 and reducing again keeps two
    // digits. 2026 gives 26, and -5 gives 95.
    const int yy = static_cast<int>(((year % 100) + 100) % 100);
    int n = 0;
    switch (form) {
    case Form::Long: {
        char zone[64] = "";
        std::strftime(zone, sizeof zone, "%Z", &tm);
        n = std::snprintf(out, 128, "%s, %02d %s %lld %02d:%02d:%02d%s%s", kDays[tm.tm_wday], tm.tm_mday,
                          kMonths[tm.tm_mon], year, tm.tm_hour, tm.tm_min, tm.tm_sec, *zone ? " " : "", zone);
        break;
    }
    case Form::ShortDateTime:
        n = std::snprintf(out, 128, "%02d-%s-%02d.%02d:%02d", tm.tm_mday, mon.c_str(), yy, tm.tm_hour, tm.tm_min);
        break;
    case Form::ShortDate:
        n = std::snprintf(out, 128, "%02d-%s-%02d", tm.tm_mday, mon.c_str(), yy);
        break;
    case Form::ShortTime:
        n = std::snprintf(out, 128, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        break;
    case Form::Ls: {
        const int64_t now = static_cast<int64_t>(::time(nullptr));
        // 182 days are 15724800 seconds. Both bounds are exclusive, so a time exactly that far
        // from now is shown with its year.
        const int64_t half_year = 182LL * 86400;
        if (seconds > now - half_year && seconds < now + half_year)
            n = std::snprintf(out, 128, "%s %2d %02d:%02d", mon.c_str(), tm.tm_mday, tm.tm_hour, tm.tm_min);
        else
            n = std::snprintf(out, 128, "%s %2d  %lld", mon.c_str(), tm.tm_mday, year);
        break;
    }
    case Form::Token:
        n = std::snprintf(out, 128, "%02d-%s-%lld.%02d:%02d:%02d", tm.tm_mday, mon.c_str(), year, tm.tm_hour,
                          tm.tm_min, tm.tm_sec);
        break;
    case Form::TokenShort:
        n = std::snprintf(out, 128, "%02d-%s-%lld.%02d:%02d", tm.tm_mday, mon.c_str(), year, tm.tm_hour,
                          tm.tm_min);
        break;
    case Form::TokenDate:
        n = std::snprintf(out, 128, "%02d-%s-%lld", tm.tm_mday, mon.c_str(), year);
        break;
    }
    return n < 0 ? nullptr : out;
}

// Parses `rest` fully with strptime's format; answers false otherwise.
bool scan(const std::string& rest, const char* fmt, struct tm& tm) {
    const char* end = strptime(rest.c_str(), fmt, &tm);
    // Requiring the end of the text makes "%H:%M" refuse "03:54:04", where it would stop before
    // ":04".
    return end && *end == '\0';
}

// dd-Mon-yyyy or dd-Mon-yy, the month name replaced by its number first so
// the locale does not matter.
bool parse_token(const std::string& text, struct tm& tm) {
    size_t d1 = text.find('-');
    // The month must be exactly three characters between two dashes. "2026-12-19" has its first
    // dash at 4 and a digit at 8, so it is refused here and left to parse_iso.
    if (d1 == std::string::npos || d1 + 4 >= text.size() || text[d1 + 4] != '-') return false;
    int month = -1;
    for (int i = 0; i < 12; ++i)
        if (strncasecmp(text.c_str() + d1 + 1, kMonths[i], 3) == 0) month = i;
    if (month < 0) return false;
    // "19-Dec-2026.03:54" becomes "19-12-2026.03:54"; the part after the dot is then scanned
    // separately as the time.
    std::string numeric = text.substr(0, d1 + 1) + std::to_string(month + 1) + text.substr(d1 + 4);
    size_t dot = numeric.find('.');
    std::string date = numeric.substr(0, dot), time = dot == std::string::npos ? "" : numeric.substr(dot + 1);
    size_t d2 = date.rfind('-');
    // The length of the year picks the format, since %Y would read "26" as the year 26.
    size_t ylen = date.size() - d2 - 1;
    if (ylen != 2 && ylen != 4) return false;
    if (!scan(date, ylen == 4 ? "%d-%m-%Y" : "%d-%m-%y", tm)) return false;
    if (dot == std::string::npos) return true;
    return scan(time, "%H:%M:%S", tm) || scan(time, "%H:%M", tm);
}

// yyyy-mm-dd[(T| )HH:MM[:SS]][Z|(+|-)HH[[:]MM]]; has_zone and offset (seconds
// east of UTC) set when a zone was given.
bool parse_iso(const std::string& text, struct tm& tm, bool& has_zone, long& offset) {
    if (text.size() < 10 || !scan(text.substr(0, 10), "%Y-%m-%d", tm)) return false;
    if (text.size() == 10) return true;
    if (text[10] != 'T' && text[10] != ' ') return false;
    std::string rest = text.substr(11);
    // The date with its dashes is already cut off, so the first sign or Z found here starts the
    // zone.
    size_t z = rest.find_first_of("Z+-");
    std::string time = rest.substr(0, z);
    if (!scan(time, "%H:%M:%S", tm) && !scan(time, "%H:%M", tm)) return false;
    if (z == std::string::npos) return true;
    std::string zone = rest.substr(z);
    has_zone = true;
    if (zone == "Z") {
        offset = 0;
        return true;
    }
    // +HH, +HHMM or +HH:MM
    std::string digits;
    for (size_t i = 1; i < zone.size(); ++i) {
        // A colon is passed over only in the six-character form: "+05:30" and "+0530" both leave
        // "0530", while "+05:3" is refused.
        if (i == 3 && zone[i] == ':' && zone.size() == 6) continue;
        if (!std::isdigit(static_cast<unsigned char>(zone[i]))) return false;
        digits += zone[i];
    }
    if (digits.size() != 2 && digits.size() != 4) return false;
    int hh = std::stoi(digits.substr(0, 2)), mm = digits.size() == 4 ? std::stoi(digits.substr(2)) : 0;
    if (hh > 23 || mm > 59) return false;
    // "+05:30" gives (5 * 60 + 30) * 60 = 19800, and "-08" gives -28800.
    offset = (hh * 60L + mm) * 60L * (zone[0] == '-' ? -1 : 1);
    return true;
}

}  // namespace

extern "C" {

int64_t unix_nt_time(int64_t* out) {
    vdbase::enter("verdane.unix.nt_time");
    int64_t now = static_cast<int64_t>(::time(nullptr));
    if (out) *out = now;
    return now;
}

tbs_status_t date_str_to_time2(const char* text, int utc, int64_t* seconds) {
    int code = 0;
    if (vdbase::enter("verdane.date.str_to_time2", &code)) return code;
    if (!text || !seconds) return TBS_ST_INVALID;
    std::string s(text);
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return TBS_ST_INVALID;
    s = s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
    if (s == "now") {
        *seconds = static_cast<int64_t>(::time(nullptr));
        return TBS_ST_OK;
    }
    struct tm tm{};
    bool has_zone = false;
    long offset = 0;
    if (!parse_token(s, tm)) {
        tm = {};
        if (!parse_iso(s, tm, has_zone, offset)) return TBS_ST_INVALID;
    }
    // strptime checks the ranges of each field; reject dates such as 31-Feb.
    struct tm check = tm;
    tm.tm_wday = -1;  // stays -1 when the conversion fails
    time_t t;
    if (has_zone || utc) {
        t = timegm(&tm);
    } else {
        tzset();
        tm.tm_isdst = -1;
        t = mktime(&tm);
    }
    if (tm.tm_wday == -1) return TBS_ST_TOO_BIG;
    if (tm.tm_mday != check.tm_mday || tm.tm_mon != check.tm_mon || tm.tm_year != check.tm_year)
        return TBS_ST_INVALID;
    *seconds = static_cast<int64_t>(t) - (has_zone ? offset : 0);
    return TBS_ST_OK;
}

const char* date_fmt_long_date_time(int64_t s) { return format("verdane.date.fmt_long_date_time", 0, Form::Long, s); }
const char* date_fmt_short_date_time(int64_t s) {
    return format("verdane.date.fmt_short_date_time", 1, Form::ShortDateTime, s);
}
const char* date_fmt_short_date(int64_t s) { return format("verdane.date.fmt_short_date", 2, Form::ShortDate, s); }
const char* date_fmt_short_time(int64_t s) { return format("verdane.date.fmt_short_time", 3, Form::ShortTime, s); }
const char* date_fmt_ls_date_time(int64_t s) { return format("verdane.date.fmt_ls_date_time", 4, Form::Ls, s); }
const char* date_fmt_token_date_time(int64_t s) { return format("verdane.date.fmt_token_date_time", 5, Form::Token, s); }
const char* date_fmt_token_short_date_time(int64_t s) {
    return format("verdane.date.fmt_token_short_date_time", 6, Form::TokenShort, s);
}
const char* date_fmt_token_date(int64_t s) { return format("verdane.date.fmt_token_date", 7, Form::TokenDate, s); }

}  // extern "C"
