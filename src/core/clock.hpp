// Local date and time. Every timestamp the program writes comes from now_local(), so tests can
// fix the clock (set_fixed_now, or the HARLUN_NOW environment variable "YYYY-MM-DD HH:MM:SS").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace pos {

// A calendar date and time of day without a zone (local time).
struct DateTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;

    friend auto operator<=>(const DateTime&, const DateTime&) = default;

    // strftime-style formatting for %Y %m %d %H %M %S %%.
    std::string format(std::string_view fmt) const;
    std::string text() const { return format("%Y-%m-%d %H:%M:%S"); }
    std::string date_text() const { return format("%Y-%m-%d"); }
    std::string month_text() const { return format("%Y-%m"); }

    // Seconds since 1970-01-01 00:00:00 of the same calendar (no zone, no leap seconds).
    std::int64_t to_seconds() const;
    static DateTime from_seconds(std::int64_t s);
    DateTime plus_seconds(std::int64_t s) const { return from_seconds(to_seconds() + s); }
    DateTime plus_minutes(std::int64_t m) const { return plus_seconds(m * 60); }
    DateTime plus_days(std::int64_t d) const { return plus_seconds(d * 86400); }
    // 0 = Monday .. 6 = Sunday.
    int weekday() const;
};

bool is_leap_year(int y);
int days_in_month(int y, int m);

// The current local time (or the fixed test time).
DateTime now_local();
std::string now_text();    // "%Y-%m-%d %H:%M:%S"
std::string today_text();  // "%Y-%m-%d"

void set_fixed_now(std::optional<DateTime> t);

// Strict parse against a format of %Y %m %d %H %M %S and literal characters. A blank in the
// format matches any run of white space. Failures carry one of the fixed descriptions:
// "premature end of input", "input contains invalid characters", "input is out of range",
// "trailing input".
Result<DateTime> parse_datetime(std::string_view text, std::string_view fmt);
// Date only ("%Y-%m-%d" and the like); the time of day is 00:00:00.
Result<DateTime> parse_date(std::string_view text, std::string_view fmt = "%Y-%m-%d");

}  // namespace pos
