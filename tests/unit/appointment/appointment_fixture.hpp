// A seeded store with the rows the appointment tests book against: customers, technicians and
// a service, inserted directly with SQL.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "test_store.hpp"

namespace pos::test {

// Fixture for the appointment tests. The booking checks read the settings, the schedules and the
// clock, so a test changes those through the helpers below before it books.
class AppointmentStore : public StoreFixture {
  protected:
    void SetUp() override {
        // The inserts go into the store, so the base has to set up first.
        StoreFixture::SetUp();
        // c1 starts at four visits, so a counted visit shows as 5; c2 starts at none.
        exec(
            "INSERT INTO customers (id, name, phone, join_date, visit_count, created_at, "
            "updated_at) VALUES "
            "('c1', '王小美', '13800000001', '2025-01-01', 4, '2025-01-01 09:00:00', "
            "'2025-01-01 09:00:00'), "
            "('c2', '李丽', '13800000002', '2025-01-01', 0, '2025-01-01 09:00:00', "
            "'2025-01-01 09:00:00')");
        exec(
            "INSERT INTO employees (id, name, created_at, updated_at) VALUES "
            "('t1', '张技师', '2025-01-01 09:00:00', '2025-01-01 09:00:00'), "
            "('t2', '陈技师', '2025-01-01 09:00:00', '2025-01-01 09:00:00')");
        exec(
            "INSERT INTO products (id, name, category, type, price, created_at, updated_at) "
            "VALUES ('s1', '深层清洁', 'facial', 'service', 198.0, '2025-01-01 09:00:00', "
            "'2025-01-01 09:00:00')");
        // Noon, one week before 2025-03-08, the day most tests book, so that day lies ahead of the
        // clock.
        set_fixed_now(*parse_datetime("2025-03-01 12:00:00", "%Y-%m-%d %H:%M:%S"));
    }

    // The store's closing and opening times, as the settings tab stores them.
    void close_at(const std::string& hhmm) { set_hours("business_hours_end", hhmm); }
    void open_at(const std::string& hhmm) { set_hours("business_hours_start", hhmm); }
    // Open round the clock: tests of other rules book at any hour.
    void open_all_day() {
        // 23:59 is still a closing time: an hour booked at 23:30 would end after it.
        open_at("00:00");
        close_at("23:59");
    }
    void set_hours(const std::string& key, const std::string& hhmm) {
        // REPLACE lets a test set the same key again for each row of a table. The text is stored
        // unchecked, so a test can also write one that is no time.
        exec(
            "INSERT OR REPLACE INTO settings (key, value, created_at, updated_at) VALUES "
            "(?1, ?2, '2025-01-01 09:00:00', '2025-01-01 09:00:00')",
            {key, hhmm});
    }

    // An appointment row written directly, bypassing the booking checks.
    void put_appointment(const std::string& id, const std::string& technician,
                         const std::string& time, int duration = 60,
                         const std::string& status = "pending",
                         const std::string& customer = "c1") {
        // An empty technician is stored as NULL, because the column is a foreign key and an empty
        // text would be refused. updated_at is left out and stays null until an edit writes it.
        exec(
            "INSERT INTO appointments (id, customer_id, technician_id, service_id, "
            "appointment_time, duration, status, source, notes, created_at) "
            "VALUES (?1, ?2, ?3, NULL, ?4, ?5, ?6, 'manual', '', '2025-03-01 08:00:00')",
            {id, customer, technician.empty() ? db::Param(nullptr) : db::Param(technician), time,
             duration, status});
    }

    // available is an int and not a bool, so that a test can store 2. The id is made from
    // technician and date, as in t1-2025-03-08, so give each pair one row.
    void put_schedule(const std::string& technician, const std::string& date,
                      const std::string& start, const std::string& end, int available = 1) {
        exec(
            "INSERT INTO technician_schedules (id, technician_id, date, start_time, end_time, "
            "is_available, max_appointments, note, created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 8, '', '2025-03-01 08:00:00')",
            {technician + "-" + date, technician, date, start, end, available});
    }
};

}  // namespace pos::test
