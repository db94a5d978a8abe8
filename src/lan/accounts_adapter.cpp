/*
 * Works out from the database which permission keys and data scopes an account has, appends
 * operation log rows and handles password hashes. Keys and scopes are both looked up in steps: an
 * admin is answered without a query, then the account's own rows count, and its role's rows are
 * read only when it has none. The first source with rows wins outright, and sources are never
 * merged. The functions keep no state between calls, so a changed row shows at the next call.
 */
#include "lan/accounts_adapter.hpp"

#include "core/clock.hpp"
#include "core/ids.hpp"
#include "security/password.hpp"

namespace pos::lan::accounts_adapter {

namespace {
// Binds the one id as ?1 and collects the first column of each row. An empty list is a success,
// which the caller takes as the sign to try the next source; only a failed query is an error,
// prefixed with `what`.
Result<std::vector<std::string>> keys_of(db::Connection& conn, std::string_view sql,
                                         const std::string& id, std::string_view what) {
    auto r = conn.query_list(sql, {id}, [](const db::Row& row) { return row.text(0); });
    if (!r) return fail(std::string(what) + r.error());
    return r;
}
}  // namespace

Result<std::vector<std::string>> get_effective_permissions(db::Connection& conn,
                                                           const std::string& account_type,
                                                           const std::string& account_id) {
    if (account_type == "admin") return std::vector<std::string>{"*"};
    auto own = POS_TRY(keys_of(conn,
                               "SELECT permission_key FROM account_permissions WHERE account_id "
                               "= ?1 AND granted = 1 ORDER BY permission_key",
                               account_id, "Failed to query account permissions: "));
    // One granted key of its own is enough to shut out the role: an account with a single own key
    // gets that key alone.
    if (!own.empty()) return own;
    // Two layers: the outer result tells whether a row was read, the inner optional whether its
    // role_id is NULL.
    auto role = conn.query_value<std::optional<std::string>>(
        "SELECT role_id FROM user_accounts WHERE id = ?1", {account_id});
    if (!role) {
        // An unknown account has no keys rather than an error. This compares the database layer's
        // message text, so a change of that wording would turn the case into a failure.
        if (role.error() == "Query returned no rows") return std::vector<std::string>{};
        return fail("Failed to query account role: " + role.error());
    }
    if (!*role) return std::vector<std::string>{};
    // role_permissions holds two kinds of row, told apart by a dot in module_id: with one it is a
    // complete key, granted by can_view alone; without one it is a module, read further down.
    auto tmpl = POS_TRY(keys_of(conn,
                                "SELECT module_id FROM role_permissions WHERE role_id = ?1 AND "
                                "instr(module_id, '.') > 0 AND can_view = 1 ORDER BY module_id",
                                **role, "Failed to query role template permissions: "));
    if (!tmpl.empty()) return tmpl;
    struct Flags {
        std::string module;
        bool v, c, e, d;
    };
    auto flags = conn.query_list(
        "SELECT module_id, can_view, can_create, can_edit, can_delete FROM role_permissions "
        "WHERE role_id = ?1 AND instr(module_id, '.') = 0 ORDER BY rowid",
        {**role}, [](const db::Row& r) -> Result<Flags> {
            return Flags{POS_TRY(r.text(0)), POS_TRY(r.flag(1)), POS_TRY(r.flag(2)),
                         POS_TRY(r.flag(3)), POS_TRY(r.flag(4))};
        });
    if (!flags) return fail("Failed to query role permissions: " + flags.error());
    std::vector<std::string> keys;
    // A module "order" with can_view and can_edit set gives "order.view" and "order.edit"; one
    // with no flag set gives nothing.
    for (const auto& f : *flags) {
        if (f.v) keys.push_back(f.module + ".view");
        if (f.c) keys.push_back(f.module + ".create");
        if (f.e) keys.push_back(f.module + ".edit");
        if (f.d) keys.push_back(f.module + ".delete");
    }
    return keys;
}

Result<std::map<std::string, std::string>> get_account_data_scopes(db::Connection& conn,
                                                                   const std::string& account_type,
                                                                   const std::string& account_id) {
    static const char* kKeys[] = {"customer_scope", "appointment_scope", "order_scope",
                                  "employee_scope"};
    std::map<std::string, std::string> scopes;
    if (account_type == "admin") {
        for (auto k : kKeys) scopes[k] = "all";
        return scopes;
    }
    // The defaults go in first and stored rows overwrite them by key, so a lone stored
    // customer_scope "all" leaves the other three at "own".
    scopes = {{"customer_scope", "served"},
              {"appointment_scope", "own"},
              {"order_scope", "own"},
              {"employee_scope", "own"}};
    using Pair = std::pair<std::string, std::string>;
    // `owner` may be an account id or a role id: a role's scopes sit in the same table, with the
    // role's id in the account_id column.
    auto read = [&](const std::string& owner) {
        return conn.query_list(
            "SELECT scope_key, scope_value FROM account_data_scopes WHERE account_id = ?1", {owner},
            [](const db::Row& r) -> Result<Pair> {
                return Pair{POS_TRY(r.text(0)), POS_TRY(r.text(1))};
            });
    };
    auto rows = read(account_id);
    if (!rows) return fail("Failed to query data scopes: " + rows.error());
    if (rows->empty()) {
        auto role = conn.query_value<std::optional<std::string>>(
            "SELECT role_id FROM user_accounts WHERE id = ?1", {account_id});
        // Without a role, or when it cannot be read, the rows stay empty and the defaults stand.
        if (role && *role) {
            rows = read(**role);
            if (!rows) return fail("Failed to query data scopes: " + rows.error());
        }
    }
    for (auto& [k, v] : *rows) scopes[k] = v;
    return scopes;
}

// The row's id and time are made here, and absent extra_data is stored as an empty JSON object.
void write_auth_operation_log(db::Connection& conn, const std::string& action_type,
                              const std::string& module, const std::string& description,
                              const std::optional<std::string>& operator_id,
                              const std::optional<std::string>& target_id,
                              const std::optional<std::string>& extra_data) {
    (void)conn.execute(
        "INSERT INTO operation_logs (id, action_type, module, description, operator_id, "
        "target_id, extra_data, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        {new_uuid(), action_type, module, description, operator_id, target_id,
         extra_data.value_or("{}"), now_text()});
}

Result<bool> verify_password(const std::string& password, const std::string& hash) {
    // The shape of a bcrypt hash ("$2b$12$" and 53 characters of salt and digest); anything
    // else cannot be verified, which is not the same as a wrong password.
    bool shaped = hash.size() == 60 && hash[0] == '$' && hash[1] == '2' &&
                  (hash[2] == 'a' || hash[2] == 'b' || hash[2] == 'y') && hash[3] == '$';
    if (!shaped) return fail("invalid bcrypt hash");
    // Only the length and the prefix up to the third "$"-marked position were tested; the cost
    // digits and the rest go on unchecked.
    return security::verify_password(password, hash);
}

Result<std::string> hash_password(const std::string& password) {
    return security::hash_password(password);
}

}  // namespace pos::lan::accounts_adapter
