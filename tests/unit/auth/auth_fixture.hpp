// A seeded store with helpers to add accounts and employees directly, so that only the tests
// about passwords pay for bcrypt at full cost.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "platform/config.hpp"
#include "test_store.hpp"

namespace pos::commands::auth::testing {

// bcrypt (cost 4) of kPassword: verifies like any stored hash, quickly.
inline constexpr const char* kPassword = "secret-pw";
inline constexpr const char* kPasswordHash =
    "$2b$04$pU4KZ1SeQDKh4i.7fb2oi.tOzSC9f5BmWpaRwKLxUhupdfyijj2mm";

class AuthTest : public pos::test::StoreFixture {
  protected:
    void add_employee(const std::string& id, const std::string& name,
                      const std::string& status = "active") {
        exec(
            "INSERT INTO employees (id, name, status, created_at, updated_at) "
            "VALUES (?1, ?2, ?3, '2024-01-01 00:00:00', '2024-01-01 00:00:00')",
            {id, name, status});
    }

    // An account whose password is kPassword.
    void add_account(const std::string& id, const std::string& username,
                     const std::string& type = "employee", const std::string& role = "NULL",
                     const std::string& employee = "NULL", int must_change = 0,
                     const std::string& created_at = "2024-01-01 00:00:00") {
        auto or_null = [](const std::string& v) -> db::Param {
            if (v == "NULL") return nullptr;
            return v;
        };
        exec(
            "INSERT INTO user_accounts (id, username, password_hash, account_type, employee_id, "
            "role_id, is_active, must_change_password, created_at, updated_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, ?7, ?8, ?8)",
            {id, username, kPasswordHash, type, or_null(employee), or_null(role), must_change,
             created_at});
    }

    Json login(const std::string& username, const std::string& password) {
        return call_ok("pc_login", Json{{"username", username}, {"password", password}}.dump());
    }

    // Logs in as an account created by add_account.
    void login_as(const std::string& username) {
        auto r = login(username, kPassword);
        ASSERT_EQ(r["success"], true) << r.dump();
    }

    // The rows of the operation log, oldest first.
    Json log_rows() {
        auto r = call_ok("get_operation_logs", R"({"perPage":100})");
        Json rows = r["data"];
        std::reverse(rows.begin(), rows.end());
        return rows;
    }
};

}  // namespace pos::commands::auth::testing
