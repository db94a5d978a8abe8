/*
 * Recognizes, issues and ends device keys, comparing them by hash because the table never holds
 * the key itself. A login that presents one of the account's keys refreshes its time of use and
 * gets it back; any other login gets a new key, and the account's surplus keys are trimmed.
 */
#include "commands/auth/device_keys.hpp"

#include "core/clock.hpp"
#include "db/store.hpp"
#include "security/token.hpp"

namespace pos::commands::auth {

// Only reads: the time of use stays as it was. An unknown key, another account's key and an
// inactive account all answer false, not an error.
Result<bool> is_device_key(db::Connection& c, std::string_view username, std::string_view key) {
    auto n = POS_TRY(c.query_value<std::int64_t>(
        "SELECT COUNT(*) FROM device_keys k JOIN user_accounts u ON u.id = k.user_account_id "
        "WHERE k.key_hash = ?1 AND u.username = ?2 AND u.is_active = 1",
        {security::hash_token(key), std::string(username)}));
    return n > 0;
}

Result<std::string> device_key_after_login(db::Connection& c, std::string_view account_id,
                                           const std::optional<std::string>& presented) {
    const std::string now = now_text();
    const std::string account(account_id);
    if (presented) {
        // The update doubles as the ownership check: zero changed rows means the key is not this
        // account's, and a new one follows.
        auto touched = POS_TRY(c.execute(
            "UPDATE device_keys SET last_used_at = ?1 WHERE key_hash = ?2 AND user_account_id = ?3",
            {now, security::hash_token(*presented), account}));
        if (touched > 0) return *presented;
    }
    auto key = POS_TRY(security::new_device_token());
    auto tx = POS_TRY(db::Transaction::immediate(c));
    // Inserted before the trim, so the new key counts towards the limit: an eleventh key pushes
    // out the one unused longest.
    POS_TRY(c.execute(
        "INSERT INTO device_keys (key_hash, user_account_id, created_at, last_used_at) VALUES "
        "(?1, ?2, ?3, ?3)",
        {security::hash_token(key), account, now}));
    // The account's least recently used keys beyond the newest kDeviceKeysPerAccount go.
    POS_TRY(c.execute(
        "DELETE FROM device_keys WHERE user_account_id = ?1 AND key_hash NOT IN (SELECT "
        "key_hash FROM device_keys WHERE user_account_id = ?1 ORDER BY last_used_at DESC, "
        "created_at DESC LIMIT ?2)",
        {account, kDeviceKeysPerAccount}));
    POS_TRY(tx.commit());
    return key;
}

// An account without keys is a success too.
Status end_device_keys(db::Connection& c, std::string_view account_id) {
    POS_TRY(
        c.execute("DELETE FROM device_keys WHERE user_account_id = ?1", {std::string(account_id)}));
    return ok();
}

}  // namespace pos::commands::auth
