#include "db/migrations.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/clock.hpp"
#include "db/summaries.hpp"

namespace pos::db {

namespace {

// Tables that a rebuild replaces through "<table>_new".
constexpr std::string_view kRebuiltTables[] = {"user_accounts", "connected_devices", "orders",
                                               "appointments", "account_data_scopes"};

// ---- Small helpers ----

std::string ident(std::string_view name) {
    std::string out = "\"";
    for (char ch : name) {
        if (ch == '"') out += '"';
        out += ch;
    }
    out += '"';
    return out;
}

std::string with_prefix(std::string_view prefix, std::string_view text) {
    return std::string(prefix) + std::string(text);
}

// Foreign-key enforcement is a no-op inside a transaction, so it is switched off before BEGIN
// and back on however the change ends.
class ForeignKeysOff {
  public:
    explicit ForeignKeysOff(Connection& c) : c_(c) { ok_ = c_.exec("PRAGMA foreign_keys = OFF"); }
    ~ForeignKeysOff() { (void)c_.exec("PRAGMA foreign_keys = ON"); }
    ForeignKeysOff(const ForeignKeysOff&) = delete;
    ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;
    const Status& status() const { return ok_; }

  private:
    Connection& c_;
    Status ok_;
};

Result<std::int64_t> count_rows(Connection& c, std::string_view table) {
    return c.query_value<std::int64_t>("SELECT COUNT(*) FROM " + ident(table));
}

Result<bool> table_exists(Connection& c, std::string_view table) {
    auto n = POS_TRY(c.query_value<std::int64_t>(
        "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1", {table}));
    return n > 0;
}

// ---- Probes ----

// Whether the column is present (with notnull = 1 when `required_only`); an error when the
// query fails.
Result<bool> column_present(Connection& c, std::string_view table, std::string_view column,
                            bool required_only = false) {
    std::string sql = "SELECT COUNT(*) FROM pragma_table_info(?1) WHERE name = ?2";
    if (required_only) sql += " AND \"notnull\" = 1";
    auto n = POS_TRY(c.query_value<std::int64_t>(sql, {table, column}));
    return n > 0;
}

Result<bool> definition_contains(Connection& c, std::string_view table, std::string_view text) {
    auto sql = POS_TRY(c.query_value<std::string>(
        "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1", {table}));
    return sql.find(text) != std::string::npos;
}

// ---- Rebuilds ----

struct ColumnInfo {
    std::string name;
    std::string type;
    bool not_null = false;
    std::optional<std::string> default_sql;
};

Result<std::vector<ColumnInfo>> columns_of(Connection& c, std::string_view table) {
    return c.query_list(
        "SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info(?1) ORDER BY cid",
        {table}, [](const Row& r) -> Result<ColumnInfo> {
            ColumnInfo col;
            col.name = POS_TRY(r.text(0));
            col.type = POS_TRY(r.opt_text(1)).value_or("");
            col.not_null = POS_TRY(r.i64(2)) != 0;
            col.default_sql = POS_TRY(r.opt_text(3));
            return col;
        });
}

bool has_named(const std::vector<ColumnInfo>& cols, std::string_view name) {
    return std::any_of(cols.begin(), cols.end(), [&](const ColumnInfo& c) {
        return std::equal(
            c.name.begin(), c.name.end(), name.begin(), name.end(),
            [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
    });
}

// Rows of other tables whose reference to `table` finds no row. The rebuilt table's own rows
// are copied unchanged, so their references are as good or as bad as before; a reference into
// the table that breaks would mean rows were lost.
Result<std::int64_t> broken_references_into(Connection& c, std::string_view table) {
    auto children = POS_TRY(c.query_list(
        "SELECT DISTINCT m.name FROM sqlite_master AS m, pragma_foreign_key_list(m.name) AS f "
        "WHERE m.type = 'table' AND f.\"table\" = ?1 COLLATE NOCASE",
        {table}, [](const Row& r) { return r.text(0); }));
    std::int64_t total = 0;
    for (const auto& child : children) {
        total += POS_TRY(c.query_value<std::int64_t>(
            "SELECT COUNT(*) FROM pragma_foreign_key_check(?1) WHERE parent = ?2 COLLATE NOCASE",
            {child, table}));
    }
    return total;
}

// The rebuild itself, inside a transaction that the caller holds with foreign keys off.
Status rebuild_in_transaction(Connection& c, const TableDef& def, const RebuildOptions& opt) {
    const std::string table(def.name);
    const std::string fresh = table + "_new";

    auto old_cols = POS_TRY(columns_of(c, table));
    auto old_rows = POS_TRY(count_rows(c, table));
    auto broken_before = POS_TRY(broken_references_into(c, table));

    POS_TRY(drop_summary_triggers(c));
    POS_TRY(c.exec("DROP TABLE IF EXISTS " + ident(fresh)));
    POS_TRY(c.exec(create_table_sql(def, ident(fresh))));
    auto new_cols = POS_TRY(columns_of(c, fresh));

    // Columns that an older release added and this shape does not know: keep them (and their
    // values) at the end instead of dropping them with the old table.
    for (const auto& col : old_cols) {
        if (has_named(new_cols, col.name)) continue;
        std::string add = "ALTER TABLE " + ident(fresh) + " ADD COLUMN " + ident(col.name);
        if (!col.type.empty()) add += " " + col.type;
        if (col.not_null && col.default_sql) add += " NOT NULL";
        if (col.default_sql) add += " DEFAULT " + *col.default_sql;
        POS_TRY(c.exec(add));
    }
    new_cols = POS_TRY(columns_of(c, fresh));

    std::string names;
    for (const auto& col : old_cols) {
        if (!has_named(new_cols, col.name)) continue;
        if (!names.empty()) names += ", ";
        names += ident(col.name);
    }
    POS_TRY(c.exec(fmt::format("INSERT OR IGNORE INTO {} ({}) SELECT {} FROM {}", ident(fresh),
                               names, names, ident(table))));

    auto copied = POS_TRY(count_rows(c, fresh));
    std::int64_t expected = old_rows;
    if (!opt.merge_on_unique.empty()) {
        expected = POS_TRY(c.query_value<std::int64_t>(
            fmt::format("SELECT COUNT(*) FROM (SELECT 1 FROM {} GROUP BY {})", ident(table),
                        opt.merge_on_unique)));
    }
    if (copied != expected) {
        return fail(fmt::format(
            "{}{} of {} rows of {} break the rules of the new table (a missing required value, a "
            "value outside its list or a repeated unique value); the table was left unchanged",
            opt.error_prefix, expected - copied, old_rows, table));
    }

    POS_TRY(c.exec("DROP TABLE " + ident(table)));
    POS_TRY(c.exec("ALTER TABLE " + ident(fresh) + " RENAME TO " + ident(table)));
    if (!def.indexes.empty()) POS_TRY(c.exec(def.indexes));

    auto broken_after = POS_TRY(broken_references_into(c, table));
    if (broken_after > broken_before) {
        return fail(fmt::format(
            "{}{} references to rows of {} would find nothing after the rebuild; the table was "
            "left unchanged",
            opt.error_prefix, broken_after - broken_before, table));
    }
    if (old_rows > copied) {
        fmt::print("Migrating {}: merged {} duplicate rows\n", table, old_rows - copied);
        std::fflush(stdout);
    }
    return ok();
}

// Puts the step's text before an error that does not carry it yet.
template <class T>
Result<T> prefixed(Result<T> r, std::string_view prefix) {
    if (r || r.error().starts_with(prefix)) return r;
    return fail(with_prefix(prefix, r.error()));
}

// Adds columns in one transaction, so that a batch of two is never left half done.
Status add_columns(Connection& c, std::initializer_list<std::string_view> statements,
                   std::string_view error_prefix) {
    auto run = [&]() -> Status {
        auto tx = POS_TRY(Transaction::immediate(c));
        for (auto sql : statements) POS_TRY(c.exec(sql));
        return tx.commit();
    };
    return prefixed(run(), error_prefix);
}

void say(std::string_view line) {
    fmt::print("{}\n", line);
    std::fflush(stdout);
}

// The probe decides; a probe that fails runs the change when `run_on_failure`.
bool should_run(const Result<bool>& probe, bool run_when, bool run_on_failure) {
    if (!probe) return run_on_failure;
    return *probe == run_when;
}

}  // namespace

Status rebuild_table(Connection& c, const TableDef& def, const RebuildOptions& opt) {
    ForeignKeysOff fk(c);
    POS_TRY(prefixed(fk.status(), opt.error_prefix));
    auto run = [&]() -> Status {
        auto tx = POS_TRY(Transaction::immediate(c));
        POS_TRY(rebuild_in_transaction(c, def, opt));
        return tx.commit();
    };
    return prefixed(run(), opt.error_prefix);
}

Status recover_unfinished_rebuilds(Connection& c) {
    for (auto name : kRebuiltTables) {
        const std::string table(name);
        const std::string fresh = table + "_new";
        auto leftover = table_exists(c, fresh);
        if (!leftover || !*leftover) continue;

        const std::string prefix = fmt::format("Failed to finish the rebuild of {}: ", table);
        ForeignKeysOff fk(c);
        POS_TRY(prefixed(fk.status(), prefix));
        auto run = [&]() -> Status {
            auto tx = POS_TRY(Transaction::immediate(c));
            POS_TRY(drop_summary_triggers(c));
            bool has_old = POS_TRY(table_exists(c, table));
            if (!has_old) {
                // Stopped after the old table was dropped: the copy is complete, finish it.
                say(fmt::format("Finishing the interrupted rebuild of {}", table));
                POS_TRY(c.exec("ALTER TABLE " + ident(fresh) + " RENAME TO " + ident(table)));
                return tx.commit();
            }
            auto old_rows = POS_TRY(count_rows(c, table));
            auto only_in_new = POS_TRY(c.query_value<std::int64_t>(
                fmt::format("SELECT COUNT(*) FROM {0} AS n WHERE NOT EXISTS "
                            "(SELECT 1 FROM {1} AS o WHERE o.id IS n.id)",
                            ident(fresh), ident(table))));
            if (only_in_new == 0) {
                // Stopped before the drop: the old table holds every row; the rebuild runs
                // again from it.
                say(fmt::format("Undoing the interrupted rebuild of {}", table));
                POS_TRY(c.exec("DROP TABLE " + ident(fresh)));
            } else if (old_rows == 0) {
                // The old table was dropped and an empty one created in its place.
                say(fmt::format("Finishing the interrupted rebuild of {}", table));
                POS_TRY(c.exec("DROP TABLE " + ident(table)));
                POS_TRY(c.exec("ALTER TABLE " + ident(fresh) + " RENAME TO " + ident(table)));
            } else {
                return fail(fmt::format(
                    "both {} and {} hold rows that the other lacks; neither was changed", table,
                    fresh));
            }
            return tx.commit();
        };
        POS_TRY(prefixed(run(), prefix));
    }
    return ok();
}

Status run_column_migrations(Connection& c) {
    // 1. connected_devices gets the account and employee of the device.
    if (should_run(column_present(c, "connected_devices", "user_account_id"), false, true)) {
        POS_TRY(add_columns(c,
                            {"ALTER TABLE connected_devices ADD COLUMN user_account_id TEXT",
                             "ALTER TABLE connected_devices ADD COLUMN employee_id TEXT"},
                            "Failed to migrate connected_devices: "));
    }
    // 2, 3. employees: permission override and bookability.
    if (should_run(column_present(c, "employees", "extra_permissions"), false, true)) {
        POS_TRY(add_columns(c,
                            {"ALTER TABLE employees ADD COLUMN extra_permissions TEXT DEFAULT ''"},
                            "Failed to migrate employees extra_permissions: "));
    }
    if (should_run(column_present(c, "employees", "can_book"), false, true)) {
        POS_TRY(
            add_columns(c, {"ALTER TABLE employees ADD COLUMN can_book INTEGER NOT NULL DEFAULT 1"},
                        "Failed to migrate employees can_book: "));
    }
    // 4. order_items: the line's commission rate.
    if (should_run(column_present(c, "order_items", "commission_rate"), false, true)) {
        POS_TRY(add_columns(
            c, {"ALTER TABLE order_items ADD COLUMN commission_rate REAL NOT NULL DEFAULT 0.0"},
            "Failed to migrate order_items commission_rate: "));
    }
    // 5, 6. customers: the AI notes.
    if (should_run(column_present(c, "customers", "memory_bank"), false, true)) {
        POS_TRY(add_columns(c, {"ALTER TABLE customers ADD COLUMN memory_bank TEXT DEFAULT ''"},
                            "Failed to migrate customers memory_bank: "));
    }
    if (should_run(column_present(c, "customers", "ai_tags"), false, true)) {
        POS_TRY(add_columns(c, {"ALTER TABLE customers ADD COLUMN ai_tags TEXT DEFAULT ''"},
                            "Failed to migrate customers ai_tags: "));
    }
    // 7. user_accounts: the account type "guest".
    if (should_run(definition_contains(c, "user_accounts", "'guest'"), false, true)) {
        say("Migrating user_accounts: adding 'guest' to account_type CHECK");
        POS_TRY(rebuild_table(c, store_table("user_accounts"),
                              {.error_prefix = "Migration user_accounts guest: "}));
    }
    // 8. connected_devices: the device type becomes free text.
    if (should_run(definition_contains(c, "connected_devices", "CHECK(device_type IN"), true,
                   false)) {
        say("Migrating connected_devices: removing device_type CHECK constraint");
        POS_TRY(rebuild_table(c, store_table("connected_devices"),
                              {.error_prefix = "Migration connected_devices: "}));
    }
    // 9. orders: a sale without a customer.
    if (should_run(column_present(c, "orders", "customer_id", true), true, false)) {
        POS_TRY(rebuild_table(c, store_table("orders"),
                              {.error_prefix = "Migration orders nullable customer_id: "}));
    }
    // 10, 11. appointments: an optional technician, then updated_at and the full source list.
    // Both go straight to the current shape in one rebuild: an intermediate shape with the
    // short source list would refuse rows that the current shape accepts.
    if (should_run(column_present(c, "appointments", "technician_id", true), true, false)) {
        say("Migrating appointments: making technician_id nullable");
        if (should_run(column_present(c, "appointments", "updated_at"), false, true))
            say("Migrating appointments: adding updated_at column and expanding source CHECK");
        POS_TRY(rebuild_table(c, store_table("appointments"),
                              {.error_prefix = "Migration appointments nullable technician_id: "}));
    }
    if (should_run(column_present(c, "appointments", "updated_at"), false, true)) {
        say("Migrating appointments: adding updated_at column and expanding source CHECK");
        POS_TRY(rebuild_table(c, store_table("appointments"),
                              {.error_prefix = "Migration appointments updated_at: "}));
    }
    // 12. orders: who created the order.
    if (should_run(column_present(c, "orders", "created_by"), false, true)) {
        POS_TRY(add_columns(c, {"ALTER TABLE orders ADD COLUMN created_by TEXT DEFAULT ''"},
                            "Migration orders created_by: "));
    }
    // The kept answers' sizes (rows kept before count as empty; they are gone within a day).
    if (should_run(column_present(c, "device_request_keys", "body_bytes"), false, true)) {
        POS_TRY(add_columns(c,
                            {"ALTER TABLE device_request_keys ADD COLUMN body_bytes INTEGER NOT "
                             "NULL DEFAULT 0"},
                            "Migration device_request_keys body_bytes: "));
    }
    return ok();
}

Status create_extra_indexes(Connection& c) {
    // Completed orders of a window (the day filters and every report), a customer's orders
    // of one day (the time slots) and the open appointments from now on. The order indexes
    // also carry the columns the window figures read, so those sums never visit the table.
    // A day's distinct customers (the dashboards' today) are counted in (day, customer_id):
    // the day's entries in customer order, with the status and the time beside them.
    // The customer list walks created_at, the birthday reminders the birthday's month-day,
    // and the search finds its candidates through trigrams of the names and phones.
    // The phones' customer page reads the newest visits first. The compass counts a window's
    // bookings status by status over (status, created_at), and takes its top spenders from
    // the head of (total_spending, visit_count), both descending as the statements order them
    // (equal sums: the more visits first, then table order, as a sort of the table gives
    // them); the same index holds both of the compass's customer averages, so they are one
    // walk of it rather than of the table. A void finds its order's stock rows and coupon use by
    // the order, which without these two walks a million sales rows and every coupon use. One
    // product's stock ledger is read newest first from (product_id, created_at); the whole
    // ledger is counted in the narrowest index, one of an integer column (SQLite counts in the
    // index it reckons smallest, else the reference index, four times as many pages). A device
    // account's kept answers of the last day are counted and summed in its own index, on the
    // write path of every keyed sale.
    auto tx = Transaction::immediate(c);
    if (!tx) return fail(with_prefix("Failed to create indexes: ", tx.error()));
    // The search table keeps no column sizes (no search reads them, and each write paid a
    // row for them), and its update trigger runs only when the name or the phone changed
    // (an edit form sends both on every save, and each rewrite of the index costs pages): a
    // table or trigger made before is made again.
    auto outdated = c.query_value<std::int64_t>(
        "SELECT COUNT(*) FROM sqlite_master WHERE (name = 'customers_search' AND sql NOT LIKE "
        "'%columnsize=0%') OR (name = 'customers_search_au' AND sql NOT LIKE '%WHEN old.name IS "
        "NOT new.name%')");
    if (!outdated) return fail(with_prefix("Failed to create indexes: ", outdated.error()));
    if (*outdated > 0) {
        auto dropped = c.exec(
            "DROP TRIGGER IF EXISTS customers_search_ai; DROP TRIGGER IF EXISTS "
            "customers_search_ad; DROP TRIGGER IF EXISTS customers_search_au; DROP TABLE IF "
            "EXISTS customers_search;");
        if (!dropped) return fail(with_prefix("Failed to create indexes: ", dropped.error()));
    }
    // The search table is filled from the customers whenever it or one of its triggers was
    // missing: a new or older store, or a customers table rebuilt since (a rebuild drops the
    // triggers and gives the rows new rowids).
    auto kept = c.query_value<std::int64_t>(
        "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('customers_search', "
        "'customers_search_ai', 'customers_search_ad', 'customers_search_au')");
    if (!kept) return fail(with_prefix("Failed to create indexes: ", kept.error()));
    auto r = c.exec(fmt::format(R"sql(
        CREATE INDEX IF NOT EXISTS idx_orders_status_created_at
            ON orders(status, created_at, customer_id, final_amount);
        CREATE INDEX IF NOT EXISTS idx_orders_customer_created_at
            ON orders(customer_id, created_at, status, final_amount);
        CREATE INDEX IF NOT EXISTS idx_orders_day_customer
            ON orders({1}, customer_id, status, created_at);
        CREATE INDEX IF NOT EXISTS idx_appointments_status_time
            ON appointments(status, appointment_time);
        CREATE INDEX IF NOT EXISTS idx_appointments_status_created
            ON appointments(status, created_at);
        CREATE INDEX IF NOT EXISTS idx_customers_last_visit ON customers(last_visit);
        DROP INDEX IF EXISTS idx_customers_total_spending;
        CREATE INDEX IF NOT EXISTS idx_customers_spending_visits
            ON customers(total_spending DESC, visit_count DESC);
        CREATE INDEX IF NOT EXISTS idx_customers_created_at ON customers(created_at DESC);
        CREATE INDEX IF NOT EXISTS idx_inventory_reference ON inventory_records(reference_id);
        CREATE INDEX IF NOT EXISTS idx_inventory_product_created
            ON inventory_records(product_id, created_at);
        CREATE INDEX IF NOT EXISTS idx_inventory_quantity ON inventory_records(quantity);
        CREATE INDEX IF NOT EXISTS idx_coupon_usage_order ON coupon_usage(order_id);
        CREATE INDEX IF NOT EXISTS idx_device_request_keys_account
            ON device_request_keys(account_id, created_at, body_bytes);
        CREATE INDEX IF NOT EXISTS idx_customers_birthday_md ON customers(({0}));
        CREATE VIRTUAL TABLE IF NOT EXISTS customers_search USING fts5(name, phone,
            content='customers', content_rowid='rowid', tokenize='trigram', columnsize=0);
        CREATE TRIGGER IF NOT EXISTS customers_search_ai AFTER INSERT ON customers BEGIN
            INSERT INTO customers_search(rowid, name, phone)
            VALUES (new.rowid, new.name, new.phone);
        END;
        CREATE TRIGGER IF NOT EXISTS customers_search_ad AFTER DELETE ON customers BEGIN
            INSERT INTO customers_search(customers_search, rowid, name, phone)
            VALUES ('delete', old.rowid, old.name, old.phone);
        END;
        CREATE TRIGGER IF NOT EXISTS customers_search_au AFTER UPDATE OF name, phone
            ON customers WHEN old.name IS NOT new.name OR old.phone IS NOT new.phone BEGIN
            INSERT INTO customers_search(customers_search, rowid, name, phone)
            VALUES ('delete', old.rowid, old.name, old.phone);
            INSERT INTO customers_search(rowid, name, phone)
            VALUES (new.rowid, new.name, new.phone);
        END;
    )sql",
                                kBirthdayMonthDay, POS_ORDER_DAY));
    if (r && *kept < 4)
        r = c.exec("INSERT INTO customers_search(customers_search) VALUES ('rebuild')");
    if (r) r = tx->commit();
    if (!r) return fail(with_prefix("Failed to create indexes: ", r.error()));
    return ok();
}

Status migrate_to_v2(Connection& c) {
    constexpr std::string_view kPrefix = "v2 migration failed: ";
    ForeignKeysOff fk(c);
    POS_TRY(prefixed(fk.status(), kPrefix));
    auto tx = POS_TRY(prefixed(Transaction::immediate(c), kPrefix));

    // A file that already has the unique pair (a new one) has nothing to rebuild.
    auto has_pair = c.query_value<std::int64_t>(R"sql(
        SELECT COUNT(*) FROM pragma_index_list('account_data_scopes') AS l
        WHERE l."unique" = 1
          AND (SELECT group_concat(name, ',') FROM
                 (SELECT name FROM pragma_index_info(l.name) ORDER BY seqno)) = 'account_id,scope_key'
    )sql");
    if (!has_pair || *has_pair == 0)
        POS_TRY(prefixed(rebuild_in_transaction(
                             c, store_table("account_data_scopes"),
                             {.error_prefix = kPrefix, .merge_on_unique = "account_id, scope_key"}),
                         kPrefix));

    // Ledger rows whose product is gone get an inactive placeholder product, so that every
    // ledger row satisfies its reference again.
    const std::string now = now_text();
    auto placeholders = c.execute(R"sql(
        INSERT OR IGNORE INTO products (id, name, category, type, price, cost_price,
            stock_quantity, low_stock_threshold, unit, is_active, created_at, updated_at)
        SELECT r.product_id, '历史已删除商品', '历史数据', 'product', 0.0, 0.0, 0, 10, '件', 0,
               COALESCE(MIN(r.created_at), ?1), ?1
        FROM inventory_records AS r
        WHERE r.product_id IS NOT NULL
          AND NOT EXISTS (SELECT 1 FROM products AS p WHERE p.id = r.product_id)
        GROUP BY r.product_id
    )sql",
                                  {now});
    if (!placeholders) return fail(with_prefix(kPrefix, placeholders.error()));

    auto version = c.exec(fmt::format("PRAGMA user_version = {}", kSchemaVersion));
    if (!version) return fail(with_prefix("Failed to set schema version: ", version.error()));
    auto done = tx.commit();
    if (!done) return fail(with_prefix(kPrefix, done.error()));
    return ok();
}

}  // namespace pos::db
