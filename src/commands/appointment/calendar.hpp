// Date arithmetic limits shared by booking and the schedule weeks: times are kept within the
// years -262143..262142, so an end time or a week's last day never overflows.
#pragma once

#include <cstdint>
#include <optional>

#include "core/clock.hpp"

namespace pos::commands::appointment {

inline constexpr DateTime kFirstTime{-262143, 1, 1, 0, 0, 0};
inline constexpr DateTime kLastTime{262142, 12, 31, 23, 59, 59};

inline bool representable(const DateTime& t) {
    return t >= kFirstTime && t <= kLastTime;
}

// The time `minutes` later, or none when it leaves the representable range.
inline std::optional<DateTime> plus_minutes_checked(const DateTime& t, std::int64_t minutes) {
    std::int64_t secs = 0, end = 0;
    if (__builtin_mul_overflow(minutes, std::int64_t{60}, &secs) ||
        __builtin_add_overflow(t.to_seconds(), secs, &end))
        return std::nullopt;
    if (end < kFirstTime.to_seconds() || end > kLastTime.to_seconds()) return std::nullopt;
    return DateTime::from_seconds(end);
}

}  // namespace pos::commands::appointment
