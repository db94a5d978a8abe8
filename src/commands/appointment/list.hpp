// The one appointment list every road reads: the desktop's day list, the LAN bridge's page,
// the phone's latest appointments and the LAN's lookups of one appointment all select their
// rows here. A road keeps only its projection: the head of its statement (the columns and the
// joins beside `appointments a`) and how it writes the rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "db/sqlite.hpp"
#include "db/where.hpp"
#include "dispatch/caller.hpp"

namespace pos::commands::appointment {

// Which appointments a caller sees: every one, or those of one technician (none without one).
struct AppointmentScope {
    bool all = true;
    std::optional<std::string> technician_id{};
};

// The appointments a caller's "appointment_scope" lets it see. The desktop window sees every
// one; a device's account: "all" every one, else (the default "own") its employee's.
AppointmentScope appointment_scope(const dispatch::Caller& c);

// Absent members filter nothing.
struct AppointmentFilter {
    AppointmentScope scope{};
    std::optional<std::string> id{};
    // One day: a canonical "YYYY-MM-DD" as the half-open range of the appointment_time index,
    // any other text as a prefix of the time.
    std::optional<std::string> day{};
    std::optional<std::string> customer_id{};
    std::optional<std::string> technician_id{};
    std::optional<std::string> status{};
    // By appointment_time: earliest first unless newest_first.
    bool newest_first = false;
    db::RowLimit limit{};
};

// The error prefixes of the desktop's day list.
inline constexpr db::StepTexts kAppointmentListTexts{
    "Failed to prepare query: ", "Failed to query appointments: ",
    "Failed to collect appointments: "};

// The appointments in the filter's order, bound and ready to step; `head` is the road's
// "SELECT ... FROM appointments a [LEFT JOIN ...]"; a failure to prepare or bind carries the
// road's prefix.
Result<db::Statement> select_appointments(db::Connection& conn, std::string_view head,
                                          const AppointmentFilter& filter,
                                          const db::StepTexts& texts = kAppointmentListTexts);

// Whether an appointment with that id exists in the scope (false when unreadable or unknown).
bool appointment_visible(db::Connection& conn, const AppointmentScope& scope,
                         const std::string& id);

}  // namespace pos::commands::appointment
