#include "commands/employee/records.hpp"
#include "core/record_json.hpp"

namespace pos::commands::employee {

namespace {

// Each record is written once for both JSON kinds: the ordered one keeps the field order of
// the desktop answer, the sorted one gives the LAN bridge its byte-ordered keys.

template <class J>
void write(J& j, const Employee& e) {
    j = J::object();
    j["id"] = e.id;
    j["name"] = e.name;
    j["phone"] = e.phone;
    j["gender"] = e.gender;
    j["role"] = e.role;
    j["avatar"] = e.avatar;
    j["hire_date"] = e.hire_date;
    j["base_salary"] = e.base_salary;
    j["commission_rate"] = e.commission_rate;
    j["skills"] = e.skills;
    j["certifications"] = e.certifications;
    j["status"] = e.status;
    j["notes"] = e.notes;
    j["can_book"] = e.can_book;
    j["created_at"] = e.created_at;
    j["updated_at"] = e.updated_at;
    j["monthly_revenue"] = e.monthly_revenue;
    j["monthly_orders"] = e.monthly_orders;
    j["monthly_commission"] = e.monthly_commission;
}

template <class J>
void write(J& j, const Attendance& a) {
    j = J::object();
    j["id"] = a.id;
    j["employee_id"] = a.employee_id;
    j["date"] = a.date;
    j["check_in_time"] = a.check_in_time;
    j["check_out_time"] = a.check_out_time;
    j["status"] = a.status;
    j["work_hours"] = a.work_hours;
    j["notes"] = a.notes;
    j["created_at"] = a.created_at;
    j["employee_name"] = a.employee_name;
}

template <class J>
void write(J& j, const AttendanceSummary& s) {
    j = J::object();
    j["total_active"] = s.total_active;
    j["checked_in"] = s.checked_in;
    j["late"] = s.late;
    j["absent"] = s.absent;
    j["leave"] = s.leave;
    j["not_checked_in"] = s.not_checked_in;
}

// Keys in byte order in both forms. The employee is always null: only store-wide rates exist.
template <class J>
void write(J& j, const ServiceCommissionRate& r) {
    j = J::object();
    j["category"] = r.category;
    j["commission_rate"] = r.commission_rate;
    j["employee_id"] = nullptr;
    j["employee_name"] = nullptr;
    j["id"] = r.service_id;
    j["price"] = r.price;
    j["service_id"] = r.service_id;
    j["service_name"] = r.service_name;
}

template <class J>
void write(J& j, const CommissionStats& s) {
    j = J::object();
    j["total_service_commission"] = s.total_service_commission;
    j["total_product_commission"] = s.total_product_commission;
    j["total_card_commission"] = s.total_card_commission;
    j["total_commission"] = s.total_commission;
}

template <class J>
void write(J& j, const CommissionRecord& r) {
    j = J::object();
    j["id"] = r.id;
    j["order_id"] = r.order_id;
    j["order_no"] = r.order_no;
    j["order_status"] = r.order_status;
    j["item_name"] = r.item_name;
    j["commission_amount"] = r.commission_amount;
    j["subtotal"] = r.subtotal;
    j["commission_rate"] = r.commission_rate;
    j["created_at"] = r.created_at;
}

template <class J>
void write(J& j, const EmployeeCommissions& c) {
    j = J::object();
    j["total_commission"] = c.total_commission;
    j["today_commission"] = c.today_commission;
    j["month_commission"] = c.month_commission;
    J records = J::array();
    for (const auto& r : c.records) {
        J one;
        write(one, r);
        records.push_back(std::move(one));
    }
    j["records"] = std::move(records);
}

template <class J>
void write(J& j, const Payroll& p) {
    j = J::object();
    j["id"] = p.id;
    j["employee_id"] = p.employee_id;
    j["employee_name"] = p.employee_name;
    j["month"] = p.month;
    j["base_salary"] = p.base_salary;
    j["commission_amount"] = p.commission_amount;
    j["bonus"] = p.bonus;
    j["deduction"] = p.deduction;
    j["total_amount"] = p.total_amount;
    j["status"] = p.status;
    j["notes"] = p.notes;
    j["created_at"] = p.created_at;
    j["updated_at"] = p.updated_at;
}

}  // namespace

POS_RECORD_JSON(Employee)
POS_RECORD_JSON(Attendance)
POS_RECORD_JSON(AttendanceSummary)
POS_RECORD_JSON(ServiceCommissionRate)
POS_RECORD_JSON(CommissionStats)
POS_RECORD_JSON(CommissionRecord)
POS_RECORD_JSON(EmployeeCommissions)
POS_RECORD_JSON(Payroll)

}  // namespace pos::commands::employee
