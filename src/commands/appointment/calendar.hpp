// Date arithmetic limits shared by booking and the schedule weeks: times are kept within the
// years -262143..262142, so an end time or a week's last day never overflows.
#pragma once

#include <cstdint>
#include <optional>

#include "core/clock.hpp"

namespace pos::commands::appointment {

inline bool representable(const DateTime& t) {
    return t >= DateTime{-262143, 1, 1, 0, 0, 0} && t <= DateTime{262142, 12, 31, 23, 59, 59};
}

// The time `minutes` later, or none when it leaves the representable range.
inline std::optional<DateTime> plus_minutes_checked(const DateTime& t, std::int64_t minutes) {
    std::int64_t secs = 0, end = 0;
    if (__builtin_mul_overflow(minutes, std::int64_t{60}, &secs)) return std::nullopt;
    if (__builtin_add_overflow(t.to_seconds(), secs, &end)) return std::nullopt;
    constexpr std::int64_t kDay = 86400;
    // Stay well inside what DateTime::from_seconds can convert before comparing.
    if (end < DateTime{-262144, 1, 1}.to_seconds() ||
        end > DateTime{262143, 12, 31}.to_seconds() + kDay)
        return std::nullopt;
    DateTime r = DateTime::from_seconds(end);
    if (!representable(r)) return std::nullopt;
    return r;
}

}  // namespace pos::commands::appointment
