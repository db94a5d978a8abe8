// A seeded store with the rows the appointment tests book against: customers, technicians and
// a service, inserted directly with SQL.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "test_store.hpp"

namespace pos::test {

class AppointmentStore : public StoreFixture {
  protected:
    void SetUp() override {
        StoreFixture::SetUp();
        auto c = conn();
        ensure_tables(c);
        exec(c,
             "INSERT INTO customers (id, name, phone, join_date, visit_count, created_at, "
             "updated_at) VALUES "
             "('c1', '王小美', '13800000001', '2025-01-01', 4, '2025-01-01 09:00:00', "
             "'2025-01-01 09:00:00'), "
             "('c2', '李丽', '13800000002', '2025-01-01', 0, '2025-01-01 09:00:00', "
             "'2025-01-01 09:00:00')");
        exec(c,
             "INSERT INTO employees (id, name, created_at, updated_at) VALUES "
             "('t1', '张技师', '2025-01-01 09:00:00', '2025-01-01 09:00:00'), "
             "('t2', '陈技师', '2025-01-01 09:00:00', '2025-01-01 09:00:00')");
        exec(c,
             "INSERT INTO products (id, name, category, type, price, created_at, updated_at) "
             "VALUES ('s1', '深层清洁', 'facial', 'service', 198.0, '2025-01-01 09:00:00', "
             "'2025-01-01 09:00:00')");
        set_fixed_now(*parse_datetime("2025-03-01 12:00:00", "%Y-%m-%d %H:%M:%S"));
    }

    static void exec(db::Connection& c, const std::string& sql) {
        auto r = c.exec(sql);
        ASSERT_TRUE(r) << r.error() << "\n" << sql;
    }
    void exec(const std::string& sql) {
        auto c = conn();
        exec(c, sql);
    }

    // An appointment row written directly, bypassing the booking checks.
    void put_appointment(const std::string& id, const std::string& technician,
                         const std::string& time, int duration = 60,
                         const std::string& status = "pending",
                         const std::string& customer = "c1") {
        exec(
            "INSERT INTO appointments (id, customer_id, technician_id, service_id, "
            "appointment_time, duration, status, source, notes, created_at) VALUES ('" +
            id + "', '" + customer + "', " +
            (technician.empty() ? "NULL" : "'" + technician + "'") + ", NULL, '" + time + "', " +
            std::to_string(duration) + ", '" + status + "', 'manual', '', '2025-03-01 08:00:00')");
    }

    void put_schedule(const std::string& technician, const std::string& date,
                      const std::string& start, const std::string& end, int available = 1) {
        exec(
            "INSERT INTO technician_schedules (id, technician_id, date, start_time, end_time, "
            "is_available, max_appointments, note, created_at) VALUES ('" +
            technician + "-" + date + "', '" + technician + "', '" + date + "', '" + start +
            "', '" + end + "', " + std::to_string(available) + ", 8, '', '2025-03-01 08:00:00')");
    }

    std::int64_t count(const std::string& sql) {
        auto c = conn();
        auto v = c.query_value<std::int64_t>(sql);
        EXPECT_TRUE(v) << v.error();
        return v ? *v : -1;
    }

    std::string text_of(const std::string& sql) {
        auto c = conn();
        auto v = c.query_value<std::optional<std::string>>(sql);
        EXPECT_TRUE(v) << v.error();
        return v && *v ? **v : "<null>";
    }

  private:
    // The tables these tests touch, as the store schema defines them; a no-op once the store
    // database creates them itself.
    static void ensure_tables(db::Connection& c) {
        exec(c, R"SQL(
CREATE TABLE IF NOT EXISTS customers (
    id TEXT PRIMARY KEY, name TEXT NOT NULL, phone TEXT,
    gender TEXT CHECK (gender IN ('male', 'female', 'other')), birthday TEXT, avatar TEXT,
    member_level TEXT NOT NULL DEFAULT 'normal'
        CHECK (member_level IN ('normal', 'silver', 'gold', 'platinum', 'diamond')),
    points INTEGER NOT NULL DEFAULT 0, balance REAL NOT NULL DEFAULT 0.0,
    join_date TEXT NOT NULL, tags TEXT DEFAULT '[]', personality_tags TEXT DEFAULT '[]',
    allergy_history TEXT DEFAULT '', preferred_technician TEXT, preferences TEXT DEFAULT '{}',
    notes TEXT DEFAULT '', total_spending REAL NOT NULL DEFAULT 0.0,
    visit_count INTEGER NOT NULL DEFAULT 0, last_visit TEXT, memory_bank TEXT DEFAULT '',
    ai_tags TEXT DEFAULT '', created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS employees (
    id TEXT PRIMARY KEY, name TEXT NOT NULL, phone TEXT,
    gender TEXT CHECK (gender IN ('male', 'female', 'other')),
    role TEXT NOT NULL DEFAULT 'technician', avatar TEXT DEFAULT '', hire_date TEXT,
    base_salary REAL DEFAULT 0.0, commission_rate REAL DEFAULT 0.0, skills TEXT DEFAULT '[]',
    certifications TEXT DEFAULT '[]', status TEXT NOT NULL DEFAULT 'active',
    notes TEXT DEFAULT '', created_at TEXT NOT NULL, updated_at TEXT NOT NULL,
    extra_permissions TEXT DEFAULT '', can_book INTEGER NOT NULL DEFAULT 1);
CREATE TABLE IF NOT EXISTS products (
    id TEXT PRIMARY KEY, name TEXT NOT NULL, category TEXT NOT NULL, brand TEXT DEFAULT '',
    sku TEXT, barcode TEXT,
    type TEXT NOT NULL CHECK (type IN ('service', 'product', 'package', 'consumable')),
    price REAL NOT NULL, cost_price REAL DEFAULT 0.0, duration INTEGER DEFAULT 0,
    description TEXT DEFAULT '', image TEXT DEFAULT '', stock_quantity INTEGER DEFAULT 0,
    low_stock_threshold INTEGER DEFAULT 10, unit TEXT DEFAULT '件',
    is_active INTEGER NOT NULL DEFAULT 1, sort_order INTEGER DEFAULT 0,
    created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS appointments (
    id TEXT PRIMARY KEY, customer_id TEXT NOT NULL REFERENCES customers(id),
    technician_id TEXT REFERENCES employees(id), service_id TEXT,
    appointment_time TEXT NOT NULL, duration INTEGER NOT NULL DEFAULT 60,
    status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN
        ('pending', 'confirmed', 'in_progress', 'completed', 'cancelled', 'no_show')),
    source TEXT DEFAULT 'manual'
        CHECK (source IN ('manual', 'online', 'phone', 'wechat', 'walk_in', 'app')),
    notes TEXT DEFAULT '', created_at TEXT NOT NULL, updated_at TEXT);
CREATE INDEX IF NOT EXISTS idx_appointments_customer ON appointments(customer_id);
CREATE INDEX IF NOT EXISTS idx_appointments_technician ON appointments(technician_id);
CREATE INDEX IF NOT EXISTS idx_appointments_time ON appointments(appointment_time);
CREATE INDEX IF NOT EXISTS idx_appointments_status ON appointments(status);
CREATE TABLE IF NOT EXISTS technician_schedules (
    id TEXT PRIMARY KEY, technician_id TEXT NOT NULL REFERENCES employees(id),
    date TEXT NOT NULL, start_time TEXT NOT NULL, end_time TEXT NOT NULL,
    is_available INTEGER NOT NULL DEFAULT 1, max_appointments INTEGER DEFAULT 8,
    note TEXT DEFAULT '', created_at TEXT NOT NULL, UNIQUE(technician_id, date));
CREATE INDEX IF NOT EXISTS idx_schedules_technician_date
    ON technician_schedules(technician_id, date);
)SQL");
    }
};

}  // namespace pos::test
