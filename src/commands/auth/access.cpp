/*
 * Works out what an account may do and see, and applies the rules for changing accounts, grants
 * and passwords. Permission keys and data scopes are resolved the same way: an admin gets
 * everything without a lookup, other accounts use their own rows, and an account without rows
 * falls back to its role. The resolved keys are matched by key_granted, which also serves the
 * grant rule. For changes to accounts, grantor_of first turns the caller into a Grantor, which
 * may_touch_account and may_grant then judge.
 */
#include "commands/auth/access.hpp"

#include "commands/auth/account_rules.hpp"
#include "commands/auth/rows.hpp"
#include "commands/auth/session.hpp"
#include "core/ids.hpp"
#include "core/record_json.hpp"
#include "core/text.hpp"
#include "platform/config.hpp"
#include "security/password.hpp"

namespace pos::commands::auth {

namespace detail {

// Collects the first column of a statement whose single parameter is the id. The caller supplies
// two prefixes, so a statement that does not prepare is told apart from one that fails while
// binding or reading.
Result<std::vector<std::string>> read_texts(db::Connection& c, std::string_view sql,
                                            std::string_view id, std::string_view prepare_fail,
                                            std::string_view read_fail) {
    auto st = c.prepare(sql);
    if (!st) return fail(std::string(prepare_fail) + st.error());
    if (auto b = st->bind({id}); !b) return fail(std::string(read_fail) + b.error());
    auto rows = st->collect([](const db::Row& r) { return r.text(0); });
    if (!rows) return fail(std::string(read_fail) + rows.error());
    return rows;
}

// The owner may be an account or a role: get_account_data_scopes passes either id, and both are
// looked up in the same account_id column.
Result<ScopeMap> read_scopes(db::Connection& c, std::string_view owner_id,
                             std::string_view prepare_fail, std::string_view read_fail) {
    auto st =
        c.prepare("SELECT scope_key, scope_value FROM account_data_scopes WHERE account_id = ?1");
    if (!st) return fail(std::string(prepare_fail) + st.error());
    if (auto b = st->bind({owner_id}); !b) return fail(std::string(read_fail) + b.error());
    auto rows = st->collect([](const db::Row& r) -> Result<std::pair<std::string, std::string>> {
        auto k = POS_TRY(r.text(0));
        auto v = POS_TRY(r.text(1));
        return std::pair{std::move(k), std::move(v)};
    });
    if (!rows) return fail(std::string(read_fail) + rows.error());
    ScopeMap out;
    // When a scope key occurs in several rows, the row read last wins.
    for (auto& [k, v] : *rows) out.insert_or_assign(std::move(k), std::move(v));
    return out;
}

// A failed lookup and a NULL role_id both come back as none, so callers treat either as an account
// without a role.
std::optional<std::string> role_of(db::Connection& c, std::string_view account_id) {
    auto r = c.query_value<std::optional<std::string>>(
        "SELECT role_id FROM user_accounts WHERE id = ?1", {account_id});
    if (!r) return std::nullopt;
    return *r;
}

}  // namespace detail

namespace {

// Keys from a role's module flag rows: "{module}.view", ".create", ".edit", ".delete" for each
// flag that is set, row by row.
Result<std::vector<std::string>> legacy_role_keys(db::Connection& c, const std::string& role_id) {
    auto st = c.prepare(
        "SELECT module_id, can_view, can_create, can_edit, can_delete FROM role_permissions "
        "WHERE role_id = ?1");
    if (!st) return fail("Failed to query legacy role permissions: " + st.error());
    if (auto b = st->bind({role_id}); !b)
        return fail("Failed to read legacy permissions: " + b.error());
    auto rows = st->collect([](const db::Row& r) -> Result<std::vector<std::string>> {
        auto module = POS_TRY(r.text(0));
        std::vector<std::string> keys;
        static constexpr const char* actions[] = {"view", "create", "edit", "delete"};
        for (int i = 0; i < 4; ++i) {
            // Column 0 is the module, so flag i sits in column i + 1 and must keep the order of
            // `actions`. A module "order" with flags 1, 0, 1, 0 yields "order.view" and
            // "order.edit".
            if (POS_TRY(r.i64(i + 1)) != 0) keys.push_back(module + "." + actions[i]);
        }
        return keys;
    });
    if (!rows) return fail("Failed to read legacy permissions: " + rows.error());
    std::vector<std::string> out;
    for (auto& keys : *rows)
        for (auto& k : keys) out.push_back(std::move(k));
    return out;
}

}  // namespace

Result<std::vector<std::string>> get_effective_permissions(db::Connection& c,
                                                           std::string_view account_type,
                                                           std::string_view account_id) {
    // The single key "*" matches every key in key_granted, so an admin needs no permission rows.
    if (account_type == "admin") return std::vector<std::string>{"*"};
    auto own = POS_TRY(detail::read_texts(
        c, "SELECT permission_key FROM account_permissions WHERE account_id = ?1 AND granted = 1",
        account_id,
        "Failed to query account permissions: ", "Failed to read account permissions: "));
    // Any row of the account's own (a withheld key included) means its keys are its own; only an
    // account without rows falls back to its role. A failed count reads as none.
    auto count = c.query_value<std::int64_t>(
        "SELECT COUNT(*) FROM account_permissions WHERE account_id = ?1", {account_id});
    // An account whose only row has granted = 0 has an empty `own` but a count of 1, so it ends
    // with no keys instead of regaining its role's.
    if (!own.empty() || (count && *count != 0)) return own;

    auto role = detail::role_of(c, account_id);
    // Having no role is not an error: the account simply holds no keys.
    if (!role) return std::vector<std::string>{};
    return role_keys(c, *role);
}

// Role rows come in two forms. A module_id with a dot is already a whole key and counts when
// can_view is set; the per-module flags are read only if no such key is found, so the two forms
// are never merged.
Result<std::vector<std::string>> role_keys(db::Connection& c, std::string_view role_id) {
    auto template_keys = POS_TRY(detail::read_texts(
        c,
        "SELECT module_id FROM role_permissions WHERE role_id = ?1 AND module_id LIKE '%.%' AND "
        "can_view = 1",
        role_id, "Failed to query role permissions: ", "Failed to read role permissions: "));
    if (!template_keys.empty()) return template_keys;
    return legacy_role_keys(c, std::string(role_id));
}

// try_emplace leaves a stored scope untouched and fills in only the absent ones, so the merge can
// narrow nothing that was set.
ScopeMap merge_default_data_scopes(ScopeMap scopes) {
    scopes.try_emplace("customer_scope", "served");
    scopes.try_emplace("appointment_scope", "own");
    scopes.try_emplace("order_scope", "own");
    scopes.try_emplace("employee_scope", "own");
    return scopes;
}

Result<ScopeMap> get_account_data_scopes(db::Connection& c, std::string_view account_type,
                                         std::string_view account_id) {
    if (account_type == "admin") {
        return ScopeMap{{"customer_scope", "all"},
                        {"appointment_scope", "all"},
                        {"order_scope", "all"},
                        {"employee_scope", "all"}};
    }
    auto scopes = POS_TRY(detail::read_scopes(
        c, account_id, "Failed to query data scopes: ", "Failed to read data scopes: "));
    // The fallback is all or nothing. An account with just an order_scope row takes none of its
    // role's scopes; its other three come from the defaults.
    if (scopes.empty()) {
        if (auto role = detail::role_of(c, account_id)) {
            scopes = POS_TRY(detail::read_scopes(c, *role, "Failed to query template data scopes: ",
                                                 "Failed to read template data scopes: "));
        }
    }
    return merge_default_data_scopes(std::move(scopes));
}

bool key_granted(const std::vector<std::string>& keys, std::string_view key) {
    // The wildcard covers everything before the first dot: "order.view" is also granted by
    // "order.*". A key without a dot is used whole, since substr then runs to the end.
    std::string module_wildcard = std::string(key.substr(0, key.find('.'))) + ".*";
    for (const auto& k : keys) {
        if (k == "*" || k == key || k == module_wildcard) return true;
    }
    return false;
}

bool account_has_permission(db::Connection& c, std::string_view account_type,
                            std::string_view account_id, std::string_view key) {
    if (account_type == "admin") return true;
    auto keys = get_effective_permissions(c, account_type, account_id);
    // Keys that cannot be read grant nothing, so an error answers false.
    return keys && key_granted(*keys, key);
}

// Errors are not reported here. A failed read leaves that member empty, and for scopes this means
// not even the defaults are present.
void fill_access(db::Connection& c, CurrentUser& u) {
    auto keys = get_effective_permissions(c, u.account_type, u.id);
    u.permissions = keys ? std::move(*keys) : std::vector<std::string>{};
    auto scopes = get_account_data_scopes(c, u.account_type, u.id);
    u.data_scopes = scopes ? std::move(*scopes) : ScopeMap{};
}

// ---- The account rules (account_rules.hpp) ----
Result<Grantor> grantor_of(db::Connection& c, const dispatch::Caller& caller) {
    // A LAN caller already carries its account and keys, so they are copied without a query; one
    // without an account is refused.
    if (caller.on_lan()) {
        if (!caller.account_id) return fail("未登录");
        return Grantor{.trusted = false,
                       .account_id = caller.account_id,
                       .account_type = caller.account_type,
                       .employee_id = caller.employee_id,
                       .keys = caller.keys};
    }
    auto account = pc_session_account(c);
    // With no account in the desktop session, the store machine itself is the grantor, marked
    // trusted and without account or keys.
    if (!account) {
        Grantor store_machine;
        store_machine.trusted = true;
        return store_machine;
    }
    auto row = c.query_row(
        "SELECT account_type, employee_id FROM user_accounts WHERE id = ?1", {*account},
        [](const db::Row& r) -> Result<std::pair<std::string, std::optional<std::string>>> {
            return std::pair{POS_TRY(r.text(0)), POS_TRY(r.opt_text(1))};
        });
    // Once a session account exists, failing to read its row is an error and does not fall back to
    // the trusted grantor.
    if (!row) return fail("读取当前账号失败: " + row.error());
    Grantor g{.trusted = false,
              .account_id = *account,
              .account_type = row->first,
              .employee_id = row->second,
              .keys = {}};
    // A failed key read holds nothing, so it grants nothing.
    auto keys = get_effective_permissions(c, g.account_type, *account);
    if (keys) g.keys = std::move(*keys);
    return g;
}

// Admin accounts may be changed only by a grantor that counts as admin, for whom the type is not
// even looked up.
Status may_touch_account(db::Connection& c, const Grantor& g, std::string_view account_id) {
    if (g.is_admin()) return ok();
    auto type = c.query_value<std::string>("SELECT account_type FROM user_accounts WHERE id = ?1",
                                           {account_id});
    if (type && *type == "admin") return fail(kAdminOnly);
    return ok();
}

Status may_grant(const Grantor& g, const std::vector<std::string>& keys) {
    if (g.is_admin()) return ok();
    for (const auto& raw : keys) {
        std::string key = trim(raw);
        if (key.empty()) continue;
        // One key not held refuses the whole list. Wildcards must be held as such: a grantor with
        // "order.*" can give "order.view", but one with only "order.view" cannot give "order.*".
        if (!key_granted(g.keys, key)) return fail(kKeyNotHeld);
    }
    return ok();
}

bool is_initial_admin_password(std::string_view password) {
    return password == config::admin_initial_password();
}

Status acceptable_new_password(std::string_view password) {
    // Characters, not bytes: a UTF-8 continuation byte starts none.
    std::size_t chars = 0;
    for (unsigned char ch : password)
        if ((ch & 0xC0) != 0x80) ++chars;
    // The minimum is six characters whatever their width: two Chinese characters take 6 bytes but
    // count as 2, so they are too short.
    if (chars < 6) return fail(kPasswordTooShort);
    // Both configured initial passwords are refused as new ones, however long they are.
    if (is_initial_admin_password(password) || password == config::public_initial_password())
        return fail(kInitialPasswordReused);
    return ok();
}

Status password_may_change(db::Connection& c, std::string_view account_id) {
    auto row = c.query_row_optional(
        "SELECT username, account_type FROM user_accounts WHERE id = ?1", {std::string(account_id)},
        [](const db::Row& r) -> Result<std::pair<std::string, std::string>> {
            return std::pair{POS_TRY(r.text(0)), POS_TRY(r.text(1))};
        });
    if (!row) return fail(row.error());
    // The outer result holds a read error, handled above; the inner optional is empty when no
    // account has this id, and then nothing forbids the change. A shared account is recognised by
    // its username or by the type "guest".
    if (*row && (is_shared_guest_account((*row)->first) || (*row)->second == "guest"))
        return fail(kSharedPasswordFixed);
    return ok();
}

// The match is exact and case-sensitive, so only this one spelling is the shared account.
bool is_shared_guest_account(std::string_view username) {
    return username == "public";
}

// Runs a full verification and discards the result, so the call takes as long as checking a real
// password. The static hash is built on the first call, which therefore also pays for the hashing;
// later calls reuse it.
void spend_password_check(std::string_view password) {
    // A hash of a secret kept nowhere, made once at the real cost.
    static const std::string unmatched = security::hash_password(new_uuid()).value_or("");
    (void)security::verify_password(password, unmatched);
}

}  // namespace pos::commands::auth
