// What the bridge's black-box tests share: a call of POST /api/bridge, accounts on a seeded
// role with an employee, and a small store of customers and appointments.
#pragma once

#include <optional>
#include <string>

#include "lan/lan_fixture.hpp"

namespace pos::test {

class BridgeFixture : public ApiOnlyFixture {
  protected:
    // POST /api/bridge with {"command": name} and, when given, "args" as JSON text.
    HttpResponse bridge(const std::string& token, const std::string& name,
                        const std::optional<std::string>& args = "{}") {
        std::string body = "{\"command\":" + Json(name).dump();
        if (args) body += ",\"args\":" + *args;
        body += "}";
        std::vector<std::string> h;
        if (!token.empty()) h.push_back(bearer(token));
        return post_json("/api/bridge", body, h);
    }
    Json bridge_json(const std::string& token, const std::string& name,
                     const std::string& args = "{}") {
        auto r = bridge(token, name, args);
        EXPECT_EQ(r.status, 200) << name << " " << r.body;
        return json(r);
    }

    // An account on a seeded role (keys and scopes from its template), linked to an employee.
    std::string add_role_account(const std::string& username, const std::string& role_id,
                                 const std::optional<std::string>& employee_id = std::nullopt) {
        std::string id = add_account(username, "pw-" + username, {});
        exec("UPDATE user_accounts SET role_id = ?1, employee_id = ?2 WHERE id = ?3",
             {role_id, employee_id, id});
        return id;
    }
    std::string login_role(const std::string& username, const std::string& role_id,
                           const std::optional<std::string>& employee_id = std::nullopt) {
        add_role_account(username, role_id, employee_id);
        return login(username, "pw-" + username);
    }

    // An order line of the checkout, named after its item, with the extra fields given.
    static Json line(const std::string& type, const std::string& id, double price,
                     Json extra = Json::object()) {
        Json l{{"type", type}, {"item_id", id}, {"item_name", "品" + id}, {"price", price}};
        for (auto& [k, v] : extra.items()) l[k] = v;
        return l;
    }

    // Employees e1 and e2; customers c1 (served by e1, phone 13812345678), c2 (served by e2)
    // and c3 (served by nobody); appointments a1 (c1 by e1) and a2 (c2 by e2).
    void add_small_store() {
        exec(
            "INSERT INTO employees (id, name, phone, created_at, updated_at) VALUES "
            "('e1', '小王', '13900000001', '2024-01-01', '2024-01-01'), "
            "('e2', '小张', '13900000002', '2024-01-01', '2024-01-01');"
            "INSERT INTO customers (id, name, phone, join_date, last_visit, created_at, "
            "updated_at) VALUES "
            "('c1', '林小姐', '13812345678', '2024-01-01', '2024-03-01', '2024-01-01', "
            "'2024-01-01'), "
            "('c2', '陈女士', '654321', '2024-01-01', NULL, '2024-01-01', '2024-01-01'), "
            "('c3', '周先生', '13700000003', '2024-01-01', '2024-02-01', '2024-01-01', "
            "'2024-01-01');"
            "INSERT INTO appointments (id, customer_id, technician_id, appointment_time, "
            "duration, status, created_at, updated_at) VALUES "
            "('a1', 'c1', 'e1', '2024-05-01 10:00:00', 60, 'pending', '2024-01-01', "
            "'2024-01-01'), "
            "('a2', 'c2', 'e2', '2024-05-02 10:00:00', 60, 'pending', '2024-01-01', "
            "'2024-01-01');");
    }

    // A session without any key but mobile.access.
    std::string plain_token() {
        add_account("plain", "pw-plain");
        return login("plain", "pw-plain");
    }
};

}  // namespace pos::test
