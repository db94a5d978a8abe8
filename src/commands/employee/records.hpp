// The records of the staff family: employees, attendance, commissions and payroll. Records
// are written and read from their field lists (declared order; the LAN bridge sorts the keys
// itself); argument records decode through the shared strict decoder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/decode.hpp"
#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/record_json.hpp"
#include "db/record_columns.hpp"

namespace pos::commands::employee {

// One employees row (without extra_permissions) and the staff list's month-to-date figures,
// which stay 0 outside the list.
struct Employee {
    std::string id;
    std::string name;
    // Optional, so that no phone at all stays apart from an empty text; the plain strings of this
    // record have no such third state.
    std::optional<std::string> phone;
    std::optional<std::string> gender;
    std::string role;
    std::string avatar;
    std::optional<std::string> hire_date;
    double base_salary = 0.0;
    double commission_rate = 0.0;
    std::string skills;
    std::string certifications;
    std::string status;
    std::string notes;
    // 0 is false; any other integer is true, and so is anything that cannot be read as one
    // (NULL, another type, a missing column).
    bool can_book = true;
    std::string created_at;
    std::string updated_at;
    // This and the next two are not filled by db::read_row; map_employee_row sets them afterwards,
    // and only when called with with_figures.
    double monthly_revenue = 0.0;
    std::int64_t monthly_orders = 0;
    double monthly_commission = 0.0;

    static constexpr auto fields() {
        using R = Employee;
        // Keys and members have to agree in meaning, since the list serves reading a row as well
        // as writing the record. The three figures carry loaded() because map_employee_row reads
        // them itself from columns of the same names; can_book carries lenient_read() for the rule
        // given at the member.
        return std::tuple{field("id", &R::id),
                          field("name", &R::name),
                          field("phone", &R::phone),
                          field("gender", &R::gender),
                          field("role", &R::role),
                          field("avatar", &R::avatar),
                          field("hire_date", &R::hire_date),
                          field("base_salary", &R::base_salary),
                          field("commission_rate", &R::commission_rate),
                          field("skills", &R::skills),
                          field("certifications", &R::certifications),
                          field("status", &R::status),
                          field("notes", &R::notes),
                          field("can_book", &R::can_book).lenient_read(),
                          field("created_at", &R::created_at),
                          field("updated_at", &R::updated_at),
                          field("monthly_revenue", &R::monthly_revenue).loaded(),
                          field("monthly_orders", &R::monthly_orders).loaded(),
                          field("monthly_commission", &R::monthly_commission).loaded()};
    }
};

// The fields of create and update, camelCase keys. Absent or null means "not given" (for
// every key but name, which is required).
struct EmployeeData {
    // The one member that is not optional, which is what makes its key required.
    std::string name;
    // Null and a missing key both end as an empty optional, so this record cannot ask for a column
    // to be set to NULL; an empty text is a given value.
    std::optional<std::string> phone;
    std::optional<std::string> gender;
    std::optional<std::string> role;
    std::optional<std::string> avatar;
    std::optional<std::string> hire_date;
    // A given 0 differs from no value: {"baseSalary": 0} yields an optional holding 0, a missing
    // key an empty one. Test the optional itself, not the number in it, before deciding to leave
    // the column alone.
    std::optional<double> base_salary;
    std::optional<double> commission_rate;
    std::optional<std::string> skills;
    std::optional<std::string> certifications;
    std::optional<std::string> status;
    std::optional<std::string> notes;
    // Three states: not given, true and false. Used as a condition, the optional tells whether the
    // key was given, so a given false still tests as true; read the value through the dereferenced
    // optional.
    std::optional<bool> can_book;

    // Only the two records decoded from arguments, this one and PayrollUpdateData, carry a
    // record_name.
    static constexpr std::string_view record_name = "EmployeeData";
    // The using-declaration inside the body makes the unqualified field() below the decoder's,
    // hiding the one that the row records of this header use.
    static constexpr auto fields() {
        using decode::field;
        using R = EmployeeData;
        // The keys are the caller's spelling, not the column's. A key spelled differently from its
        // column, as hireDate is from hire_date, also needs its pair in `columns` below, and the
        // array's size of 4 has to grow with it; phone or notes need no pair.
        return std::tuple{field("name", &R::name),
                          field("phone", &R::phone),
                          field("gender", &R::gender),
                          field("role", &R::role),
                          field("avatar", &R::avatar),
                          field("hireDate", &R::hire_date),
                          field("baseSalary", &R::base_salary),
                          field("commissionRate", &R::commission_rate),
                          field("skills", &R::skills),
                          field("certifications", &R::certifications),
                          field("status", &R::status),
                          field("notes", &R::notes),
                          field("canBook", &R::can_book)};
    }
    // The columns of the camelCase fields.
    static constexpr std::array<db::NamePair, 4> columns{{{"hireDate", "hire_date"},
                                                          {"baseSalary", "base_salary"},
                                                          {"commissionRate", "commission_rate"},
                                                          {"canBook", "can_book"}}};
};

// One employee's attendance of one day with the employee's name.
struct Attendance {
    std::string id;
    std::string employee_id;
    std::string date;
    // This time and the next are optional separately, so a day can hold a check-in without a
    // check-out.
    std::optional<std::string> check_in_time;
    std::optional<std::string> check_out_time;
    std::string status;
    // A plain member: setting the two times does not recompute it.
    double work_hours = 0.0;
    std::string notes;
    std::string created_at;
    // Optional because kAttendanceSelect joins employees with a LEFT JOIN: an attendance row whose
    // employee_id matches no employee is still returned, with NULL as its name.
    std::optional<std::string> employee_name;

    static constexpr auto fields() {
        using R = Attendance;
        // The last field is no column of the attendance table's own part of kAttendanceSelect
        // (a.*) but the alias the join adds; renaming the key here means renaming that alias too.
        return std::tuple{field("id", &R::id),
                          field("employee_id", &R::employee_id),
                          field("date", &R::date),
                          field("check_in_time", &R::check_in_time),
                          field("check_out_time", &R::check_out_time),
                          field("status", &R::status),
                          field("work_hours", &R::work_hours),
                          field("notes", &R::notes),
                          field("created_at", &R::created_at),
                          field("employee_name", &R::employee_name)};
    }
};

// Attendance counts, all starting at 0. The record neither derives one count from the others nor
// checks that they add up, so the code that fills it answers for their agreement.
struct AttendanceSummary {
    std::int64_t total_active = 0;
    std::int64_t checked_in = 0;
    std::int64_t late = 0;
    std::int64_t absent = 0;
    std::int64_t leave = 0;
    std::int64_t not_checked_in = 0;

    static constexpr auto fields() {
        using R = AttendanceSummary;
        return std::tuple{field("total_active", &R::total_active),
                          field("checked_in", &R::checked_in),
                          field("late", &R::late),
                          field("absent", &R::absent),
                          field("leave", &R::leave),
                          field("not_checked_in", &R::not_checked_in)};
    }
};

// One active service with its store-wide rate. The keys stand in byte order, as the pages have
// always read them; the id is the service's, and the employee always null: only store-wide
// rates exist.
struct ServiceCommissionRate {
    // Has to hold the same value as `id` below. The type does not copy one to the other, so
    // whoever builds the record sets both: for a service "s1", service_id and id are each "s1".
    std::string service_id;
    std::string service_name;
    std::string category;
    double price = 0.0;
    double commission_rate = 0.0;
    std::string id{};  // the service's id again, under the key the pages list by
    // The empty default lets an aggregate initialiser stop after `id`; this and employee_name are
    // then empty optionals without being named.
    std::optional<std::string> employee_id{};
    std::optional<std::string> employee_name{};

    static constexpr auto fields() {
        using R = ServiceCommissionRate;
        // This order differs from the member order on purpose: members follow the order of an
        // aggregate initialiser, the list the order of the written keys. A new key goes to its
        // sorted place, not to the end; a key `duration`, for example, would stand between
        // commission_rate and employee_id.
        return std::tuple{field("category", &R::category),
                          field("commission_rate", &R::commission_rate),
                          field("employee_id", &R::employee_id),
                          field("employee_name", &R::employee_name),
                          field("id", &R::id),
                          field("price", &R::price),
                          field("service_id", &R::service_id),
                          field("service_name", &R::service_name)};
    }
};

// The store-wide commission sums of one month.
struct CommissionStats {
    double total_service_commission = 0.0;
    double total_product_commission = 0.0;
    double total_card_commission = 0.0;
    // Not computed from the parts above: the code that fills the record sets it as well.
    double total_commission = 0.0;

    static constexpr auto fields() {
        using R = CommissionStats;
        return std::tuple{field("total_service_commission", &R::total_service_commission),
                          field("total_product_commission", &R::total_product_commission),
                          field("total_card_commission", &R::total_card_commission),
                          field("total_commission", &R::total_commission)};
    }
};

// One commission line of a technician.
struct CommissionRecord {
    std::string id;
    std::string order_id;
    std::string order_no;
    std::string order_status;
    std::string item_name;
    // The amount, the subtotal and the rate are three independent values. Nothing here works the
    // amount out from the other two, so changing one leaves the others as they were.
    double commission_amount = 0.0;
    double subtotal = 0.0;
    double commission_rate = 0.0;
    std::string created_at;

    static constexpr auto fields() {
        using R = CommissionRecord;
        return std::tuple{field("id", &R::id),
                          field("order_id", &R::order_id),
                          field("order_no", &R::order_no),
                          field("order_status", &R::order_status),
                          field("item_name", &R::item_name),
                          field("commission_amount", &R::commission_amount),
                          field("subtotal", &R::subtotal),
                          field("commission_rate", &R::commission_rate),
                          field("created_at", &R::created_at)};
    }
};

// One technician's commission totals together with the single lines. The totals are members of
// their own and are not summed from `records`, so adding or dropping a line does not move them.
struct EmployeeCommissions {
    double total_commission = 0.0;
    double today_commission = 0.0;
    double month_commission = 0.0;
    // The only field of this header whose elements are records themselves. CommissionRecord
    // therefore has to be declared above this type and needs its own JSON conversion; records.cpp
    // names it ahead of EmployeeCommissions.
    std::vector<CommissionRecord> records;

    static constexpr auto fields() {
        using R = EmployeeCommissions;
        return std::tuple{field("total_commission", &R::total_commission),
                          field("today_commission", &R::today_commission),
                          field("month_commission", &R::month_commission),
                          field("records", &R::records)};
    }
};

// One employee's pay record of one month, with the employee's name.
struct Payroll {
    std::string id;
    std::string employee_id;
    // Empty when the payroll's employee_id matches no employee: kPayrollSelect also uses a LEFT
    // JOIN, so the pay record is still listed.
    std::optional<std::string> employee_name;
    std::string month;
    double base_salary = 0.0;
    double commission_amount = 0.0;
    double bonus = 0.0;
    double deduction = 0.0;
    // Held beside its parts, not derived from them. A new bonus or deduction leaves this value
    // standing, so code that changes a part has to set the total too.
    double total_amount = 0.0;
    std::string status;
    std::string notes;
    std::string created_at;
    std::string updated_at;

    static constexpr auto fields() {
        using R = Payroll;
        return std::tuple{field("id", &R::id),
                          field("employee_id", &R::employee_id),
                          field("employee_name", &R::employee_name),
                          field("month", &R::month),
                          field("base_salary", &R::base_salary),
                          field("commission_amount", &R::commission_amount),
                          field("bonus", &R::bonus),
                          field("deduction", &R::deduction),
                          field("total_amount", &R::total_amount),
                          field("status", &R::status),
                          field("notes", &R::notes),
                          field("created_at", &R::created_at),
                          field("updated_at", &R::updated_at)};
    }
};

// The hand-made changes to a payroll; absent or null leaves the column as it is.
struct PayrollUpdateData {
    // As in EmployeeData, a given 0 is a value: bonus 0 sets the column to 0, while a missing
    // bonus keeps what is stored.
    std::optional<double> bonus;
    std::optional<double> deduction;
    std::optional<std::string> status;
    std::optional<std::string> notes;

    static constexpr std::string_view record_name = "PayrollUpdateData";
    static constexpr auto fields() {
        using decode::field;
        using R = PayrollUpdateData;
        // These keys are spelled like the columns, so no table of name pairs is needed as in
        // EmployeeData. The salary, the commission and the total have no key here and cannot be
        // set through this record.
        return std::tuple{field("bonus", &R::bonus), field("deduction", &R::deduction),
                          field("status", &R::status), field("notes", &R::notes)};
    }
};

}  // namespace pos::commands::employee
