// Passwords of user accounts: the own change on the PC, the administrator's reset, and the
// administrator account's initial password (from the program's configuration, never shown).
// An empty new password is refused, and so is one of the configured initial passwords.
#pragma once

#include <string>

#include "commands/auth/operation_log.hpp"
#include "core/result.hpp"

namespace pos::commands::auth {

// The account of the PC session changes its own password after proving the old one.
Status pc_change_password(std::string old_password, std::string new_password);
// Gives an account a new password that it must replace at its next login; its sessions end.
// Only an administrator resets an administrator's password.
Status admin_reset_password(const dispatch::Caller& caller, std::string id,
                            std::string new_password);
// Whether the administrator account still has to replace its initial password.
Result<bool> is_admin_default_password();
// Puts the administrator back on the configured initial password (and reactivates it), only
// while it still has to change its password. Answers a confirmation without the password.
Result<std::string> reset_admin_password();
// Sets the administrator's password during the first-run set-up: only while the caller (the PC
// session on the desktop, the device session's account on the LAN) is the administrator and
// the set-up is not complete.
Status onboarding_change_password(const dispatch::Caller& caller, std::string new_password);

}  // namespace pos::commands::auth
