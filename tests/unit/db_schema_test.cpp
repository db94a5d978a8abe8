// The schema that init_db creates: tables, columns, indexes, rules, version and idempotency.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/init.hpp"
#include "db/store.hpp"
#include "db_test_support.hpp"
#include "security/password.hpp"
#include "test_store.hpp"

namespace pos::test {
namespace {

namespace fs = std::filesystem;

// The 59 names stand in creation order, and the first test compares the whole list, so a table put
// in the wrong place fails just as a missing one does. A table that is rebuilt by create, copy,
// drop and rename gets a later schema row and would move towards the end. The search table and its
// shadow tables are left out here, because that test filters them out and checks them by
// themselves.
const std::vector<std::string> kTablesInOrder = {
    "customers",
    "tags",
    "customer_tags",
    "customer_followups",
    "customer_photos",
    "appointments",
    "technician_schedules",
    "orders",
    "order_items",
    "payments",
    "coupons",
    "coupon_usage",
    "products",
    "inventory_records",
    "purchase_orders",
    "stock_takings",
    "employees",
    "attendance",
    "commission_rules",
    "service_commission_rates",
    "settings",
    "operation_logs",
    "templates",
    "connected_devices",
    "roles",
    "role_permissions",
    "user_accounts",
    "employee_overrides",
    "pc_sessions",
    "notifications",
    "product_categories",
    "industry_ai_config",
    "marketing_templates",
    "marketing_scheduled",
    "industry_types_cache",
    "account_permissions",
    "account_data_scopes",
    "payrolls",
    "member_level_config",
    "package_cards",
    "customer_packages",
    "service_consumables",
    "device_request_keys",
    // The LAN service's device keys of the accounts, and each account's images of the last 24
    // hours (the upload quota).
    "device_keys",
    "image_uploads",
    // The daily summaries of the long-range reads, their marks and their stamp.
    "summary_stamp",
    "summary_days",
    "summary_orders",
    "summary_services",
    "summary_technicians",
    "summary_levels",
    "summary_slots",
    "summary_bookings",
    "summary_lines",
    "summary_months",
    "summary_customer_years",
    "summary_filling",
    "summary_ledger",
    "summary_booking_statuses",
};

// Named index -> "table(columns)".
const std::map<std::string, std::string> kIndexes = {
    {"idx_customers_phone", "customers(phone)"},
    {"idx_customers_member_level", "customers(member_level)"},
    {"idx_customers_birthday", "customers(birthday)"},
    {"idx_customers_join_date", "customers(join_date)"},
    // Added at every start for the list, the birthday reminders and the search.
    {"idx_customers_created_at", "customers(created_at)"},
    {"idx_customers_birthday_md", "customers(<expr>)"},
    {"idx_customers_last_visit", "customers(last_visit)"},
    {"idx_customers_spending_visits", "customers(total_spending,visit_count)"},
    {"idx_customer_tags_customer", "customer_tags(customer_id)"},
    {"idx_customer_tags_tag", "customer_tags(tag_id)"},
    {"idx_followups_customer", "customer_followups(customer_id)"},
    {"idx_followups_next_date", "customer_followups(next_followup_date)"},
    {"idx_customer_photos_customer", "customer_photos(customer_id)"},
    {"idx_customer_photos_created", "customer_photos(created_at)"},
    {"idx_appointments_customer", "appointments(customer_id)"},
    {"idx_appointments_technician", "appointments(technician_id)"},
    {"idx_appointments_time", "appointments(appointment_time)"},
    {"idx_appointments_status", "appointments(status)"},
    // Added by the migrations for the window reads.
    {"idx_appointments_status_time", "appointments(status,appointment_time)"},
    {"idx_appointments_status_created", "appointments(status,created_at)"},
    {"idx_schedules_technician_date", "technician_schedules(technician_id,date)"},
    {"idx_employees_role", "employees(role)"},
    {"idx_employees_status", "employees(status)"},
    {"idx_attendance_employee", "attendance(employee_id)"},
    {"idx_attendance_date", "attendance(date)"},
    {"idx_commission_active", "commission_rules(is_active)"},
    {"idx_svc_comm_service", "service_commission_rates(service_id)"},
    {"idx_svc_comm_employee", "service_commission_rates(employee_id)"},
    {"idx_payrolls_employee", "payrolls(employee_id)"},
    {"idx_payrolls_month", "payrolls(month)"},
    {"idx_orders_customer", "orders(customer_id)"},
    {"idx_orders_created_at", "orders(created_at)"},
    {"idx_orders_status", "orders(status)"},
    {"idx_orders_order_no", "orders(order_no)"},
    {"idx_orders_status_created_at", "orders(status,created_at,customer_id,final_amount)"},
    {"idx_orders_customer_created_at", "orders(customer_id,created_at,status,final_amount)"},
    {"idx_orders_day_customer", "orders(<expr>,customer_id,status,created_at)"},
    {"idx_order_items_order", "order_items(order_id)"},
    {"idx_order_items_technician", "order_items(technician_id)"},
    {"idx_order_items_created_at", "order_items(created_at)"},
    {"idx_appointments_created_status", "appointments(created_at,status)"},
    {"idx_summary_orders_day_rows", "summary_orders(day,date,hour,orders,amount_u)"},
    {"idx_summary_services_day_rows",
     "summary_services(day,item_name,item_id,lines,subtotal_u,unit_u,unit_n)"},
    {"idx_summary_technicians_day", "summary_technicians(day)"},
    {"idx_summary_levels_day", "summary_levels(day)"},
    {"idx_summary_slots_day", "summary_slots(day)"},
    {"idx_summary_bookings_day", "summary_bookings(day)"},
    {"idx_summary_lines_day", "summary_lines(day)"},
    {"idx_summary_months_day", "summary_months(day)"},
    {"idx_summary_customer_years_year", "summary_customer_years(year,mask)"},
    {"idx_payments_order", "payments(order_id)"},
    {"idx_coupons_active", "coupons(is_active)"},
    {"idx_coupons_dates", "coupons(start_date,end_date)"},
    {"idx_coupon_usage_coupon", "coupon_usage(coupon_id)"},
    {"idx_coupon_usage_customer", "coupon_usage(customer_id)"},
    // Added at every start for a void's reads of its order's rows.
    {"idx_coupon_usage_order", "coupon_usage(order_id)"},
    {"idx_device_request_keys_account", "device_request_keys(account_id,created_at,body_bytes)"},
    {"idx_package_cards_active", "package_cards(is_active)"},
    {"idx_customer_packages_customer", "customer_packages(customer_id)"},
    {"idx_customer_packages_status", "customer_packages(status)"},
    {"idx_products_category", "products(category)"},
    {"idx_products_type", "products(type)"},
    {"idx_products_sku", "products(sku)"},
    {"idx_products_barcode", "products(barcode)"},
    {"idx_products_active", "products(is_active)"},
    {"idx_product_categories_value", "product_categories(value)"},
    {"idx_product_categories_sort", "product_categories(sort_order)"},
    {"idx_inventory_product", "inventory_records(product_id)"},
    {"idx_inventory_type", "inventory_records(type)"},
    {"idx_inventory_created", "inventory_records(created_at)"},
    {"idx_inventory_reference", "inventory_records(reference_id)"},
    {"idx_inventory_product_created", "inventory_records(product_id,created_at)"},
    {"idx_inventory_quantity", "inventory_records(quantity)"},
    {"idx_purchase_orders_status", "purchase_orders(status)"},
    {"idx_purchase_orders_created", "purchase_orders(created_at)"},
    {"idx_stock_takings_date", "stock_takings(date)"},
    {"idx_svc_consumables_service", "service_consumables(service_id)"},
    {"idx_svc_consumables_consumable", "service_consumables(consumable_id)"},
    {"idx_user_accounts_username", "user_accounts(username)"},
    {"idx_user_accounts_employee", "user_accounts(employee_id)"},
    {"idx_account_permissions_account", "account_permissions(account_id)"},
    {"idx_account_permissions_key", "account_permissions(permission_key)"},
    {"idx_devices_status", "connected_devices(status)"},
    {"idx_device_request_keys_created", "device_request_keys(created_at)"},
    {"idx_devices_token", "connected_devices(auth_token)"},
    {"idx_operation_logs_action", "operation_logs(action_type)"},
    {"idx_operation_logs_module", "operation_logs(module)"},
    {"idx_operation_logs_created", "operation_logs(created_at)"},
    {"idx_operation_logs_operator", "operation_logs(operator_id)"},
    {"idx_notifications_is_read", "notifications(is_read)"},
    {"idx_notifications_created_at", "notifications(created_at)"},
    {"idx_templates_category", "templates(category)"},
    {"idx_marketing_templates_category", "marketing_templates(category)"},
    {"idx_marketing_templates_industry", "marketing_templates(industry_type)"},
    {"idx_marketing_templates_active", "marketing_templates(is_active)"},
    {"idx_marketing_scheduled_status", "marketing_scheduled(status)"},
    {"idx_marketing_scheduled_scheduled", "marketing_scheduled(scheduled_at)"},
    {"idx_marketing_scheduled_platform", "marketing_scheduled(platform)"},
    {"idx_image_uploads_account", "image_uploads(account_id,created_at)"},
};

// Every named index as "table(col,col)".
std::map<std::string, std::string> named_indexes(db::Connection& c) {
    // A map sorts by name, so the comparison with kIndexes doesn't depend on the order in which
    // the indexes were created.
    std::map<std::string, std::string> out;
    auto rows = c.query_list(
        "SELECT m.name, m.tbl_name, group_concat(COALESCE(i.name, '<expr>'), ',') FROM "
        "sqlite_master AS m, "
        "pragma_index_info(m.name) AS i WHERE m.type = 'index' AND m.name LIKE 'idx_%' "
        "GROUP BY m.name ORDER BY m.name",
        {}, [](const db::Row& r) -> Result<std::pair<std::string, std::string>> {
            // The three reads follow the order of the SELECT list: index name, table name, joined
            // columns.
            auto n = POS_TRY(r.text(0));
            auto t = POS_TRY(r.text(1));
            auto cols = POS_TRY(r.text(2));
            // For idx_coupons_dates this builds "coupons(start_date,end_date)". Only the table and
            // the columns enter the text; a sort direction, a UNIQUE or a WHERE clause of the
            // index isn't part of what is compared.
            return std::pair{n, t + "(" + cols + ")"};
        });
    // EXPECT is used because ASSERT returns without a value and so compiles only in functions that
    // return void. The error text is read only when the check fails.
    EXPECT_TRUE(rows) << rows.error();
    // After a failed query the map stays empty, so the caller's comparison with kIndexes fails
    // too, next to the failure recorded above.
    if (rows)
        for (auto& [k, v] : *rows) out[k] = v;
    // An index name is unique within a schema, so no entry overwrites another and the size of the
    // map is the number of named indexes.
    return out;
}

// Adds nothing to the empty store; it gives these tests their suite name. Each of them has to call
// init_db itself before it reads the schema.
class FreshStore : public EmptyStoreFixture {};

// Runs init_db once on an empty store, then reads the result back through a connection of its own.
// The checks after the two ASSERT-like steps at the start are EXPECTs, so one run reports a wrong
// table list, a wrong index and a wrong version together.
TEST_F(FreshStore, GetsExactlyTheTablesIndexesVersionAndSuccessLine) {
    // The capture has to begin before init_db, since the success line is printed during that call.
    testing::internal::CaptureStdout();
    // The hash function is handed in as an argument, so init_db gets its password hashing from the
    // caller.
    auto r = db::init_db(security::hash_password);
    // The capture ends before the first assertion. An ASSERT that returned while it was still
    // running would leave standard output redirected for whatever runs next.
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(r) << r.error();
    // The whole output is compared, so one more line printed by init_db, even a harmless notice,
    // fails here. The version in the text has to agree with the user_version read below; a schema
    // change that raises it touches both checks.
    EXPECT_EQ(out, "Database initialized successfully. Schema version: 2\n");

    // A connection opened after init_db has returned sees what was committed to the file, not the
    // state inside the call.
    auto c = conn();
    // Creation order is the order of the schema rows.
    EXPECT_EQ(texts_of(c,
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                       "'sqlite_%' AND name NOT LIKE 'customers_search%' ORDER BY rowid"),
              std::vector<std::string>(kTablesInOrder.begin(), kTablesInOrder.end()));
    // The search table of customer names and phones, its shadow tables and its triggers.
    EXPECT_EQ(
        texts_of(c,
                 "SELECT type || ':' || name FROM sqlite_master WHERE name LIKE "
                 "'customers_search%' ORDER BY name"),
        (std::vector<std::string>{"table:customers_search", "trigger:customers_search_ad",
                                  "trigger:customers_search_ai", "trigger:customers_search_au",
                                  "table:customers_search_config", "table:customers_search_data",
                                  "table:customers_search_idx"}));
    // Equality of the maps works both ways: an index that is missing, one that was added without
    // an entry in kIndexes, and one whose columns changed order all fail.
    EXPECT_EQ(named_indexes(c), kIndexes);
    // user_version is an integer in the header of the database file, and it is 0 in a new file, so
    // a 2 here was written by the initialization.
    EXPECT_EQ(count_of(c, "PRAGMA user_version"), 2);
    // Write-ahead mode is recorded in the database file itself, so it outlives the connection that
    // switched it on.
    EXPECT_EQ(text_of(c, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);
    EXPECT_EQ(text_of(c, "PRAGMA integrity_check"), "ok");
}

// Reads the store with the sqlite3 command-line program instead of the application's own
// connection. The count has no name filter, so it takes in the 59 listed tables and the 4 of the
// search: 59 + 4 = 63. It would also count a table SQLite adds for itself, such as sqlite_sequence
// for AUTOINCREMENT, so the sum changes with that as well as with a new table.
TEST_F(FreshStore, TheSqliteToolOpensTheFile) {
    // Only success matters here; the exact output and schema are compared in the test above.
    ASSERT_TRUE(db::init_db(security::hash_password));
    // The shell sees the path in single quotes, so spaces in it don't split it, and the SQL in
    // double quotes, which lets 'table' keep its own single quotes. Error output is joined to
    // standard output so that it ends up in the text compared below.
    std::string cmd = "sqlite3 '" + db_file().string() +
                      "' \"SELECT COUNT(*) FROM sqlite_master WHERE type='table';\" 2>&1";
    // popen starts a shell, and a null result means that the pipe or the process could not be
    // made. A missing sqlite3 program doesn't show here: the shell then exits with 127, which the
    // pclose check reports.
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    // Each fgets takes at most 127 characters and a closing zero. Longer output, such as an error
    // message, arrives in several pieces that are appended in turn.
    char buf[128] = {};
    std::string out;
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    // The pipe is read to its end before pclose waits for the process, so the process can't block
    // on a full pipe. The collected text is the failure message, which shows what the tool
    // complained about.
    EXPECT_EQ(::pclose(p), 0) << out;
    // The store's 43, the search table's 4, the summaries' 14, the image quota's 1 and the
    // device keys.
    EXPECT_EQ(out, "63\n");
}

// Pins column positions, which matter to a read by column number or an INSERT without a column
// list. ALTER TABLE ADD COLUMN appends, so a migrated column belongs at the end; putting it in the
// middle of a CREATE TABLE would give new stores another order than upgraded ones.
TEST_F(FreshStore, ColumnsStandInTheirOrderWithMigratedOnesLast) {
    ASSERT_TRUE(db::init_db(security::hash_password));
    auto c = conn();
    // This table is compared name by name; for the others below it is enough to check the number
    // of columns and, for some, the last names.
    EXPECT_EQ(columns_of(c, "customers"), (std::vector<std::string>{"id",
                                                                    "name",
                                                                    "phone",
                                                                    "gender",
                                                                    "birthday",
                                                                    "avatar",
                                                                    "member_level",
                                                                    "points",
                                                                    "balance",
                                                                    "join_date",
                                                                    "tags",
                                                                    "personality_tags",
                                                                    "allergy_history",
                                                                    "preferred_technician",
                                                                    "preferences",
                                                                    "notes",
                                                                    "total_spending",
                                                                    "visit_count",
                                                                    "last_visit",
                                                                    "memory_bank",
                                                                    "ai_tags",
                                                                    "created_at",
                                                                    "updated_at"}));
    auto emp = columns_of(c, "employees");
    // ASSERT stops the test on a wrong size, because the two lines below index positions 15 and 16
    // without a bounds check.
    ASSERT_EQ(emp.size(), 17u);
    EXPECT_EQ(emp[15], "extra_permissions");
    EXPECT_EQ(emp[16], "can_book");
    auto orders = columns_of(c, "orders");
    // back() on an empty vector is undefined, so the size has to be settled before it is called.
    ASSERT_EQ(orders.size(), 13u);
    EXPECT_EQ(orders.back(), "created_by");
    // The counts catch an added or dropped column even where no name is compared. A migration that
    // adds a column has to raise the number here.
    EXPECT_EQ(columns_of(c, "appointments").size(), 11u);
    EXPECT_EQ(columns_of(c, "appointments").back(), "updated_at");
    EXPECT_EQ(columns_of(c, "user_accounts").size(), 11u);
    EXPECT_EQ(columns_of(c, "connected_devices").size(), 10u);
    EXPECT_EQ(columns_of(c, "order_items").size(), 14u);
}

// The seeded file, for the rule and default checks below.
class StoreSchema : public StoreFixture {
  protected:
    // Runs before each test of the suite on a fresh fixture object, so rows that one test deletes
    // are back for the next.
    void SetUp() override {
        StoreFixture::SetUp();
        // The base SetUp comes first, since the connection needs the store it prepares.
        c_ = conn();
        // Gives the tests the ids c1, e1, p1, p2 and o1, with c1 inserted before the order that
        // names it. Columns that aren't required are left out on purpose: the test of the defaults
        // reads these same rows. The 't' stands for a time, and these columns take it because no
        // rule checks their format.
        exec_ok(c_, R"sql(
            INSERT INTO customers (id, name, join_date, created_at, updated_at)
                VALUES ('c1', 'A', '2024-01-01', 't', 't');
            INSERT INTO employees (id, name, created_at, updated_at) VALUES ('e1', 'E', 't', 't');
            INSERT INTO products (id, name, category, type, price, created_at, updated_at)
                VALUES ('p1', 'S', 'skincare', 'service', 10, 't', 't'),
                       ('p2', 'G', 'skincare', 'consumable', 1, 't', 't');
            INSERT INTO orders (id, order_no, customer_id, created_at) VALUES ('o1', 'N1', 'c1', 't');
        )sql");
    }
    // One connection serves the whole test. Savepoints belong to the connection that opened them,
    // and SQLite switches foreign key enforcement per connection, so the statements and the checks
    // have to share it.
    db::Connection c_;
};

// Runs each bad INSERT inside a savepoint and checks that it is refused for the expected kind of
// rule. The statements at the end are the counterpart: similar rows that must be accepted, so that
// a rule made too strict is noticed too.
TEST_F(StoreSchema, ValuesOutsideTheirListsAndRepeatedUniqueValuesAreRefused) {
    // Only the first word or words of SQLite's message are kept, such as UNIQUE from "UNIQUE
    // constraint failed: tags.name". The rest names columns or a rule's text and may change
    // without changing the kind of refusal.
    struct Case {
        const char* sql;
        const char* refusal;  // start of the library's text
    };
    // A new case should break one rule only and fill the other required columns, or another
    // refusal could hide the one meant. Some unique cases repeat a row that is already in the
    // store, such as the tag 'VIP' or the order number 'N1'; others insert two rows in one
    // statement, where the second repeats the first. A repeated primary key, as in settings, is
    // also reported by SQLite as UNIQUE. The 'k' setting leaves out its value, hence NOT NULL.
    const Case cases[] = {
        {"INSERT INTO customers (id, name, gender, join_date, created_at, updated_at) VALUES ('x', "
         "'n', 'm', 'd', 't', 't')",
         "CHECK"},
        {"INSERT INTO customers (id, name, member_level, join_date, created_at, updated_at) VALUES "
         "('x', 'n', 'vip', 'd', 't', 't')",
         "CHECK"},
        {"INSERT INTO tags (id, name, created_at) VALUES ('x', 'VIP', 't')", "UNIQUE"},
        {"INSERT INTO customer_tags (id, customer_id, tag_id, created_at) VALUES ('x1', 'c1', "
         "'tag_default_1', 't'), ('x2', 'c1', 'tag_default_1', 't')",
         "UNIQUE"},
        {"INSERT INTO customer_followups (id, customer_id, type, content, created_at) VALUES ('x', "
         "'c1', 'email', 'c', 't')",
         "CHECK"},
        {"INSERT INTO customer_photos (id, customer_id, file_name, file_path, source, created_at, "
         "updated_at) VALUES ('x', 'c1', 'f', 'p', 'scanner', 't', 't')",
         "CHECK"},
        {"INSERT INTO appointments (id, customer_id, appointment_time, status, created_at) VALUES "
         "('x', 'c1', 't', 'done', 't')",
         "CHECK"},
        {"INSERT INTO appointments (id, customer_id, appointment_time, source, created_at) VALUES "
         "('x', 'c1', 't', 'email', 't')",
         "CHECK"},
        {"INSERT INTO technician_schedules (id, technician_id, date, start_time, end_time, "
         "created_at) VALUES ('x1', 'e1', 'd', 's', 'e', 't'), ('x2', 'e1', 'd', 's', 'e', 't')",
         "UNIQUE"},
        {"INSERT INTO employees (id, name, role, created_at, updated_at) VALUES ('x', 'n', "
         "'owner', 't', 't')",
         "CHECK"},
        {"INSERT INTO employees (id, name, gender, created_at, updated_at) VALUES ('x', 'n', 'f', "
         "'t', 't')",
         "CHECK"},
        {"INSERT INTO employees (id, name, status, created_at, updated_at) VALUES ('x', 'n', "
         "'fired', 't', 't')",
         "CHECK"},
        {"INSERT INTO attendance (id, employee_id, date, status, created_at) VALUES ('x', 'e1', "
         "'d', 'sick', 't')",
         "CHECK"},
        {"INSERT INTO attendance (id, employee_id, date, created_at) VALUES ('x1', 'e1', 'd', "
         "'t'), ('x2', 'e1', 'd', 't')",
         "UNIQUE"},
        {"INSERT INTO commission_rules (id, name, type, target_type, target_value, created_at, "
         "updated_at) VALUES ('x', 'n', 'bonus', 'fixed', 1, 't', 't')",
         "CHECK"},
        {"INSERT INTO commission_rules (id, name, type, target_type, target_value, created_at, "
         "updated_at) VALUES ('x', 'n', 'service', 'ratio', 1, 't', 't')",
         "CHECK"},
        {"INSERT INTO payrolls (id, employee_id, month, status, created_at, updated_at) VALUES "
         "('x', 'e1', '2024-01', 'late', 't', 't')",
         "CHECK"},
        {"INSERT INTO payrolls (id, employee_id, month, created_at, updated_at) VALUES ('x1', "
         "'e1', '2024-01', 't', 't'), ('x2', 'e1', '2024-01', 't', 't')",
         "UNIQUE"},
        {"INSERT INTO orders (id, order_no, created_at) VALUES ('x', 'N1', 't')", "UNIQUE"},
        {"INSERT INTO orders (id, order_no, status, created_at) VALUES ('x', 'N2', 'open', 't')",
         "CHECK"},
        {"INSERT INTO orders (id, order_no, payment_status, created_at) VALUES ('x', 'N2', 'owed', "
         "'t')",
         "CHECK"},
        {"INSERT INTO order_items (id, order_id, type, item_id, item_name, price, subtotal, "
         "created_at) VALUES ('x', 'o1', 'gift', 'i', 'n', 1, 1, 't')",
         "CHECK"},
        {"INSERT INTO payments (id, order_id, method, amount, created_at) VALUES ('x', 'o1', "
         "'cheque', 1, 't')",
         "CHECK"},
        {"INSERT INTO coupons (id, name, type, value, total_count, start_date, end_date, "
         "created_at) VALUES ('x', 'n', 'free', 1, 1, 's', 'e', 't')",
         "CHECK"},
        {"INSERT INTO package_cards (id, name, price, type, created_at, updated_at) VALUES ('x', "
         "'n', 1, 'unlimited', 't', 't')",
         "CHECK"},
        {"INSERT INTO products (id, name, category, type, price, created_at, updated_at) VALUES "
         "('x', 'n', 'c', 'gift', 1, 't', 't')",
         "CHECK"},
        {"INSERT INTO inventory_records (id, product_id, type, quantity, before_quantity, "
         "after_quantity, created_at) VALUES ('x', 'p2', 'move', 1, 0, 1, 't')",
         "CHECK"},
        {"INSERT INTO purchase_orders (id, order_no, status, created_at, updated_at) VALUES ('x', "
         "'P1', 'open', 't', 't')",
         "CHECK"},
        {"INSERT INTO purchase_orders (id, order_no, created_at, updated_at) VALUES ('x1', 'P1', "
         "'t', 't'), ('x2', 'P1', 't', 't')",
         "UNIQUE"},
        {"INSERT INTO stock_takings (id, date, status, created_at) VALUES ('x', 'd', 'done', 't')",
         "CHECK"},
        {"INSERT INTO product_categories (id, value, label, created_at) VALUES ('x', 'skincare', "
         "'l', 't')",
         "UNIQUE"},
        {"INSERT INTO service_consumables (id, service_id, consumable_id, created_at) VALUES "
         "('x1', 'p1', 'p2', 't'), ('x2', 'p1', 'p2', 't')",
         "UNIQUE"},
        {"INSERT INTO user_accounts (id, username, password_hash, account_type, created_at, "
         "updated_at) VALUES ('x', 'admin', 'h', 'employee', 't', 't')",
         "UNIQUE"},
        {"INSERT INTO user_accounts (id, username, password_hash, account_type, created_at, "
         "updated_at) VALUES ('x', 'n', 'h', 'owner', 't', 't')",
         "CHECK"},
        {"INSERT INTO roles (id, name, created_at, updated_at) VALUES ('x', '店长', 't', 't')",
         "UNIQUE"},
        {"INSERT INTO role_permissions (id, role_id, module_id) VALUES ('x', 'role-admin', "
         "'customer')",
         "UNIQUE"},
        {"INSERT INTO account_permissions (id, account_id, permission_key) VALUES ('x1', "
         "'ua-admin', 'k'), ('x2', 'ua-admin', 'k')",
         "UNIQUE"},
        {"INSERT INTO account_data_scopes (id, account_id, scope_key, scope_value) VALUES ('x', "
         "'ua-admin', 'customer_scope', 'all')",
         "UNIQUE"},
        {"INSERT INTO connected_devices (id, device_name, device_type, auth_token, connected_at, "
         "last_seen, status) VALUES ('x', 'n', 'phone', 't', 't', 't', 'gone')",
         "CHECK"},
        {"INSERT INTO settings (key, value, created_at, updated_at) VALUES ('store_name', 'x', "
         "'t', 't')",
         "UNIQUE"},
        {"INSERT INTO settings (key, created_at, updated_at) VALUES ('k', 't', 't')", "NOT NULL"},
        {"INSERT INTO industry_ai_config (industry_type, config_key, config_value) VALUES ('美容', "
         "'system_role', 'x')",
         "UNIQUE"},
        {"INSERT INTO industry_types_cache (name, label) VALUES ('美容', 'x')", "UNIQUE"},
        {"INSERT INTO templates (id, name, category, content, created_at, updated_at) VALUES ('x', "
         "'n', 'sale', 'c', 't', 't')",
         "CHECK"},
        {"INSERT INTO marketing_scheduled (id, content, status, created_at, updated_at) VALUES "
         "('x', 'c', 'sent', 't', 't')",
         "CHECK"},
        {"INSERT INTO customer_packages (id, customer_id, package_id, status, purchased_at, "
         "created_at) VALUES ('x', 'c1', 'k', 'used', 't', 't')",
         "CHECK"},
        {"INSERT INTO pc_sessions (user_account_id, logged_in_at, last_activity_at) VALUES "
         "('ua-admin', 't', 't'), ('ua-admin', 't', 't')",
         "UNIQUE"},
    };
    for (const auto& c : cases) {
        // Outside a transaction a savepoint opens one. ROLLBACK TO undoes the case but keeps the
        // savepoint, so the RELEASE is needed to close it; otherwise each round would nest one
        // deeper.
        exec_ok(c_, "SAVEPOINT s");
        // The result is kept and judged only after the rollback and release, because the ASSERT
        // below can leave the test and must not do so with the savepoint open.
        auto r = c_.exec(c.sql);
        (void)c_.exec("ROLLBACK TO s");
        (void)c_.exec("RELEASE s");
        // ASSERT and not EXPECT: an accepted statement has no error for the next check to read.
        ASSERT_FALSE(r) << "accepted: " << c.sql;
        // The store puts its own Chinese text, "database constraint check failed", before SQLite's
        // message. For a repeated tag name the error must begin with that text followed by UNIQUE.
        // The std::string is needed because two plain character pointers can't be added.
        EXPECT_TRUE(r.error().starts_with("数据库约束检查失败：" + std::string(c.refusal)))
            << c.sql << "\n  " << r.error();
    }
    // Free text where no list applies, and a repeated pair with an empty member.
    exec_ok(c_,
            "INSERT INTO connected_devices (id, device_name, device_type, auth_token, "
            "connected_at, last_seen) VALUES ('d', 'n', 'smart-fridge', 't', 't', 't')");
    // Both rows name service p1 and no employee. SQLite treats nulls in a unique rule as different
    // from each other, so a pair with a null member may be repeated.
    exec_ok(c_,
            "INSERT INTO service_commission_rates (id, service_id, created_at, updated_at) VALUES "
            "('r1', 'p1', 't', 't'), ('r2', 'p1', 't', 't')");
    // The account type does have a list, as the refused 'owner' shows; 'guest' is a member of it.
    exec_ok(c_,
            "INSERT INTO user_accounts (id, username, password_hash, account_type, created_at, "
            "updated_at) VALUES ('g', 'g', 'h', 'guest', 't', 't')");
    // 'N2' also stands in two refused cases above. That it is accepted now shows that those cases
    // left no row behind and that the number wasn't what they were refused for. It also shows that
    // an order needs no customer.
    exec_ok(c_, "INSERT INTO orders (id, order_no, created_at) VALUES ('o2', 'N2', 't')");
}

// Takes the rows apart in a fixed order: first the deletions that must be refused while children
// exist, then the cascades, which clear the way for deleting e1 near the end. Moving a step
// changes which children are left and so what the later counts and deletions see.
TEST_F(StoreSchema, DeletionsCascadeOrAreRefusedAsDeclared) {
    // The rows are spread so that each effect shows alone. c2 has only children that go with it,
    // while c1 also has an order and an appointment. Tag link ct1 belongs to c2 and ct2 to c1, so
    // deleting the customer removes one and deleting the tag removes the other.
    exec_ok(c_, R"sql(
        INSERT INTO customers (id, name, join_date, created_at, updated_at)
            VALUES ('c2', 'B', 'd', 't', 't');
        INSERT INTO customer_tags (id, customer_id, tag_id, created_at) VALUES ('ct1', 'c2', 'tag_default_1', 't'), ('ct2', 'c1', 'tag_default_2', 't');
        INSERT INTO customer_followups (id, customer_id, type, content, created_at) VALUES ('f1', 'c2', 'phone', 'x', 't');
        INSERT INTO customer_photos (id, customer_id, file_name, file_path, created_at, updated_at) VALUES ('ph1', 'c2', 'f', 'p', 't', 't');
        INSERT INTO order_items (id, order_id, type, item_id, item_name, price, subtotal, created_at) VALUES ('i1', 'o1', 'service', 'p1', 'S', 1, 1, 't');
        INSERT INTO payments (id, order_id, method, amount, created_at) VALUES ('pay1', 'o1', 'cash', 1, 't');
        INSERT INTO service_commission_rates (id, service_id, employee_id, created_at, updated_at) VALUES ('r1', 'p1', 'e1', 't', 't');
        INSERT INTO service_consumables (id, service_id, consumable_id, created_at) VALUES ('sc1', 'p1', 'p2', 't');
        INSERT INTO inventory_records (id, product_id, type, quantity, before_quantity, after_quantity, created_at) VALUES ('ir1', 'p2', 'in', 1, 0, 1, 't');
        INSERT INTO appointments (id, customer_id, technician_id, appointment_time, created_at) VALUES ('a1', 'c1', 'e1', 't', 't');
    )sql");
    // Parents that children name without a cascade.
    for (const char* sql :
         {"DELETE FROM customers WHERE id = 'c1'", "DELETE FROM employees WHERE id = 'e1'",
          "DELETE FROM products WHERE id = 'p2'", "DELETE FROM roles WHERE id = 'role-admin'"}) {
        // SQLite undoes a refused DELETE as a whole, including cascades it had begun, so c1 keeps
        // its tag link ct2 for the later step. Nothing in this test refers to role-admin; the row
        // that holds it comes from the seeded store.
        auto r = c_.exec(sql);
        ASSERT_FALSE(r) << sql;
        // The full text can be compared here because SQLite's foreign key message names no table
        // or column.
        EXPECT_EQ(r.error(), "数据库约束检查失败：FOREIGN KEY constraint failed") << sql;
    }
    // Cascades.
    exec_ok(c_, "DELETE FROM customers WHERE id = 'c2'");
    // Limited to c2, since ct2 of c1 is still in the table at this point.
    EXPECT_EQ(count_of(c_, "SELECT COUNT(*) FROM customer_tags WHERE customer_id = 'c2'"), 0);
    // No filter is needed: f1 was the one follow-up, and it belonged to c2. The same goes for ph1
    // below.
    EXPECT_EQ(count_of(c_, "SELECT COUNT(*) FROM customer_followups"), 0);
    EXPECT_EQ(count_of(c_, "SELECT COUNT(*) FROM customer_photos"), 0);
    // ct2 is the last link left, so the table must be empty once its tag is gone.
    exec_ok(c_, "DELETE FROM tags WHERE id = 'tag_default_2'");
    EXPECT_EQ(count_of(c_, "SELECT COUNT(*) FROM customer_tags"), 0);
    // Takes the item i1 and the payment pay1 with it.
    exec_ok(c_, "DELETE FROM orders WHERE id = 'o1'");
    EXPECT_EQ(count_of(c_, "SELECT COUNT(*) FROM order_items"), 0);
    EXPECT_EQ(count_of(c_, "SELECT COUNT(*) FROM payments"), 0);
    // The appointment a1 has to go because it names e1, which is deleted a few lines below.
    // Deleting p1 then removes its commission rate r1 and its consumable link sc1; p2, the other
    // end of that link, stays.
    exec_ok(c_, "DELETE FROM appointments; DELETE FROM products WHERE id = 'p1'");
    EXPECT_EQ(count_of(c_, "SELECT COUNT(*) FROM service_commission_rates"), 0);
    EXPECT_EQ(count_of(c_, "SELECT COUNT(*) FROM service_consumables"), 0);
    // The same statement was refused at the start. By now a1 and r1, the rows of this test that
    // named e1, are gone, so it succeeds.
    exec_ok(c_, "DELETE FROM employees WHERE id = 'e1'");
    // An account that the desktop session names cannot go; its keys go with it.
    exec_ok(c_,
            "INSERT INTO account_permissions (id, account_id, permission_key) VALUES ('k', "
            "'ua-public', 'customer.view')");
    // No id is given, so the row gets the column's default, which the next check reads back as the
    // fixed text 'pc_session'. With a fixed id a second session row would collide with the first.
    exec_ok(c_,
            "INSERT INTO pc_sessions (user_account_id, logged_in_at, last_activity_at) VALUES "
            "('ua-admin', 't', 't')");
    EXPECT_EQ(text_of(c_, "SELECT id FROM pc_sessions"), "pc_session");
    // Only the refusal is checked, not its text. The session row inserted above names this
    // account.
    EXPECT_FALSE(c_.exec("DELETE FROM user_accounts WHERE id = 'ua-admin'"));
    // ua-public has no session, so it can go, and the permission row 'k' goes with it.
    exec_ok(c_, "DELETE FROM user_accounts WHERE id = 'ua-public'");
    EXPECT_EQ(count_of(c_, "SELECT COUNT(*) FROM account_permissions"), 0);
    exec_ok(c_, "DELETE FROM roles WHERE id = 'role-manager'");
    // Filtered by role, because other roles such as role-admin keep their permission rows.
    EXPECT_EQ(count_of(c_, "SELECT COUNT(*) FROM role_permissions WHERE role_id = 'role-manager'"),
              0);
    // Template scopes have no declared reference: they stay.
    EXPECT_EQ(
        count_of(c_, "SELECT COUNT(*) FROM account_data_scopes WHERE account_id = 'role-manager'"),
        4);
}

// Each check joins several columns into one text with bars between them. In SQL, joining with a
// null gives null, so a single column without a default would spoil the whole text; a match
// therefore also proves that none of the joined columns is null.
TEST_F(StoreSchema, RowsWithOnlyTheirRequiredValuesReadBackWithTheDefaults) {
    // Shortens the reads below; it captures the fixture by reference and uses the same connection
    // that inserted the rows.
    auto q = [&](const std::string& sql) { return text_of(c_, sql); };
    // The text shows the type as well as the value: points and visit_count read "0" as integers,
    // balance and total_spending "0.0" as reals. The tags and preferences start as an empty JSON
    // list and object. The two bars at the end enclose memory_bank and precede ai_tags, both empty
    // strings.
    EXPECT_EQ(q("SELECT member_level || '|' || points || '|' || balance || '|' || tags || '|' || "
                "preferences || '|' || total_spending || '|' || visit_count || '|' || memory_bank "
                "|| '|' || ai_tags FROM customers WHERE id = 'c1'"),
              "normal|0|0.0|[]|{}|0.0|0||");
    // The 10 is the low stock threshold, not the price of 10 that SetUp gave p1. The three closing
    // bars stand before the empty brand, description and image.
    EXPECT_EQ(q("SELECT unit || '|' || low_stock_threshold || '|' || stock_quantity || '|' || "
                "is_active || '|' || brand || '|' || description || '|' || image FROM products "
                "WHERE id = 'p1'"),
              "件|10|0|1|||");
    // The empty second field is extra_permissions. An employee is bookable unless the row says
    // otherwise.
    EXPECT_EQ(q("SELECT can_book || '|' || extra_permissions || '|' || role || '|' || status FROM "
                "employees WHERE id = 'e1'"),
              "1||technician|active");
    // An order given only its number, customer and time counts as completed but unpaid, so code
    // that inserts an open order has to set the status itself. The leading bar follows an empty
    // created_by.
    EXPECT_EQ(q("SELECT created_by || '|' || status || '|' || payment_status FROM orders WHERE id "
                "= 'o1'"),
              "|completed|unpaid");
    // The message is left out and reads back as an empty string, between the two bars of
    // "info||0".
    exec_ok(c_, "INSERT INTO notifications (id, title, created_at) VALUES ('n', 'T', 't')");
    EXPECT_EQ(q("SELECT type || '|' || message || '|' || is_read FROM notifications"), "info||0");
    // The category 'c' is accepted, so this table has no list of categories that excludes it,
    // unlike templates, where 'sale' is refused.
    exec_ok(c_,
            "INSERT INTO marketing_templates (id, name, category, content, created_at, updated_at) "
            "VALUES ('m', 'n', 'c', 'x', 't', 't')");
    exec_ok(c_,
            "INSERT INTO marketing_scheduled (id, content, created_at, updated_at) VALUES ('m', "
            "'x', 't', 't')");
    // Picked by id, so templates that the store may already hold don't matter.
    EXPECT_EQ(q("SELECT industry_type FROM marketing_templates WHERE id = 'm'"), "beauty");
    EXPECT_EQ(q("SELECT platform || '|' || status FROM marketing_scheduled"), "moments|draft");
    exec_ok(c_,
            "INSERT INTO appointments (id, customer_id, appointment_time, created_at) VALUES ('a', "
            "'c1', 't', 't')");
    // updated_at has no default, so it is wrapped in ifnull; a bare null would turn the whole
    // joined text into null. A new appointment lasts 60 and is pending and manual until a caller
    // says otherwise.
    EXPECT_EQ(q("SELECT duration || '|' || status || '|' || source || '|' || ifnull(updated_at, "
                "'NULL') FROM appointments"),
              "60|pending|manual|NULL");
}

}  // namespace
}  // namespace pos::test
