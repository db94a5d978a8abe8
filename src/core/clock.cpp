/*
 * Turns calendar dates into day and second counts and back, formats and parses them by percent
 * patterns, and tells the current local time. Arithmetic and weekdays go through two inverse
 * day-count helpers, which work for days before 1970 as well. The current time is taken from the
 * first source that has one: the fixed time held in this process, then the environment variable,
 * then the system clock. The parser is also what reads the environment variable, so a malformed
 * value there falls through to the system clock.
 */
#include "core/clock.hpp"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <fmt/format.h>

namespace pos {

namespace {

// Held for each read and write of g_fixed: a DateTime is six integers, and another thread could
// otherwise see half of a new one.
std::mutex g_fixed_mutex;
std::optional<DateTime> g_fixed;

// Days from civil date, after Howard Hinnant's algorithm.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the previous year, so the leap day is the last day
    // of a year that starts in March and shifts no month after it.
    y -= m <= 2;
    // Division rounds toward zero, so a negative year is moved down first: -1 gives era -1, not 0,
    // and yoe stays within 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 is
    // 719468, so the result is 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of days_from_civil, with the same 400-year eras of 146097 days and years starting in
// March.
void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out the leap days before dividing by 365, so the last day of a leap
    // year does not count as the start of the next one.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the next civil year, undoing the shift made in
    // days_from_civil.
    y = static_cast<int>(yy + (m <= 2));
}

// Unset, empty and unparsable values all give nothing. The variable is read anew at each call.
std::optional<DateTime> env_now() {
    const char* v = std::getenv("HARLUN_NOW");
    if (!v || !*v) return std::nullopt;
    auto r = parse_datetime(v, "%Y-%m-%d %H:%M:%S");
    if (!r) return std::nullopt;
    return *r;
}

}  // namespace

bool is_leap_year(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int days_in_month(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Keeps the table index valid; with 0 days, no day fits such a month.
    if (m < 1 || m > 12) return 0;
    return m == 2 && is_leap_year(y) ? 29 : days[m - 1];
}

std::string DateTime::format(std::string_view f) const {
    std::string out;
    for (std::size_t i = 0; i < f.size(); ++i) {
        // A lone percent sign at the end of the format is copied as it stands, since there is no
        // letter after it to read.
        if (f[i] != '%' || i + 1 == f.size()) {
            out += f[i];
            continue;
        }
        switch (f[++i]) {
            case 'Y':
                out += fmt::format("{:04}", year);
                break;
            case 'm':
                out += fmt::format("{:02}", month);
                break;
            case 'd':
                out += fmt::format("{:02}", day);
                break;
            case 'H':
                out += fmt::format("{:02}", hour);
                break;
            case 'M':
                out += fmt::format("{:02}", minute);
                break;
            case 'S':
                out += fmt::format("{:02}", second);
                break;
            case '%':
                out += '%';
                break;
            // An unknown letter comes out unchanged with its percent sign, whereas parse_datetime
            // refuses it.
            default:
                out += '%';
                out += f[i];
        }
    }
    return out;
}

std::int64_t DateTime::to_seconds() const {
    return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
           hour * 3600 + minute * 60 + second;
}

DateTime DateTime::from_seconds(std::int64_t s) {
    // Rounds down to whole days so that the remainder is never negative: -1 gives day -1 and
    // remainder 86399, which is 1969-12-31 23:59:59.
    std::int64_t days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    std::int64_t rem = s - days * 86400;
    DateTime t;
    civil_from_days(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rem / 3600);
    t.minute = static_cast<int>(rem % 3600 / 60);
    t.second = static_cast<int>(rem % 60);
    return t;
}

int DateTime::weekday() const {
    std::int64_t z =
        days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // 1970-01-01 was a Thursday (3 with Monday = 0).
    return static_cast<int>(((z % 7) + 7 + 3) % 7);
}

// Passing an empty optional releases the clock again.
void set_fixed_now(std::optional<DateTime> t) {
    std::lock_guard lock(g_fixed_mutex);
    g_fixed = t;
}

DateTime now_local() {
    {
        std::lock_guard lock(g_fixed_mutex);
        if (g_fixed) return *g_fixed;
    }
    if (auto e = env_now()) return *e;
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string now_text() {
    return now_local().text();
}
std::string today_text() {
    return now_local().date_text();
}

namespace {

constexpr const char* kShort = "premature end of input";
constexpr const char* kInvalid = "input contains invalid characters";
constexpr const char* kRange = "input is out of range";
constexpr const char* kTrailing = "trailing input";

// Reads up to max_digits digits (at least one); a leading sign is allowed for years.
Result<long long> read_number(std::string_view s, std::size_t& pos, int max_digits, bool sign) {
    if (pos >= s.size()) return fail(kShort);
    bool neg = false;
    if (sign && (s[pos] == '+' || s[pos] == '-')) {
        neg = s[pos] == '-';
        ++pos;
        if (pos >= s.size()) return fail(kShort);
    }
    if (!std::isdigit(static_cast<unsigned char>(s[pos]))) return fail(kInvalid);
    long long v = 0;
    int n = 0;
    // Stops at the first non-digit or at max_digits, so "5" is as good as "05". Callers that need
    // zero padding must format the result and compare.
    while (pos < s.size() && n < max_digits && std::isdigit(static_cast<unsigned char>(s[pos]))) {
        v = v * 10 + (s[pos] - '0');
        ++pos;
        ++n;
    }
    return neg ? -v : v;
}

}  // namespace

Result<DateTime> parse_datetime(std::string_view s, std::string_view f) {
    // Parts the format does not name keep their defaults, so "%Y-%m" yields the first of the month
    // at midnight.
    DateTime t;
    bool have_time = false, have_date = false;
    std::size_t p = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        if (c == ' ') {
            while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
            continue;
        }
        if (c != '%' || i + 1 == f.size()) {
            if (p >= s.size()) return fail(kShort);
            if (s[p] != c) return fail(kInvalid);
            ++p;
            continue;
        }
        char spec = f[++i];
        long long v = 0;
        switch (spec) {
            case 'Y':
                // Up to nine digits fit an int. The year takes all the digits it can, so it needs
                // a separator after it: "%Y%m%d" on "20240105" reads the whole text as the year.
                v = POS_TRY(read_number(s, p, 9, true));
                t.year = static_cast<int>(v);
                have_date = true;
                break;
            case 'm':
                v = POS_TRY(read_number(s, p, 2, false));
                if (v < 1 || v > 12) return fail(kRange);
                t.month = static_cast<int>(v);
                break;
            case 'd':
                v = POS_TRY(read_number(s, p, 2, false));
                if (v < 1 || v > 31) return fail(kRange);
                t.day = static_cast<int>(v);
                break;
            case 'H':
                v = POS_TRY(read_number(s, p, 2, false));
                if (v > 23) return fail(kRange);
                t.hour = static_cast<int>(v);
                have_time = true;
                break;
            case 'M':
                v = POS_TRY(read_number(s, p, 2, false));
                if (v > 59) return fail(kRange);
                t.minute = static_cast<int>(v);
                break;
            case 'S':
                v = POS_TRY(read_number(s, p, 2, false));
                // 60 passes here and is refused after the loop, so "23:59:60x" reports trailing
                // input rather than the range.
                if (v > 60) return fail(kRange);
                t.second = static_cast<int>(v);
                break;
            case '%':
                if (p >= s.size()) return fail(kShort);
                if (s[p] != '%') return fail(kInvalid);
                ++p;
                break;
            default:
                return fail(kInvalid);
        }
    }
    if (p < s.size()) return fail(kTrailing);
    (void)have_time;
    (void)have_date;
    if (t.second == 60) return fail(kRange);
    // Checked last because the format may put the day before the month or year. 2023-02-29 fails
    // here, as 29 exceeds 28.
    if (t.day > days_in_month(t.year, t.month)) return fail(kRange);
    return t;
}

Result<DateTime> parse_date(std::string_view text, std::string_view fmt) {
    return parse_datetime(text, fmt);
}

}  // namespace pos
