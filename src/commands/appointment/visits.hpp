// A customer's visits: one per service. A service booked ahead leaves a completed appointment
// and its sale, a walk-in only its sale; counting both records of a booked service would count
// it twice. A day therefore holds as many visits as the larger of its completed orders and its
// completed appointments, and a new record of either kind adds a visit only when it outnumbers
// the other kind.
#pragma once

#include <string_view>

#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace pos::commands::appointment {

enum class VisitRecord { order, appointment };

// Whether one more completed record of `kind` on `day` ("YYYY-MM-DD") is a new visit of the
// customer. Asked before that record is stored (or marked completed), on the connection that
// stores it.
Result<bool> is_new_visit(db::Connection& c, std::string_view customer_id, std::string_view day,
                          VisitRecord kind);

}  // namespace pos::commands::appointment
