// What the black-box tests of the phone, sync, file, order and commission routes share: the
// bridge fixture's accounts and small store, orders checked out through the orders family's
// command, products, a fixed clock and a fingerprint of the tables the routes could touch.
#pragma once

#include <string>

#include "core/clock.hpp"
#include "lan/bridge_test_support.hpp"

namespace pos::test {

class RoutesFixture : public BridgeFixture {
  protected:
    void SetUp() override {
        BridgeFixture::SetUp();
        fix_now("2026-03-10 10:00:00");
    }
    void TearDown() override {
        set_fixed_now(std::nullopt);
        BridgeFixture::TearDown();
    }

    static void fix_now(const char* text) {
        auto t = parse_datetime(text, "%Y-%m-%d %H:%M:%S");
        ASSERT_TRUE(t);
        set_fixed_now(*t);
    }

    // A GET with the token that must answer 200; its JSON.
    Json get_json(const std::string& target, const std::string& token) {
        auto r = get(target, {bearer(token)});
        EXPECT_EQ(r.status, 200) << target << " " << r.body;
        return json(r);
    }

    // A product row; stock and duration "NULL" write NULL.
    void add_product(const std::string& id, const std::string& name, const std::string& type,
                     double price, int active = 1, const std::string& stock = "5",
                     const std::string& duration = "30") {
        exec(
            "INSERT INTO products (id, name, category, type, price, stock_quantity, duration, "
            "is_active, created_at, updated_at) VALUES (?1, ?2, 'c', ?3, ?4, " +
                stock + ", " + duration + ", ?5, '2026-01-01', '2026-01-01')",
            {id, name, type, price, active});
    }

    // One service line of the given price, checked out now through create_order; the new id.
    std::string checkout(const std::optional<std::string>& customer, double price,
                         const std::optional<std::string>& created_by = std::nullopt) {
        Json data{{"items",
                   {{{"type", "service"},
                     {"item_id", "svc"},
                     {"item_name", "面部护理"},
                     {"price", price}}}},
                  {"payments", {{{"method", "cash"}, {"amount", price}}}}};
        if (customer) data["customer_id"] = *customer;
        Json order = call_ok("create_order", Json{{"data", data}}.dump());
        std::string id = order["order"]["id"].get<std::string>();
        // The desktop books a sale to its PC session: another creator is written afterwards.
        if (created_by) exec("UPDATE orders SET created_by = ?1 WHERE id = ?2", {*created_by, id});
        return id;
    }
    void ensure_service() { add_product("svc", "面部护理", "service", 100); }

    // Every row of the tables the routes read or write, each value quoted, to show that a
    // refused call changed nothing.
    std::string fingerprint() {
        auto c = conn();
        std::string out;
        for (const char* t : {"orders", "order_items", "operation_logs", "products",
                              "service_commission_rates", "customers", "appointments"}) {
            auto cols = c.query_list(std::string("SELECT name FROM pragma_table_info('") + t + "')",
                                     {}, [](const db::Row& r) { return r.text(0); });
            EXPECT_TRUE(cols) << t;
            if (!cols) continue;
            std::string expr;
            for (const auto& col : *cols)
                expr += (expr.empty() ? "" : " || '|' || ") + ("quote(" + col + ")");
            out += t + std::string(":") +
                   text_of(c, "SELECT COALESCE(group_concat(r, ';'), '') FROM (SELECT " + expr +
                                  " AS r FROM " + t + " ORDER BY rowid)") +
                   "\n";
        }
        return out;
    }
};

}  // namespace pos::test
