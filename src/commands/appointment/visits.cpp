/*
 * Decides whether one more completed order or appointment makes a new visit, by counting the
 * customer's completed records of both kinds for the day and comparing the two.
 */
#include "commands/appointment/visits.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include "db/prefix_filter.hpp"

namespace pos::commands::appointment {

Result<bool> is_new_visit(db::Connection& c, std::string_view customer_id, std::string_view day,
                          VisitRecord kind) {
    // The day as a half-open range of its time texts, so both counts use their indexes.
    const std::string next = db::prefix_successor(day).value_or(std::string(day));
    // Both counts come from one statement and share the same three bound values, so they describe
    // the same customer and the same day.
    auto counts = POS_TRY(c.query_row(
        "SELECT (SELECT COUNT(*) FROM orders WHERE customer_id = ?1 AND status = 'completed' "
        "AND created_at >= ?2 AND created_at < ?3), "
        "(SELECT COUNT(*) FROM appointments WHERE customer_id = ?1 AND status = 'completed' "
        "AND appointment_time >= ?2 AND appointment_time < ?3)",
        {customer_id, day, next},
        [](const db::Row& r) -> Result<std::pair<std::int64_t, std::int64_t>> {
            return std::pair{POS_TRY(r.i64(0)), POS_TRY(r.i64(1))};
        }));
    const auto [orders, appointments] = counts;
    // A tie counts as new: with 1 order and 1 appointment, another order raises the larger count
    // to 2. With 0 orders and 1 appointment, an order only pairs with that appointment, so the
    // answer is false.
    return kind == VisitRecord::order ? orders >= appointments : appointments >= orders;
}

}  // namespace pos::commands::appointment
