// Files of older releases: their tables are brought to the current shape with every row kept,
// a rebuild that would lose rows fails and leaves the table, an interrupted rebuild is finished
// or undone at the next start, and a newer file is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/init.hpp"
#include "db/store.hpp"
#include "db_test_support.hpp"
#include "security/password.hpp"
#include "test_store.hpp"

namespace pos::test {
namespace {

// Older shapes of the rebuilt tables, as older releases created them.
constexpr const char* kOldUserAccounts = R"sql(
    CREATE TABLE user_accounts (
        id TEXT PRIMARY KEY,
        username TEXT NOT NULL,
        password_hash TEXT NOT NULL,
        account_type TEXT NOT NULL CHECK(account_type IN ('admin', 'employee', 'public')),
        employee_id TEXT,
        role_id TEXT,
        is_active INTEGER NOT NULL DEFAULT 1,
        must_change_password INTEGER NOT NULL DEFAULT 0,
        last_login_at TEXT,
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        FOREIGN KEY (employee_id) REFERENCES employees(id),
        FOREIGN KEY (role_id) REFERENCES roles(id)
    );
)sql";

// The device type is limited to mobile and tablet, and the account columns user_account_id and
// employee_id are absent. The migration has to lift the limit and add both columns; inserting a
// 'kiosk' device later shows that the old CHECK is gone.
constexpr const char* kOldConnectedDevices = R"sql(
    CREATE TABLE connected_devices (
        id TEXT PRIMARY KEY,
        device_name TEXT NOT NULL,
        device_type TEXT NOT NULL CHECK(device_type IN ('mobile', 'tablet')),
        auth_token TEXT NOT NULL,
        ip_address TEXT,
        connected_at TEXT NOT NULL,
        last_seen TEXT NOT NULL,
        status TEXT NOT NULL DEFAULT 'active' CHECK(status IN ('active', 'disconnected'))
    );
)sql";

// Here customer_id is required and created_by does not exist yet. The first test appends extra
// columns to this shape with ALTER TABLE, and the test of interrupted rebuilds copies from it by
// position, so its column order must stay the same as in kOrdersNew.
constexpr const char* kOldOrders = R"sql(
    CREATE TABLE orders (
        id TEXT PRIMARY KEY,
        order_no TEXT NOT NULL UNIQUE,
        customer_id TEXT NOT NULL,
        total_amount REAL NOT NULL DEFAULT 0.0,
        discount_amount REAL NOT NULL DEFAULT 0.0,
        final_amount REAL NOT NULL DEFAULT 0.0,
        points_used INTEGER NOT NULL DEFAULT 0,
        points_earned INTEGER NOT NULL DEFAULT 0,
        status TEXT NOT NULL DEFAULT 'completed' CHECK(status IN ('pending', 'completed', 'voided', 'refunded')),
        payment_status TEXT NOT NULL DEFAULT 'unpaid' CHECK(payment_status IN ('unpaid', 'partial', 'paid', 'refunded')),
        notes TEXT DEFAULT '',
        created_at TEXT NOT NULL,
        FOREIGN KEY (customer_id) REFERENCES customers(id)
    );
)sql";

// The oldest appointments: technician required, the short source list, no updated_at.
constexpr const char* kOldAppointments = R"sql(
    CREATE TABLE appointments (
        id TEXT PRIMARY KEY,
        customer_id TEXT NOT NULL,
        technician_id TEXT NOT NULL,
        service_id TEXT,
        appointment_time TEXT NOT NULL,
        duration INTEGER NOT NULL DEFAULT 60,
        status TEXT NOT NULL DEFAULT 'pending' CHECK(status IN ('pending', 'confirmed', 'in_progress', 'completed', 'cancelled', 'no_show')),
        source TEXT DEFAULT 'manual' CHECK(source IN ('manual', 'online', 'phone', 'wechat')),
        notes TEXT DEFAULT '',
        created_at TEXT NOT NULL,
        FOREIGN KEY (customer_id) REFERENCES customers(id),
        FOREIGN KEY (technician_id) REFERENCES employees(id)
    );
)sql";

// A shape with updated_at and the full source list whose technician is still required: an
// intermediate shape with the short list would refuse its walk-in rows.
constexpr const char* kRequiredTechnicianWithUpdatedAt = R"sql(
    CREATE TABLE appointments (
        id TEXT PRIMARY KEY,
        customer_id TEXT NOT NULL,
        technician_id TEXT NOT NULL,
        service_id TEXT,
        appointment_time TEXT NOT NULL,
        duration INTEGER NOT NULL DEFAULT 60,
        status TEXT NOT NULL DEFAULT 'pending',
        source TEXT DEFAULT 'manual' CHECK(source IN ('manual', 'online', 'phone', 'wechat', 'walk_in', 'app')),
        notes TEXT DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT,
        FOREIGN KEY (customer_id) REFERENCES customers(id),
        FOREIGN KEY (technician_id) REFERENCES employees(id)
    );
)sql";

// The table an older release's rebuild created before copying into it.
constexpr const char* kOrdersNew = R"sql(
    CREATE TABLE orders_new (
        id TEXT PRIMARY KEY,
        order_no TEXT NOT NULL UNIQUE,
        customer_id TEXT,
        total_amount REAL NOT NULL DEFAULT 0.0,
        discount_amount REAL NOT NULL DEFAULT 0.0,
        final_amount REAL NOT NULL DEFAULT 0.0,
        points_used INTEGER NOT NULL DEFAULT 0,
        points_earned INTEGER NOT NULL DEFAULT 0,
        status TEXT NOT NULL DEFAULT 'completed' CHECK(status IN ('pending', 'completed', 'voided', 'refunded')),
        payment_status TEXT NOT NULL DEFAULT 'unpaid' CHECK(payment_status IN ('unpaid', 'partial', 'paid', 'refunded')),
        notes TEXT DEFAULT '',
        created_at TEXT NOT NULL,
        FOREIGN KEY (customer_id) REFERENCES customers(id)
    );
)sql";

// Starts from a seeded current file (so the seed hashes nothing) and turns it into an older
// one with the given statements, foreign keys off as an older release may have left them.
class OldFile : public StoreFixture {
  protected:
    // init_db with its standard output.
    std::pair<Status, std::string> start() {
        // init_db reports its migrations on standard output, so the capture has to begin before
        // the call. GetCapturedStdout ends it again, which lets one test call start() twice and
        // compare the output of each run by itself.
        testing::internal::CaptureStdout();
        auto r = db::init_db(security::hash_password);
        return {r, testing::internal::GetCapturedStdout()};
    }
    // The new table starts empty, so a caller inserts its rows after this call. Foreign keys go
    // off first because SQLite deletes all rows of a table implicitly before dropping it when they
    // are on, which would fail on child rows or cascade to them. The setting stays off on this
    // connection afterwards.
    void replace_table(db::Connection& c, const std::string& table, const std::string& old_sql) {
        exec_ok(c, "PRAGMA foreign_keys = OFF; DROP TABLE " + table + ";" + old_sql);
    }
};

// One file gets every old shape at once, with rows that refer to each other across the rebuilt
// tables. The first start must migrate it all in a fixed order, and a second start must find
// nothing left to migrate.
TEST_F(OldFile, EveryOldShapeIsMigratedWithAllRowsKept) {
    auto c = conn();
    // Version 1 makes the version 2 step run as well, which merges the repeated scopes and adds
    // the placeholder products. The table rebuilds depend on the shape found, as the next test
    // shows by leaving the version alone.
    exec_ok(c, "PRAGMA foreign_keys = OFF; PRAGMA user_version = 1;");
    replace_table(c, "user_accounts", kOldUserAccounts);
    replace_table(c, "connected_devices", kOldConnectedDevices);
    replace_table(c, "orders", kOldOrders);
    replace_table(c, "appointments", kOldAppointments);
    // The statements depend on their order: the tables are already in their old shape, and an
    // index must go before a column it uses, since SQLite refuses to drop an indexed column. The
    // rows form chains, such as order o1 with line i1, payment pay1 and coupon use u1, so a
    // rebuild that took child rows away with the old table would show in the counts below.
    exec_ok(c, R"sql(
        PRAGMA foreign_keys = OFF;
        ALTER TABLE employees DROP COLUMN can_book;
        ALTER TABLE employees DROP COLUMN extra_permissions;
        ALTER TABLE order_items DROP COLUMN commission_rate;
        -- Columns that an older release added to orders, one of them unknown to this one.
        ALTER TABLE orders ADD COLUMN legacy_ref TEXT;
        ALTER TABLE orders ADD COLUMN created_by TEXT DEFAULT '';
        ALTER TABLE customers DROP COLUMN ai_tags;
        ALTER TABLE customers DROP COLUMN memory_bank;
        DROP INDEX idx_device_request_keys_account;
        ALTER TABLE device_request_keys DROP COLUMN body_bytes;
        -- The spending index before it held the visits.
        DROP INDEX idx_customers_spending_visits;
        CREATE INDEX idx_customers_total_spending ON customers(total_spending DESC);
        INSERT INTO device_request_keys (account_id, request_key, command, request_hash, status, content_type, body, created_at) VALUES
            ('ua-admin', 'k1', 'create_order', 'h', 200, 'application/json', '{}', 't');

        INSERT INTO user_accounts (id, username, password_hash, account_type, role_id, must_change_password, created_at, updated_at) VALUES
            ('ua-admin', 'admin', 'h1', 'admin', 'role-admin', 1, 't', 't'),
            ('ua-public', 'public', 'h2', 'public', 'role-guest', 0, 't', 't'),
            ('emp', 'amy', 'h3', 'employee', 'role-technician', 0, 't', 't');
        INSERT INTO account_permissions (id, account_id, permission_key) VALUES
            ('k1', 'emp', 'customer.view'), ('k2', 'emp', 'billing.view');
        INSERT INTO pc_sessions (user_account_id, logged_in_at, last_activity_at) VALUES ('emp', 'a', 'b');
        INSERT INTO connected_devices (id, device_name, device_type, auth_token, connected_at, last_seen) VALUES
            ('d1', 'Pad', 'tablet', 'tok', 't', 't');
        INSERT INTO customers (id, name, join_date, created_at, updated_at) VALUES ('c1', 'A', 'd', 't', 't');
        INSERT INTO employees (id, name, created_at, updated_at) VALUES ('e1', 'E', 't', 't');
        INSERT INTO orders (id, order_no, customer_id, created_at, legacy_ref, created_by) VALUES
            ('o1', 'N1', 'c1', 't', 'L1', 'amy'), ('o2', 'N2', 'c1', 't', NULL, '');
        INSERT INTO order_items (id, order_id, type, item_id, item_name, price, subtotal, created_at) VALUES
            ('i1', 'o1', 'service', 'p', 'S', 1, 1, 't'), ('i2', 'o2', 'product', 'p', 'G', 1, 1, 't');
        INSERT INTO payments (id, order_id, method, amount, created_at) VALUES ('pay1', 'o1', 'cash', 1, 't');
        INSERT INTO coupons (id, name, type, value, total_count, start_date, end_date, created_at) VALUES
            ('cp', 'C', 'fixed', 5, 10, 's', 'e', 't');
        INSERT INTO coupon_usage (id, coupon_id, customer_id, order_id, discount_amount, created_at) VALUES
            ('u1', 'cp', 'c1', 'o1', 5, 't');
        INSERT INTO appointments (id, customer_id, technician_id, appointment_time, source, created_at) VALUES
            ('a1', 'c1', 'e1', 't1', 'phone', 't'), ('a2', 'c1', 'e1', 't2', 'wechat', 't');
        -- A scope repeated under one account and key, and ledger rows of vanished products.
        DROP TABLE account_data_scopes;
        CREATE TABLE account_data_scopes (id TEXT PRIMARY KEY, account_id TEXT NOT NULL,
            scope_key TEXT NOT NULL, scope_value TEXT NOT NULL);
        INSERT INTO account_data_scopes (id, account_id, scope_key, scope_value) VALUES
            ('s1', 'emp', 'customer_scope', 'all'), ('s2', 'emp', 'customer_scope', 'none'),
            ('s3', 'emp', 'order_scope', 'own');
        INSERT INTO products (id, name, category, type, price, created_at, updated_at) VALUES
            ('kept', 'K', 'skincare', 'product', 3, 'pc', 'pu');
        INSERT INTO inventory_records (id, product_id, type, quantity, before_quantity, after_quantity, created_at) VALUES
            ('r1', 'gone1', 'in', 1, 0, 1, '2024-03-02 10:00:00'),
            ('r2', 'gone1', 'out', 1, 1, 0, '2024-01-05 09:00:00'),
            ('r3', 'gone2', 'in', 2, 0, 2, '2024-02-01 08:00:00'),
            ('r4', 'kept', 'in', 2, 0, 2, '2024-02-01 08:00:00');
    )sql");

    // The connection c stays open across the start and reads the results afterwards, so the checks
    // look at what init_db committed to the file.
    auto [r, out] = start();
    ASSERT_TRUE(r) << r.error();
    // The whole text is compared, which fixes the order of the steps and also shows that the
    // rebuild of orders and the added columns print nothing. One duplicate is merged because s1
    // and s2 share account 'emp' and key 'customer_scope'.
    EXPECT_EQ(out,
              "Migrating user_accounts: adding 'guest' to account_type CHECK\n"
              "Migrating connected_devices: removing device_type CHECK constraint\n"
              "Migrating appointments: making technician_id nullable\n"
              "Migrating appointments: adding updated_at column and expanding source CHECK\n"
              "Migrating account_data_scopes: merged 1 duplicate rows\n"
              "Database initialized successfully. Schema version: 2\n");

    // Accounts with their keys and the session.
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM user_accounts"), 3);
    // k1 and k2 belong to account 'emp' in the rebuilt table. They would be gone if dropping the
    // old user_accounts had cascaded to its children.
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM account_permissions WHERE account_id = 'emp'"), 2);
    EXPECT_EQ(text_of(c, "SELECT user_account_id FROM pc_sessions"), "emp");
    // The old CHECK listed admin, employee and public, so this insert can succeed only on the
    // rebuilt table.
    exec_ok(c,
            "INSERT INTO user_accounts (id, username, password_hash, account_type, created_at, "
            "updated_at) VALUES ('g', 'g', 'h', 'guest', 't', 't')");
    // Devices: the current shape (the account columns added first, then placed by the
    // rebuild), free device type.
    EXPECT_EQ(columns_of(c, "connected_devices"),
              (std::vector<std::string>{"id", "device_name", "device_type", "auth_token",
                                        "ip_address", "user_account_id", "employee_id",
                                        "connected_at", "last_seen", "status"}));
    EXPECT_EQ(text_of(c, "SELECT device_name FROM connected_devices WHERE id = 'd1'"), "Pad");
    // 'kiosk' was refused by the old CHECK on device_type; accepting it shows that the rebuild
    // removed the rule and did not just copy the table.
    exec_ok(c,
            "INSERT INTO connected_devices (id, device_name, device_type, auth_token, "
            "connected_at, last_seen) VALUES ('d2', 'n', 'kiosk', 't', 't', 't')");
    // Orders with their lines, payments and coupon uses; created_by last; no customer needed.
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM orders"), 2);
    // Lines, payments and coupon uses point at orders by id, so these counts catch a rebuild that
    // kept the orders but deleted what hangs on them.
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM order_items"), 2);
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM payments"), 1);
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM coupon_usage"), 1);
    EXPECT_EQ(columns_of(c, "orders").back(), "created_by");
    // The column legacy_ref is unknown to the current schema, yet its value must survive the
    // rebuild. In SQL, joining with NULL gives NULL, so this one comparison fails if either column
    // lost its value.
    EXPECT_EQ(text_of(c, "SELECT legacy_ref || ':' || created_by FROM orders WHERE id = 'o1'"),
              "L1:amy");
    // Dropping a table drops its indexes too, so the rebuild has to create them again on the new
    // one. The name pattern leaves out the sqlite_autoindex entries that SQLite makes itself for
    // PRIMARY KEY and UNIQUE.
    EXPECT_EQ(count_of(c,
                       "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                       "'orders' AND name LIKE 'idx_%'"),
              7);  // the four of the schema, the two window indexes and the day's customers
    // No customer is given, which the old NOT NULL on customer_id would refuse. The row also
    // leaves out created_by, so the next check reads the column's default, an empty string and not
    // NULL.
    exec_ok(c, "INSERT INTO orders (id, order_no, created_at) VALUES ('o3', 'N3', 't')");
    EXPECT_EQ(text_of(c, "SELECT created_by FROM orders WHERE id = 'o3'"), "");
    // Appointments: every row, updated_at null, technician optional, full source list.
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM appointments WHERE updated_at IS NULL"), 2);
    // As with orders, the indexes went away with the old table, and the count shows that the
    // rebuild put back the full set.
    EXPECT_EQ(count_of(c,
                       "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                       "'appointments' AND name LIKE 'idx_%'"),
              7);  // with the indexes of open appointments by time and of bookings by creation
                   // (by time, and by status then time)
    exec_ok(c,
            "INSERT INTO appointments (id, customer_id, appointment_time, source, created_at) "
            "VALUES ('a3', 'c1', 't', 'walk_in', 't')");
    // Columns appended to the other tables.
    auto emp = columns_of(c, "employees");
    // Both columns were dropped above, can_book first, but they come back with extra_permissions
    // first. The order found here is therefore the order in which the migration appends them.
    EXPECT_EQ(std::vector<std::string>(emp.end() - 2, emp.end()),
              (std::vector<std::string>{"extra_permissions", "can_book"}));
    // Employee e1 was inserted while can_book was absent, so the 1 comes from the default of the
    // added column: existing employees can be booked after the migration.
    EXPECT_EQ(count_of(c, "SELECT can_book FROM employees WHERE id = 'e1'"), 1);
    EXPECT_EQ(columns_of(c, "order_items").back(), "commission_rate");
    // The comparison is made in SQL, where it gives 1 for a rate of zero. A NULL rate would give
    // NULL instead, so this also shows that the old line received a real value.
    EXPECT_EQ(count_of(c, "SELECT commission_rate = 0.0 FROM order_items WHERE id = 'i1'"), 1);
    // The spending index is the one holding the visits too, and only that one.
    EXPECT_EQ(text_of(c,
                      "SELECT group_concat(name) FROM sqlite_master WHERE type = 'index' AND "
                      "sql LIKE '%total_spending%'"),
              "idx_customers_spending_visits");
    // These two were dropped in the order ai_tags, memory_bank and must return in the migration's
    // own order at the end of the table.
    auto cust = columns_of(c, "customers");
    EXPECT_EQ(std::vector<std::string>(cust.end() - 2, cust.end()),
              (std::vector<std::string>{"memory_bank", "ai_tags"}));
    // A kept answer from before its size was stored counts as empty.
    EXPECT_EQ(columns_of(c, "device_request_keys").back(), "body_bytes");
    // The stored body is '{}', two bytes long, but the size of an answer kept before the column
    // existed is not worked out afterwards: it takes the default 0.
    EXPECT_EQ(count_of(c, "SELECT body_bytes FROM device_request_keys WHERE request_key = 'k1'"),
              0);
    // Version 2: scopes unique (the first copy kept), placeholder products.
    EXPECT_EQ(count_of(c, "PRAGMA user_version"), 2);
    // s1 and s2 repeat the same account and key with different values, and s1 with 'all' is the
    // one that stays. s3 has another key and is not touched.
    EXPECT_EQ(texts_of(c,
                       "SELECT id || '=' || scope_value FROM account_data_scopes WHERE account_id "
                       "= 'emp' ORDER BY id"),
              (std::vector<std::string>{"s1=all", "s3=own"}));
    // Account 'emp' already has 'order_scope' in s3, so a second row for that pair must be refused
    // although its id is new. The old table had no such rule, which is how the duplicates could
    // arise.
    EXPECT_FALSE(
        c.exec("INSERT INTO account_data_scopes (id, account_id, scope_key, scope_value) VALUES "
               "('s9', 'emp', 'order_scope', 'all')"));
    // Each vanished product in the ledger gets one inactive placeholder, dated by its earliest
    // record and not by the first one inserted. For gone1 the records are r1 of 2024-03-02 and r2
    // of 2024-01-05, so the date is that of r2.
    EXPECT_EQ(
        texts_of(
            c,
            "SELECT id || '|' || name || '|' || category || '|' || type || '|' || is_active || '|' "
            "|| unit || '|' || created_at FROM products WHERE id LIKE 'gone%' ORDER BY id"),
        (std::vector<std::string>{
            "gone1|历史已删除商品|历史数据|product|0|件|2024-01-05 09:00:00",
            "gone2|历史已删除商品|历史数据|product|0|件|2024-02-01 08:00:00"}));
    // A product that exists is left alone even though the ledger mentions it: name 'K', created
    // 'pc' and updated 'pu' join to the expected text.
    EXPECT_EQ(text_of(c, "SELECT name || created_at || updated_at FROM products WHERE id = 'kept'"),
              "Kpcpu");
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);

    // The next start finds nothing to do.
    auto [again, out2] = start();
    // A migration must not see its own result as an old shape. The closing line alone in the
    // output shows that no rebuild and no merge ran a second time.
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(out2, "Database initialized successfully. Schema version: 2\n");
}

// The file keeps its current version and just the shape of appointments is old, so the rebuild has
// to be chosen by looking at the table and not at user_version.
TEST_F(OldFile, RequiredTechnicianGoesStraightToTheCurrentShapeKeepingWalkInsAndTimes) {
    auto c = conn();
    replace_table(c, "appointments", kRequiredTechnicianWithUpdatedAt);
    // 'walk_in' and 'app' are the two sources that the short list of the oldest shape does not
    // hold, so a detour through that list would lose a1 and a2. a3 has no updated_at and must stay
    // that way.
    exec_ok(c, R"sql(
        INSERT INTO customers (id, name, join_date, created_at, updated_at) VALUES ('c1', 'A', 'd', 't', 't');
        INSERT INTO employees (id, name, created_at, updated_at) VALUES ('e1', 'E', 't', 't');
        INSERT INTO appointments (id, customer_id, technician_id, appointment_time, source, created_at, updated_at) VALUES
            ('a1', 'c1', 'e1', 't1', 'walk_in', 't', 'u1'), ('a2', 'c1', 'e1', 't2', 'app', 't', 'u2'),
            ('a3', 'c1', 'e1', 't3', 'phone', 't', NULL);
    )sql");
    auto [r, out] = start();
    ASSERT_TRUE(r) << r.error();
    // A single migration line means a single rebuild: the step that adds updated_at and widens the
    // source list finds its work already done.
    EXPECT_EQ(out,
              "Migrating appointments: making technician_id nullable\n"
              "Database initialized successfully. Schema version: 2\n");
    // Without ifnull the missing updated_at of a3 would turn its whole joined text into NULL, and
    // the row could not be compared.
    EXPECT_EQ(texts_of(c,
                       "SELECT id || ':' || source || ':' || ifnull(updated_at, 'NULL') FROM "
                       "appointments ORDER BY id"),
              (std::vector<std::string>{"a1:walk_in:u1", "a2:app:u2", "a3:phone:NULL"}));
    // The column name notnull is quoted because NOTNULL is also an operator in SQLite. The count
    // is 1 while technician_id is required and 0 once it may be null.
    EXPECT_EQ(count_of(c,
                       "SELECT COUNT(*) FROM pragma_table_info('appointments') WHERE name = "
                       "'technician_id' AND \"notnull\" = 1"),
              0);
    // The status list of the current shape applies again.
    EXPECT_FALSE(
        c.exec("INSERT INTO appointments (id, customer_id, appointment_time, status, created_at) "
               "VALUES ('a4', 'c1', 't', 'odd', 't')"));
}

// Each case holds rows that the current table cannot accept. The start must fail with their number
// and leave the old table with its exact definition and rows; once the rows in the way are
// deleted, the next start must succeed.
TEST_F(OldFile, ARebuildThatWouldDropRowsFailsAndLeavesTheOldTable) {
    struct Case {
        const char* table;
        const char* old_sql;
        const char* rows;
        const char* error_start;
    };
    // The expected numbers count the rows that do not fit, not the groups they form. Of the four
    // accounts, x1 and x2 share the name 'amy', so one is too many: 1 of 4. Of the three
    // appointments, 'arrived' and 'done' are not in the status list: 2 of 3.
    const Case cases[] = {
        // No unique user name in an old table, and two accounts sharing one.
        {"user_accounts",
         R"sql(CREATE TABLE user_accounts (id TEXT PRIMARY KEY, username TEXT NOT NULL, password_hash TEXT NOT NULL,
                 account_type TEXT NOT NULL CHECK(account_type IN ('admin', 'employee', 'public')), employee_id TEXT,
                 role_id TEXT, is_active INTEGER NOT NULL DEFAULT 1, must_change_password INTEGER NOT NULL DEFAULT 0,
                 last_login_at TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);)sql",
         "INSERT INTO user_accounts (id, username, password_hash, account_type, created_at, "
         "updated_at) VALUES "
         "('ua-admin', 'admin', 'h', 'admin', 't', 't'), ('ua-public', 'public', 'h', 'public', "
         "'t', 't'), "
         "('x1', 'amy', 'h', 'employee', 't', 't'), ('x2', 'amy', 'h', 'employee', 't', 't')",
         "Migration user_accounts guest: 1 of 4 rows of user_accounts break the rules of the new "
         "table"},
        // An appointment status that the current list does not hold.
        {"appointments",
         R"sql(CREATE TABLE appointments (id TEXT PRIMARY KEY, customer_id TEXT NOT NULL, technician_id TEXT,
                 service_id TEXT, appointment_time TEXT NOT NULL, duration INTEGER NOT NULL DEFAULT 60,
                 status TEXT NOT NULL DEFAULT 'pending', source TEXT DEFAULT 'manual', notes TEXT DEFAULT '',
                 created_at TEXT NOT NULL);)sql",
         "INSERT INTO appointments (id, customer_id, appointment_time, status, created_at) VALUES "
         "('a1', 'c1', 't', 'pending', 't'), ('a2', 'c1', 't', 'arrived', 't'), ('a3', 'c1', 't', "
         "'done', 't')",
         "Migration appointments updated_at: 2 of 3 rows of appointments break the rules of the "
         "new table"},
    };
    // The rounds build on each other. The repair at the end of the first one lets user_accounts
    // migrate, so that the failure in the second round comes from appointments and not from the
    // leftover of the first.
    for (const auto& k : cases) {
        auto c = conn();
        replace_table(c, k.table, k.old_sql);
        exec_ok(c, k.rows);
        // sqlite_master keeps the text of the CREATE statement. Comparing it before and after the
        // failed start shows that the table is still the old one, not a rebuilt one holding the
        // same rows.
        const std::string shape =
            text_of(c, "SELECT sql FROM sqlite_master WHERE name = ?1", {k.table});
        // The table name is joined into the statement because SQLite binds values and not
        // identifiers. The names come from the list above.
        const auto rows = count_of(c, std::string("SELECT COUNT(*) FROM ") + k.table);

        auto [r, out] = start();
        ASSERT_FALSE(r) << k.table;
        EXPECT_TRUE(r.error().starts_with(k.error_start)) << r.error();
        EXPECT_EQ(text_of(c, "SELECT sql FROM sqlite_master WHERE name = ?1", {k.table}), shape);
        EXPECT_EQ(count_of(c, std::string("SELECT COUNT(*) FROM ") + k.table), rows);
        // The copy that the rebuild was filling must be gone as well, or the failed start would
        // leave behind what looks like an interrupted rebuild.
        EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM sqlite_master WHERE name = ?1",
                           {std::string(k.table) + "_new"}),
                  0);
        // The fault is repaired by hand and the next start migrates the rest, also a row whose
        // customer is gone (its reference was broken before the rebuild too).
        exec_ok(c, std::string("DELETE FROM ") + k.table + " WHERE id IN ('x2', 'a2', 'a3')");
        auto [again, out2] = start();
        ASSERT_TRUE(again) << again.error();
        // The delete names the ids of both cases, and those not in the table match nothing.
        // Accounts lose x2, from 4 to 3, and appointments lose a2 and a3, from 3 to 1. The
        // std::string makes this a comparison of text and not of pointers.
        EXPECT_EQ(count_of(c, std::string("SELECT COUNT(*) FROM ") + k.table),
                  rows - (k.table == std::string("appointments") ? 2 : 1));
    }
}

// Whichever table still holds all rows must win: the old one when it is still complete, the copy
// when the old one is gone or empty. All three cases have to end with the same rows in the same
// current shape.
TEST_F(OldFile, AnInterruptedRebuildIsFinishedOrUndoneWithoutLosingRows) {
    // What an older release did one auto-committed statement at a time, stopped at three
    // points: after the copy, after dropping the old table, and after a later start created
    // an empty table in its place.
    struct Case {
        const char* name;
        // Run after the two orders and their children are in place, so the steps start from a full
        // old table.
        std::string steps;
        // The start of the output, which tells whether the rebuild was undone or finished. The
        // lines of the usual start follow it.
        const char* message;
    };
    // SELECT * fills the new table by position, which works because kOrdersNew lists the same
    // twelve columns in the same order as kOldOrders.
    const std::string copy_all =
        std::string(kOrdersNew) + "INSERT OR IGNORE INTO orders_new SELECT * FROM orders;";
    // In the first case the copy holds just o1 while orders still has o1 and o2, so finishing it
    // would lose o2. In the other two the rows exist in orders_new alone, and undoing the rebuild
    // would lose both. The third must not take the empty orders table for the complete one.
    const Case cases[] = {
        {"stopped before the drop",
         std::string(kOrdersNew) + "INSERT INTO orders_new SELECT * FROM orders WHERE id = 'o1';",
         "Undoing the interrupted rebuild of orders\n"},
        {"stopped after the drop", copy_all + "DROP TABLE orders;",
         "Finishing the interrupted rebuild of orders\n"},
        {"an empty table created after the drop",
         copy_all + "DROP TABLE orders;" +
             "CREATE TABLE orders (id TEXT PRIMARY KEY, order_no TEXT NOT NULL UNIQUE, customer_id "
             "TEXT NOT NULL, "
             "created_at TEXT NOT NULL);",
         "Finishing the interrupted rebuild of orders\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = conn();
        replace_table(c, "orders", kOldOrders);
        // The rounds share the same ids, so customers, lines and payments of the previous round
        // are cleared first; inserting them again would break their primary keys. replace_table
        // has already emptied orders.
        exec_ok(c, R"sql(
            DELETE FROM customers; DELETE FROM order_items; DELETE FROM payments;
            INSERT INTO customers (id, name, join_date, created_at, updated_at) VALUES ('c1', 'A', 'd', 't', 't');
            INSERT INTO orders (id, order_no, customer_id, created_at) VALUES ('o1', 'N1', 'c1', 't'), ('o2', 'N2', 'c1', 't');
            INSERT INTO order_items (id, order_id, type, item_id, item_name, price, subtotal, created_at) VALUES
                ('i1', 'o1', 'service', 'p', 'S', 1, 1, 't'), ('i2', 'o2', 'service', 'p', 'S', 1, 1, 't');
            INSERT INTO payments (id, order_id, method, amount, created_at) VALUES ('pay', 'o2', 'cash', 1, 't');
        )sql");
        // With foreign keys on, dropping orders would also act on the lines and the payment that
        // refer to it, and the case would no longer test the rebuild alone.
        exec_ok(c, "PRAGMA foreign_keys = OFF;" + k.steps);

        auto [r, out] = start();
        ASSERT_TRUE(r) << r.error();
        EXPECT_TRUE(out.starts_with(k.message)) << out;
        // o2 is the row at risk: in the first case the unfinished copy lacks it, in the other two
        // the orders table does. Its customer must come through as well.
        EXPECT_EQ(texts_of(c,
                           "SELECT id || ':' || order_no || ':' || ifnull(customer_id, '') FROM "
                           "orders ORDER BY id"),
                  (std::vector<std::string>{"o1:N1:c1", "o2:N2:c1"}));
        EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM order_items"), 2);
        EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM payments"), 1);
        EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'orders_new'"), 0);
        // An undone rebuild is not the end of the work: the same start must then migrate the
        // restored table, so customer_id is optional in all three cases.
        EXPECT_EQ(count_of(c,
                           "SELECT COUNT(*) FROM pragma_table_info('orders') WHERE name = "
                           "'customer_id' AND \"notnull\" = 1"),
                  0);
        // In the third case the table in place had four columns, so finding the last column and
        // all indexes of the current schema shows that the result did not take over that stub.
        EXPECT_EQ(columns_of(c, "orders").back(), "created_by");
        EXPECT_EQ(count_of(c,
                           "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                           "'orders' AND name LIKE 'idx_%'"),
                  7);
    }
}

// Separates the two kinds of change: a column added to a table remains even if a later step fails,
// while the version 2 changes take effect together or not at all, and can be tried again at the
// next start.
TEST_F(OldFile, AddedColumnsGoLastAndAFailedVersion2MigrationChangesNothing) {
    auto c = conn();
    // This connected_devices already has a free device type, so it needs the two columns but no
    // rebuild, and they end up last instead of in the middle as in the first test. The trigger
    // makes the insert of the placeholder product for 'gone' fail, in the midst of the version 2
    // work.
    exec_ok(c, R"sql(
        PRAGMA foreign_keys = OFF; PRAGMA user_version = 1;
        DROP TABLE connected_devices;
        CREATE TABLE connected_devices (id TEXT PRIMARY KEY, device_name TEXT NOT NULL,
            device_type TEXT NOT NULL, auth_token TEXT NOT NULL, ip_address TEXT,
            connected_at TEXT NOT NULL, last_seen TEXT NOT NULL,
            status TEXT NOT NULL DEFAULT 'active' CHECK(status IN ('active', 'disconnected')));
        INSERT INTO connected_devices (id, device_name, device_type, auth_token, connected_at, last_seen)
            VALUES ('d1', 'Pad', 'tablet', 'tok', 't', 't');
        DROP TABLE account_data_scopes;
        CREATE TABLE account_data_scopes (id TEXT PRIMARY KEY, account_id TEXT NOT NULL,
            scope_key TEXT NOT NULL, scope_value TEXT NOT NULL);
        INSERT INTO account_data_scopes (id, account_id, scope_key, scope_value) VALUES
            ('s1', 'x', 'order_scope', 'own'), ('s2', 'x', 'order_scope', 'all');
        INSERT INTO inventory_records (id, product_id, type, quantity, before_quantity, after_quantity, created_at)
            VALUES ('r1', 'gone', 'in', 1, 0, 1, 't');
        CREATE TRIGGER refuse_product BEFORE INSERT ON products
            BEGIN SELECT RAISE(ABORT, 'disk says no'); END;
    )sql");
    // The error carries the trigger's own text behind the prefix, which shows that the start
    // failed on the placeholder product and not somewhere earlier.
    auto [r, out] = start();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "v2 migration failed: disk says no");
    // The column step is done; the version 2 changes are not, and the version stays 1.
    auto dev = columns_of(c, "connected_devices");
    EXPECT_EQ(std::vector<std::string>(dev.end() - 2, dev.end()),
              (std::vector<std::string>{"user_account_id", "employee_id"}));
    EXPECT_EQ(count_of(c, "PRAGMA user_version"), 1);
    // Both copies of the scope are back, s1 and s2, although merging them is part of the same
    // migration. Neither the merge nor its helper table may outlast the failure.
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM account_data_scopes"), 2);
    EXPECT_EQ(
        count_of(c, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'account_data_scopes_new'"),
        0);

    // With the trigger gone the same file must migrate fully. The version still being 1 is what
    // makes this start take up the version 2 work again.
    exec_ok(c, "DROP TRIGGER refuse_product");
    auto [again, out2] = start();
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(count_of(c, "PRAGMA user_version"), 2);
    EXPECT_EQ(texts_of(c, "SELECT id FROM account_data_scopes WHERE account_id = 'x'"),
              std::vector<std::string>{"s1"});
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM products WHERE id = 'gone' AND is_active = 0"), 1);
}

// When each table holds a row that the other lacks, neither finishing nor undoing keeps
// everything. The start has to fail and leave both tables for a person to sort out.
TEST_F(OldFile, LeftoverRowsInBothTablesAreNotGuessedAt) {
    auto c = conn();
    // orders_new begins as a copy and then has its id changed, so orders holds o1 and orders_new
    // holds o0. Each side has one row of its own, and dropping either table would lose an order.
    exec_ok(c, R"sql(
        INSERT INTO customers (id, name, join_date, created_at, updated_at) VALUES ('c1', 'A', 'd', 't', 't');
        INSERT INTO orders (id, order_no, customer_id, created_at) VALUES ('o1', 'N1', 'c1', 't');
        CREATE TABLE orders_new AS SELECT * FROM orders;
        UPDATE orders_new SET id = 'o0';
    )sql");
    auto [r, out] = start();
    ASSERT_FALSE(r);
    EXPECT_EQ(
        r.error(),
        "Failed to finish the rebuild of orders: both orders and orders_new hold rows that the "
        "other lacks; neither was changed");
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM orders_new"), 1);
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM orders"), 1);
}

// Starts from a store without tables, so each test writes for itself what init_db is going to
// find.
class VersionedFile : public EmptyStoreFixture {};

// A file with a higher version belongs to a newer program. It must be refused before a table is
// created or the version is changed, and ordinary connections must be refused from then on too.
TEST_F(VersionedFile, ANewerVersionIsRefusedAndNothingIsCreated) {
    {
        // Setting the version writes to the file although it has no tables. The inner scope closes
        // this connection before init_db looks at the store.
        auto c = conn();
        exec_ok(c, "PRAGMA user_version = 3");
    }
    testing::internal::CaptureStdout();
    auto r = db::init_db(security::hash_password);
    // The capture is ended before the assertion that can leave the test, so later output is not
    // swallowed. The empty text shows that the refusal comes before any progress line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "数据库版本 3 高于本程序支持的版本 2，请升级程序");
    // From then on the store is refused; read past the program.
    auto file = db::store_path();
    ASSERT_TRUE(file);
    // get_connection repeats the error of the refused start word for word, so a caller that comes
    // later learns the reason too.
    EXPECT_EQ(db::get_connection().error(), r.error());
    // Opening by path goes around that refusal, which is the way left to look into the file: no
    // object was created, and the version is still 3.
    auto c = db::Connection::open(*file);
    ASSERT_TRUE(c);
    EXPECT_EQ(count_of(*c, "SELECT COUNT(*) FROM sqlite_master"), 0);
    EXPECT_EQ(count_of(*c, "PRAGMA user_version"), 3);
    // The refusal is remembered for this path outside the connection objects, so it is lifted here
    // and does not outlive the test.
    db::set_store_condition(*file, db::StoreCondition::sound);
}

// A version below zero counts as old and not as unknown, and a file that has just one of the
// tables gets the others without losing what it holds.
TEST_F(VersionedFile, ANegativeVersionAndAPartialFileAreMigratedToVersion2) {
    {
        auto c = conn();
        exec_ok(c, R"sql(
            PRAGMA user_version = -1;
            CREATE TABLE tags (id TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE,
                color TEXT NOT NULL DEFAULT '#1890ff', created_at TEXT NOT NULL);
            INSERT INTO tags (id, name, created_at) VALUES ('mine', '常客', 't');
        )sql");
    }
    ASSERT_TRUE(db::init_db(security::hash_password));
    auto c = conn();
    EXPECT_EQ(count_of(c, "PRAGMA user_version"), 2);
    // The excluded names belong to tables checked elsewhere or not at all here, so 43 counts the
    // remaining ones. A table added to the schema under another name changes this number.
    EXPECT_EQ(count_of(c,
                       "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT "
                       "LIKE 'customers_search%' AND name NOT LIKE 'summary%' AND name <> "
                       "'image_uploads' AND name <> 'device_keys'"),
              43);
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'device_keys'"), 1);
    // The row from before the start is the sole tag: the existing table was kept, and no further
    // tags were put into it.
    EXPECT_EQ(texts_of(c, "SELECT id FROM tags"), std::vector<std::string>{"mine"});
}

// Tables are created one after another and each stays once it is done, so a failure at orders
// leaves the seven before it in place and creates none after it.
TEST_F(VersionedFile, AFailingTableLeavesTheTablesBeforeIt) {
    {
        auto c = conn();
        // A view in the way of the eighth table cannot be indexed.
        exec_ok(c, "CREATE VIEW orders AS SELECT 1 AS id");
    }
    auto r = db::init_db(security::hash_password);
    ASSERT_FALSE(r);
    // The error names the table although it is the index that fails: SQLite accepts CREATE TABLE
    // IF NOT EXISTS when a view has that name, and then refuses to index the view.
    EXPECT_EQ(r.error(), "Failed to create orders table: 数据库操作失败：views may not be indexed");
    auto c = conn();
    // Ordering by rowid gives the order of creation in this fresh file, so the list fixes which
    // tables come before orders as well as the fact that they remain.
    EXPECT_EQ(
        texts_of(c, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
        (std::vector<std::string>{"customers", "tags", "customer_tags", "customer_followups",
                                  "customer_photos", "appointments", "technician_schedules"}));
    // The indexes of a finished table are kept along with it, so the work before the failure is
    // complete and not just a row of bare tables.
    EXPECT_EQ(count_of(c,
                       "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = "
                       "'idx_appointments_status'"),
              1);
}

}  // namespace
}  // namespace pos::test
