#pragma once
#include <cmath>

namespace pos {
// Rounds an amount to cents, halves away from zero.
inline double round_money(double x) {
    return std::round(x * 100.0) / 100.0;
}
}  // namespace pos
