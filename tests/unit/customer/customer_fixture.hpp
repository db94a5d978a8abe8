// A seeded store for the customer tests, with helpers that write rows directly.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/clock.hpp"
#include "test_store.hpp"

namespace pos::test {

class CustomerStore : public StoreFixture {
  protected:
    void SetUp() override {
        StoreFixture::SetUp();
        ensure_customer_tables();
    }

    // The store's own schema when it is there; otherwise the tables these tests read, as the
    // store creates them, with the seeded levels and tags.
    void ensure_customer_tables() {
        auto c = conn();
        auto has = c.has_table("customers");
        ASSERT_TRUE(has) << has.error();
        if (*has) return;
        auto r = c.exec(R"SQL(
CREATE TABLE customers (
  id TEXT PRIMARY KEY, name TEXT NOT NULL, phone TEXT,
  gender TEXT CHECK(gender IN ('male', 'female', 'other')), birthday TEXT, avatar TEXT,
  member_level TEXT NOT NULL DEFAULT 'normal'
    CHECK(member_level IN ('normal', 'silver', 'gold', 'platinum', 'diamond')),
  points INTEGER NOT NULL DEFAULT 0, balance REAL NOT NULL DEFAULT 0.0, join_date TEXT NOT NULL,
  tags TEXT DEFAULT '[]', personality_tags TEXT DEFAULT '[]', allergy_history TEXT DEFAULT '',
  preferred_technician TEXT, preferences TEXT DEFAULT '{}', notes TEXT DEFAULT '',
  total_spending REAL NOT NULL DEFAULT 0.0, visit_count INTEGER NOT NULL DEFAULT 0,
  last_visit TEXT, memory_bank TEXT DEFAULT '', ai_tags TEXT DEFAULT '',
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE TABLE tags (id TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE,
  color TEXT NOT NULL DEFAULT '#1890ff', created_at TEXT NOT NULL);
CREATE TABLE customer_tags (id TEXT PRIMARY KEY,
  customer_id TEXT NOT NULL REFERENCES customers(id) ON DELETE CASCADE,
  tag_id TEXT NOT NULL REFERENCES tags(id) ON DELETE CASCADE, created_at TEXT NOT NULL,
  UNIQUE(customer_id, tag_id));
CREATE TABLE customer_followups (id TEXT PRIMARY KEY,
  customer_id TEXT NOT NULL REFERENCES customers(id) ON DELETE CASCADE, employee_id TEXT,
  type TEXT NOT NULL CHECK(type IN ('phone', 'visit', 'wechat', 'sms', 'other')),
  content TEXT NOT NULL, next_followup_date TEXT, created_at TEXT NOT NULL);
CREATE TABLE customer_photos (id TEXT PRIMARY KEY,
  customer_id TEXT NOT NULL REFERENCES customers(id) ON DELETE CASCADE,
  file_name TEXT NOT NULL, file_path TEXT NOT NULL, note TEXT DEFAULT '',
  source TEXT NOT NULL DEFAULT 'pc' CHECK(source IN ('pc', 'mobile', 'tablet', 'other')),
  created_by TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE TABLE member_level_config (level TEXT PRIMARY KEY, label TEXT NOT NULL,
  color TEXT NOT NULL DEFAULT '#8C8C8C', min_spending REAL NOT NULL DEFAULT 0.0,
  discount_rate REAL NOT NULL DEFAULT 1.0, points_rate REAL NOT NULL DEFAULT 1.0,
  benefits TEXT DEFAULT '[]', icon TEXT DEFAULT '', sort_order INTEGER NOT NULL DEFAULT 0);
CREATE TABLE operation_logs (id TEXT PRIMARY KEY, action_type TEXT NOT NULL,
  module TEXT NOT NULL, description TEXT NOT NULL, operator_id TEXT, operator_name TEXT,
  target_id TEXT, target_type TEXT, extra_data TEXT DEFAULT '{}', ip_address TEXT,
  created_at TEXT NOT NULL);
CREATE TABLE employees (id TEXT PRIMARY KEY, name TEXT NOT NULL, phone TEXT,
  role TEXT NOT NULL DEFAULT 'technician', status TEXT NOT NULL DEFAULT 'active',
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE TABLE products (id TEXT PRIMARY KEY, name TEXT NOT NULL, category TEXT NOT NULL,
  type TEXT NOT NULL, price REAL NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE TABLE appointments (id TEXT PRIMARY KEY,
  customer_id TEXT NOT NULL REFERENCES customers(id), technician_id TEXT REFERENCES employees(id),
  service_id TEXT, appointment_time TEXT NOT NULL, duration INTEGER NOT NULL DEFAULT 60,
  status TEXT NOT NULL DEFAULT 'pending', source TEXT DEFAULT 'manual', notes TEXT DEFAULT '',
  created_at TEXT NOT NULL, updated_at TEXT);
CREATE TABLE orders (id TEXT PRIMARY KEY, order_no TEXT NOT NULL UNIQUE,
  customer_id TEXT REFERENCES customers(id), total_amount REAL NOT NULL DEFAULT 0.0,
  discount_amount REAL NOT NULL DEFAULT 0.0, final_amount REAL NOT NULL DEFAULT 0.0,
  points_used INTEGER NOT NULL DEFAULT 0, points_earned INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'completed', payment_status TEXT NOT NULL DEFAULT 'unpaid',
  notes TEXT DEFAULT '', created_at TEXT NOT NULL, created_by TEXT DEFAULT '');
CREATE TABLE order_items (id TEXT PRIMARY KEY,
  order_id TEXT NOT NULL REFERENCES orders(id) ON DELETE CASCADE, type TEXT NOT NULL,
  item_id TEXT NOT NULL, item_name TEXT NOT NULL, price REAL NOT NULL,
  quantity INTEGER NOT NULL DEFAULT 1, discount_rate REAL NOT NULL DEFAULT 1.0,
  subtotal REAL NOT NULL, technician_id TEXT, commission_rate REAL NOT NULL DEFAULT 0.0,
  commission_amount REAL DEFAULT 0.0, notes TEXT DEFAULT '', created_at TEXT NOT NULL);
CREATE TABLE payments (id TEXT PRIMARY KEY,
  order_id TEXT NOT NULL REFERENCES orders(id) ON DELETE CASCADE, method TEXT NOT NULL,
  amount REAL NOT NULL, reference_no TEXT, notes TEXT DEFAULT '', created_at TEXT NOT NULL);
INSERT INTO tags VALUES ('tag_default_1', 'VIP', '#ff4d4f', '2026-01-01 00:00:00'),
  ('tag_default_2', '新客', '#1890ff', '2026-01-01 00:00:00'),
  ('tag_default_3', '老客', '#52c41a', '2026-01-01 00:00:00'),
  ('tag_default_4', '高消费', '#faad14', '2026-01-01 00:00:00'),
  ('tag_default_5', '敏感肌', '#eb2f96', '2026-01-01 00:00:00');
INSERT INTO member_level_config (level, label, color, min_spending, discount_rate, points_rate,
  benefits, sort_order) VALUES
  ('normal', '普通会员', '#8C8C8C', 0.0, 1.0, 1.0, '[]', 0),
  ('silver', '银卡会员', '#A0AEC0', 3000.0, 0.95, 1.2, '["生日双倍积分"]', 1),
  ('gold', '金卡会员', '#D4A574', 10000.0, 0.9, 1.5, '["生日双倍积分","专属折扣","优先预约"]', 2),
  ('platinum', '钻石会员', '#722ED1', 30000.0, 0.85, 2.0,
   '["生日双倍积分","专属折扣","优先预约","免费体验"]', 3),
  ('diamond', '黑卡会员', '#2D2D2D', 80000.0, 0.8, 3.0,
   '["生日双倍积分","专属折扣","优先预约","免费体验","私人顾问"]', 4);
)SQL");
        ASSERT_TRUE(r) << r.error();
    }

    // Executes SQL on a fresh connection and fails the test when it does not run.
    void sql(const std::string& text) {
        auto c = conn();
        auto r = c.exec(text);
        ASSERT_TRUE(r) << r.error() << "\n" << text;
    }

    // A customer row with every required column; `extra` is ", col = value, ..." applied after.
    void add_customer(const std::string& id, const std::string& name,
                      const std::string& created_at = "2026-01-01 10:00:00",
                      const std::string& extra = "") {
        sql("INSERT INTO customers (id, name, join_date, created_at, updated_at) VALUES ('" + id +
            "', '" + name + "', substr('" + created_at + "', 1, 10), '" + created_at + "', '" +
            created_at + "')");
        if (!extra.empty()) sql("UPDATE customers SET " + extra + " WHERE id = '" + id + "'");
    }

    std::int64_t count(const std::string& query) {
        auto c = conn();
        auto n = c.query_value<std::int64_t>(query);
        EXPECT_TRUE(n) << n.error();
        return n ? *n : -1;
    }

    static void fix_now(const char* text) {
        auto t = parse_datetime(text, "%Y-%m-%d %H:%M:%S");
        ASSERT_TRUE(t);
        set_fixed_now(*t);
    }
};

}  // namespace pos::test
