// The rules that every account change and every login follows, on the desktop and on the LAN:
// only administrators touch administrator accounts, nobody changes their own account type,
// role or keys, a caller grants only keys it holds; the built-in passwords are never a new
// password; the shared guest account is no password login.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "db/sqlite.hpp"
#include "dispatch/caller.hpp"

namespace pos::commands::auth {

inline constexpr const char* kAdminOnly = "只有管理员可以修改管理员账号";
inline constexpr const char* kNotOwnAccess = "不能修改自己的账号类型或权限";
inline constexpr const char* kKeyNotHeld = "不能授予自己没有的权限";
inline constexpr const char* kInitialPasswordReused = "新密码不能与初始密码相同";
inline constexpr const char* kChangeInitialOnPc = "请先在门店电脑上修改初始密码";
inline constexpr const char* kPasswordTooShort = "密码至少6位";
inline constexpr const char* kSharedPasswordFixed = "该账号不能修改密码";

// Who changes accounts: the device session's account on the LAN, the PC session's account on
// the desktop. The desktop window with nobody logged in is the store's own machine and keeps
// its trust (no account, `trusted`).
struct Grantor {
    bool trusted = false;
    std::optional<std::string> account_id;
    std::string account_type;
    std::optional<std::string> employee_id;
    std::vector<std::string> keys;

    bool is_admin() const { return trusted || account_type == "admin"; }
    bool is_self(std::string_view account) const { return account_id && *account_id == account; }
};

// A device caller without a session, or a PC session that cannot be read, is refused.
Result<Grantor> grantor_of(db::Connection& c, const dispatch::Caller& caller);

// Only an administrator touches an administrator account (an unknown id is none).
Status may_touch_account(db::Connection& c, const Grantor& g, std::string_view account_id);
// Every key must be one the grantor holds, a family wildcard counting for its keys.
Status may_grant(const Grantor& g, const std::vector<std::string>& keys);

// A new password, on every road: at least 6 characters, and none of the configured initial
// passwords.
Status acceptable_new_password(std::string_view password);
// The shared guest account's password never changes, on any road (an unknown id passes: the
// change itself then finds no account).
Status password_may_change(db::Connection& c, std::string_view account_id);
// Whether the password is the configured initial administrator password.
bool is_initial_admin_password(std::string_view password);
// The shared guest account, which opens sessions only through the guest login.
bool is_shared_guest_account(std::string_view username);
// Spends one password check against a hash nobody can match, so that an unknown user name
// answers as slowly as a known one.
void spend_password_check(std::string_view password);

}  // namespace pos::commands::auth
