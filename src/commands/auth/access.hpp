// The single definition of access: an account's effective permission keys and data scopes,
// computed afresh from the tables on every call, the rule that decides whether a list of keys
// grants a key, and the CurrentUser record that carries them to the pages. The desktop session
// and the LAN service (device sessions, the command bridge) use the same functions.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/record_json.hpp"
#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace pos::commands::auth {

using ScopeMap = std::map<std::string, std::string>;

// The effective keys of an account. "admin" accounts get ["*"] without a read. An account that
// has rows of its own in account_permissions gets its granted keys; an account without any
// draws them from its role: the role's template keys, else keys derived from its module flags.
// Runs on the caller's connection and only reads.
Result<std::vector<std::string>> get_effective_permissions(db::Connection& c,
                                                           std::string_view account_type,
                                                           std::string_view account_id);

// The keys a role gives an account that draws from it: its template keys, else the keys of its
// module flags.
Result<std::vector<std::string>> role_keys(db::Connection& c, std::string_view role_id);

// The data scopes of an account: "all" for every key of an "admin" account; otherwise its own
// scope rows, else its role's template scopes, laid over the defaults.
Result<ScopeMap> get_account_data_scopes(db::Connection& c, std::string_view account_type,
                                         std::string_view account_id);

// Adds each default scope the map lacks (customer_scope "served", the others "own").
ScopeMap merge_default_data_scopes(ScopeMap scopes);

// The key-matching rule: "*", the key itself, or its module followed by ".*" (the whole key
// followed by ".*" when it has no dot) grants it; nothing else does.
bool key_granted(const std::vector<std::string>& keys, std::string_view key);

// Whether an account holds a key: "admin" accounts hold every key; a failed key read holds none.
bool account_has_permission(db::Connection& c, std::string_view account_type,
                            std::string_view account_id, std::string_view key);

// The logged-in account as the desktop and the LAN service hand it to the pages.
struct CurrentUser {
    std::string id;
    std::string username;
    std::string account_type;
    std::optional<std::string> employee_id;
    std::optional<std::string> employee_name;
    std::optional<std::string> role_id;
    std::optional<std::string> role_name;
    bool must_change_password = false;
    std::vector<std::string> permissions;
    ScopeMap data_scopes;

    // The optional texts read leniently: one that is not text shows as none, as the account
    // list would.
    static constexpr auto fields() {
        using R = CurrentUser;
        return std::tuple{field("id", &R::id),
                          field("username", &R::username),
                          field("account_type", &R::account_type),
                          field("employee_id", &R::employee_id).lenient_read(),
                          field("employee_name", &R::employee_name).lenient_read(),
                          field("role_id", &R::role_id).lenient_read(),
                          field("role_name", &R::role_name).lenient_read(),
                          field("must_change_password", &R::must_change_password),
                          field("permissions", &R::permissions).loaded(),
                          field("data_scopes", &R::data_scopes).loaded()};
    }
};

// Fills permissions and data_scopes from the tables; a failure of either leaves it empty, so a
// storage problem never grants anything.
void fill_access(db::Connection& c, CurrentUser& u);

// The CurrentUser of an active account (employee and role names joined, keys and scopes
// filled), or none when no active account has that id.
Result<std::optional<CurrentUser>> active_current_user(db::Connection& c,
                                                       std::string_view account_id);

}  // namespace pos::commands::auth
