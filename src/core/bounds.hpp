// Bounds of the values a form saves (prices, counts, rates, names, texts): a command checks them
// all before any work, so that bad input changes nothing and the user reads which field is wrong.
// The pages' form rules (ui/src/lib/formRules.ts) mirror the same figures.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/clock.hpp"
#include "core/fields.hpp"
#include "core/result.hpp"
#include "core/text.hpp"

namespace pos {

struct Bound {
    bool holds;
    const char* refusal;  // the user-facing text when the bound does not hold
};

// The refusal of the first bound that does not hold, in the order given.
inline Status check_bounds(std::initializer_list<Bound> bounds) {
    for (const Bound& b : bounds)
        if (!b.holds) return fail(b.refusal);
    return ok();
}

namespace bounds {

// An amount of money (price, cost, balance, salary, coupon value): no shop sells for more.
inline constexpr double kMoneyMax = 100'000'000;
// A count or a duration: the same ceiling, far above any stock or minutes, and far below where
// sums of them would leave SQLite's integers.
inline constexpr std::int64_t kCountMax = 100'000'000;
// Points are whole and stay within this, whatever rate or amount produced them.
inline constexpr std::int64_t kPointsMax = 1'000'000'000'000;

inline constexpr std::size_t kNameMax = 100;
inline constexpr std::size_t kTextMax = 2'000;
inline constexpr std::size_t kLongTextMax = 20'000;  // notes, descriptions, AI texts

inline bool money(double v) {
    return std::isfinite(v) && v >= 0 && v <= kMoneyMax;
}
inline bool money(const std::optional<double>& v) {
    return !v || money(*v);
}
// A percentage, 0 to 100.
inline bool rate(double v) {
    return std::isfinite(v) && v >= 0 && v <= 100;
}
inline bool rate(const std::optional<double>& v) {
    return !v || rate(*v);
}
// A whole count of at least `min` (1 where a count of 0 means nothing).
inline bool count(std::int64_t v, std::int64_t min = 0) {
    return v >= min && v <= kCountMax;
}
inline bool count(const std::optional<std::int64_t>& v, std::int64_t min = 0) {
    return !v || count(*v, min);
}
// A count held in a floating-point field: whole as well.
inline bool whole(double v, double min = 0) {
    return std::isfinite(v) && v == std::trunc(v) && v >= min &&
           v <= static_cast<double>(kCountMax);
}
inline bool whole(const std::optional<double>& v, double min = 0) {
    return !v || whole(*v, min);
}

// Valid UTF-8 of at most max_chars characters, without NUL or any other control character but
// tab and newline (C0, DEL and C1 alike).
inline bool clean_text(std::string_view s, std::size_t max_chars = kTextMax) {
    if (s.size() > max_chars * 4 || !valid_utf8(s) || utf8_char_count(s) > max_chars) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7f) return false;
        // U+0080..U+009F are encoded as C2 80..C2 9F.
        if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9f)
            return false;
    }
    return true;
}
inline bool clean_text(const std::string& s, std::size_t max_chars = kTextMax) {
    return clean_text(std::string_view(s), max_chars);
}
inline bool clean_text(const char* s, std::size_t max_chars = kTextMax) {
    return clean_text(std::string_view(s), max_chars);
}
inline bool clean_text(const std::optional<std::string>& s, std::size_t max_chars = kTextMax) {
    return !s || clean_text(std::string_view(*s), max_chars);
}
// A name: something besides white space, at most kNameMax characters.
inline bool name(std::string_view s) {
    return clean_text(s, kNameMax) && !trim_unicode(s).empty();
}
inline bool name(const std::string& s) {
    return name(std::string_view(s));
}
inline bool name(const char* s) {
    return name(std::string_view(s));
}
// An optional name: absent passes, given it is a name.
inline bool name(const std::optional<std::string>& s) {
    return !s || name(std::string_view(*s));
}

// A phone number as the store writes it (a customer's, an employee's, the store's own): a
// mobile number of 11 digits, 1 and then 3 to 9; or a landline with its area code, 0 and two
// or three digits, an optional "-", the number of seven or eight digits and an optional
// extension ("-" and one to six digits). Nothing else: no spaces, no country prefix.
inline bool phone(std::string_view s) {
    auto digits = [&](std::size_t from, std::size_t n) {
        if (from + n > s.size()) return false;
        for (std::size_t i = from; i < from + n; ++i)
            if (s[i] < '0' || s[i] > '9') return false;
        return true;
    };
    if (s.size() == 11 && s[0] == '1' && s[1] >= '3' && digits(0, 11)) return true;
    if (s.empty() || s[0] != '0') return false;
    for (std::size_t area : {3u, 4u}) {
        if (!digits(0, area)) continue;
        std::size_t at = area + (s.size() > area && s[area] == '-' ? 1 : 0);
        for (std::size_t number : {7u, 8u}) {
            if (!digits(at, number)) continue;
            const std::size_t end = at + number;
            if (end == s.size()) return true;
            const std::size_t ext = s.size() - end - 1;
            if (s[end] == '-' && ext >= 1 && ext <= 6 && digits(end + 1, ext)) return true;
        }
    }
    return false;
}
// An optional phone: absent or empty passes (a form may leave it out), given it is a phone.
inline bool phone(const std::optional<std::string>& s) {
    return !s || s->empty() || phone(std::string_view(*s));
}
inline constexpr const char* kPhoneRefusal = "电话号码无效，请填写11位手机号或带区号的固定电话";

// A calendar day as the store writes it: "YYYY-MM-DD", zero-padded, a day the calendar has.
inline bool date(std::string_view s) {
    auto d = parse_date(s);
    return d && d->date_text() == s;
}
// A time of day as the store writes it: "HH:MM" or "HH:MM:SS", zero-padded.
inline bool time_of_day(std::string_view s) {
    for (std::string_view f : {"%H:%M", "%H:%M:%S"})
        if (auto t = parse_datetime(s, f); t && t->format(f) == s) return true;
    return false;
}

// Points after arithmetic on doubles (amount times rate): rounded down to a whole number and
// held within 0..kPointsMax, so an INTEGER column never receives a REAL.
inline std::int64_t saturate_points(double v) {
    if (!(v > 0)) return 0;  // NaN and everything not above zero
    if (v >= static_cast<double>(kPointsMax)) return kPointsMax;
    return static_cast<std::int64_t>(std::floor(v));
}
// A sum of points held within 0..kPointsMax.
inline std::int64_t saturate_points(std::int64_t a, std::int64_t b) {
    std::int64_t s = 0;
    if (__builtin_add_overflow(a, b, &s)) return b > 0 ? kPointsMax : 0;
    return s < 0 ? 0 : s > kPointsMax ? kPointsMax : s;
}

// The refusal of a text member that is no clean text: "字段值无效: {field}".
inline std::string invalid_field(std::string_view field) {
    return "字段值无效: " + std::string(field);
}

// A text member's own ceiling where it differs from kTextMax.
struct TextLimit {
    std::string_view field;
    std::size_t max_chars;
};

// The ceiling of a text member: the list's, else a name's for "name", a long text's for notes,
// descriptions, contents and the lists kept as JSON text, else kTextMax.
inline std::size_t text_limit(std::string_view field, std::initializer_list<TextLimit> limits) {
    for (const auto& l : limits)
        if (l.field == field) return l.max_chars;
    if (field == "name") return kNameMax;
    for (std::string_view long_field :
         {"notes", "description", "content", "memory_bank", "preferences", "items", "benefits",
          "ai_tags", "message", "prompt", "allergy_history", "result"})
        if (field == long_field) return kLongTextMax;
    return kTextMax;
}

// Every text member of a record (std::string or std::optional<std::string>) is clean text
// within its ceiling, and every floating-point member is finite. The first member that is not
// refuses with invalid_field(name). Numbers' own ranges stay with the command's check_bounds.
template <class R>
Status check_record(const R& rec, std::initializer_list<TextLimit> limits = {}) {
    std::optional<std::string_view> bad;
    for_each_field<R>([&](const auto& f) {
        if (bad) return;
        using M = std::remove_cvref_t<decltype(rec.*(f.member))>;
        const M& v = rec.*(f.member);
        if constexpr (std::is_same_v<M, std::string> ||
                      std::is_same_v<M, std::optional<std::string>>) {
            if (!clean_text(v, text_limit(f.name, limits))) bad = f.name;
        } else if constexpr (std::is_same_v<M, double>) {
            if (!std::isfinite(v)) bad = f.name;
        } else if constexpr (std::is_same_v<M, std::optional<double>>) {
            if (v && !std::isfinite(*v)) bad = f.name;
        }
    });
    if (bad) return fail(invalid_field(*bad));
    return ok();
}

}  // namespace bounds

}  // namespace pos
