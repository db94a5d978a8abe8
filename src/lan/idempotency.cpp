/*
 * Makes a device's write take effect once per account and key by saving its answer in the
 * transaction that performs it. A keyed route write goes from `route_once` to `run_once`, which
 * claims the key in memory, takes the database's write lock, looks for a stored answer and only
 * then calls the write. `keeping` then decides how much of the answer goes into
 * `device_request_keys`, the table that lookups, bounds and pruning share. Answers leave the table
 * by age, checked after a committed keyed write.
 */
#include "lan/idempotency.hpp"

#include <cstdio>

#include "core/clock.hpp"
#include "core/ids.hpp"
#include "db/image_quota.hpp"
#include "db/store.hpp"
#include "platform/sha256.hpp"

namespace pos::lan {

namespace {

constexpr const char* kBadKey = "请求编号无效";
constexpr const char* kOtherRequest = "请求编号已用于其他内容";
constexpr const char* kInFlight = "请求正在处理，请稍后";
constexpr std::size_t kMaxKeyLength = 128;
constexpr std::int64_t kKeptSeconds = 24 * 60 * 60;
// Added to the kept time before pruning is due: 86400 + 3600 = 90000 seconds, so an answer may
// stay in the table past its day, though lookups already ignore it.
constexpr std::int64_t kPruneEvery = 60 * 60;

// The first part must hold no zero byte for the separator to work; the second may, since nothing
// follows it.
std::string sha256_hex(std::string_view a, std::string_view b) {
    platform::Sha256 h;
    h.update(a);
    // A separator no command name holds, so that ("ab", "c") and ("a", "bc") differ.
    h.update(std::string_view("\0", 1));
    h.update(b);
    return h.hex();
}

// Answers older than this no longer count.
std::string oldest_kept() {
    // The cutoff is compared with `created_at` as text in SQL, so both must keep one format whose
    // text order is time order.
    return now_local().plus_seconds(-kKeptSeconds).text();
}

struct Stored {
    std::string command;
    std::string hash;
    std::int64_t status = 0;
    std::string content_type;
    std::string body;
};

// How much of a kept answer is stored.
enum class Keep { whole, status_only, nothing };

// What of an answer of `body_bytes` may be kept for the account: nothing below the disk's
// floor or past the account's bounds for the last 24 hours, its status only when it is large.
// The reasons already told are the service's (RequestKeys::tell_once).
Result<Keep> keeping(RequestKeys& keys, db::Connection& conn, const std::string& account_id,
                     std::size_t body_bytes) {
    const std::string disk = "disk";
    if (db::upload_space().low) {
        keys.tell_once(
            disk,
            "LAN request keys: the disk is below its free-space floor; device writes run "
            "without keeping their answers");
        return Keep::nothing;
    }
    keys.told_over(disk);
    // The limit itself still fits: a body of 262144 bytes is kept whole, one of 262145 by status
    // only.
    const Keep keep = body_bytes > kKeptBodyLimit ? Keep::status_only : Keep::whole;
    // An answer kept by status only adds no bytes to the account's sum but still counts as one of
    // its answers.
    const std::int64_t bytes = keep == Keep::whole ? static_cast<std::int64_t>(body_bytes) : 0;
    // SUM over no rows is NULL, which COALESCE turns into 0 for an account's first answer.
    auto used = conn.query_row(
        "SELECT COUNT(*), COALESCE(SUM(body_bytes), 0) FROM device_request_keys "
        "WHERE account_id = ?1 AND created_at >= ?2",
        {account_id, oldest_kept()},
        [](const db::Row& r) -> Result<std::pair<std::int64_t, std::int64_t>> {
            return std::pair{POS_TRY(r.i64(0)), POS_TRY(r.i64(1))};
        });
    if (!used) return fail(used.error());
    // The prefix keeps an account's notice apart from the "disk" one, whatever the account id is.
    const std::string bound = "account\n" + account_id;
    // The new answer is counted in: with 999 kept, 999 + 1 passes; with 1000 kept, 1001 exceeds
    // the bound and nothing is stored.
    if (used->first + 1 > kKeptAnswersPerDay || used->second + bytes > kKeptBytesPerDay) {
        keys.tell_once(bound, "LAN request keys: account " + account_id +
                                  " reached its bound of kept answers for 24 hours; its writes run "
                                  "without keeping their answers");
        return Keep::nothing;
    }
    keys.told_over(bound);
    return keep;
}

}  // namespace

bool keeps_request_keys(const SessionAccount& account) {
    return account.account_type != "guest";
}

ApiResult<std::optional<std::string>> request_key(const Request& req) {
    const std::string* key = req.header(kRequestKeyHeader);
    // No header is not an error: the empty optional tells the caller to run the write without a
    // key.
    if (!key) return std::optional<std::string>{};
    if (key->empty() || key->size() > kMaxKeyLength) return api_fail(400, kBadKey);
    // Accepts '!' (0x21) to '~' (0x7e), which shuts out blanks, control characters, DEL and every
    // byte of a multibyte UTF-8 character.
    for (unsigned char ch : *key)
        if (ch <= 0x20 || ch >= 0x7f) return api_fail(400, kBadKey);
    return std::optional<std::string>(*key);
}

HttpReply run_once(RequestKeys& keys, db::Connection& conn, const std::string& account_id,
                   const std::string& key, std::string_view command, std::string_view request,
                   const std::function<OnceReply()>& write) {
    // Claimed before the transaction, so a retry that overlaps the first request is answered at
    // once instead of queuing for the write lock.
    auto claim = keys.claim(account_id, key);
    if (!claim) return error_reply({409, kInFlight});
    const std::string hash = sha256_hex(command, request);
    // An immediate transaction takes SQLite's write lock at the start, so no other writer can come
    // between the lookup, the write and the insert.
    auto tx = db::Transaction::immediate(conn);
    if (!tx) return internal_error_reply("request key: " + tx.error());
    auto stored = conn.query_row_optional(
        "SELECT command, request_hash, status, content_type, body FROM device_request_keys "
        "WHERE account_id = ?1 AND request_key = ?2 AND created_at >= ?3",
        {account_id, key, oldest_kept()}, [](const db::Row& r) -> Result<Stored> {
            // The fields are filled by position, so the SELECT's column order must match the order
            // of `Stored`.
            return Stored{POS_TRY(r.text(0)), POS_TRY(r.text(1)), POS_TRY(r.i64(2)),
                          POS_TRY(r.text(3)), POS_TRY(r.text(4))};
        });
    if (!stored) return internal_error_reply("request key: " + stored.error());
    if (*stored) {
        tx->rollback();
        const Stored& s = **stored;
        // The row was found by account and key alone; the command and the hash must agree too
        // before its answer may be given.
        if (s.command != command || s.hash != hash) return error_reply({422, kOtherRequest});
        HttpReply again;
        again.status = static_cast<unsigned>(s.status);
        again.content_type = s.content_type;
        // Empty when the answer was kept by status only: a 300 KiB reply comes back with its
        // status and content type but no body.
        again.body = s.body;
        return again;
    }
    OnceReply out;
    {
        // The inner block ends the lending before the transaction is rolled back or committed.
        db::LentConnection lent(conn);
        out = write();
    }
    // A refused or failed write leaves nothing behind, its own partial steps included.
    if (!out.done) {
        tx->rollback();
        return out.reply;
    }
    // The write stands whether or not its answer may be kept.
    auto keep = keeping(keys, conn, account_id, out.reply.body.size());
    if (!keep)
        std::fprintf(stderr, "LAN request keys: the kept answers could not be counted: %s\n",
                     keep.error().c_str());
    // A failed count is treated like `nothing`: the answer is skipped and the write still goes on
    // to the commit.
    if (keep && *keep != Keep::nothing) {
        auto kept = conn.execute(
            "INSERT OR REPLACE INTO device_request_keys (account_id, request_key, command, "
            "request_hash, status, content_type, body, created_at, body_bytes) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
            {account_id, key, command, hash, static_cast<std::int64_t>(out.reply.status),
             out.reply.content_type, *keep == Keep::whole ? out.reply.body : std::string(),
             now_text(),
             *keep == Keep::whole ? static_cast<std::int64_t>(out.reply.body.size())
                                  : std::int64_t{0}});
        // Unlike a failed count, a failed insert returns before the commit, so the write is not
        // committed without the answer meant to go with it.
        if (!kept) return internal_error_reply("request key: " + kept.error());
    }
    if (auto done = tx->commit(); !done)
        return internal_error_reply("request key: " + done.error());
    // Runs after the commit, so a failed removal is only logged and cannot undo the write or
    // change its reply.
    prune_request_keys_when_due(conn);
    return out.reply;
}

HttpReply route_once(RouteCtx& ctx, std::string_view command,
                     const std::function<HttpReply(RouteCtx&, const std::string& file_id)>& write) {
    auto key = request_key(ctx.req);
    if (!key) return error_reply(key.error());
    const std::string& account = ctx.account().account_id;
    // A guest's key has already been checked, so a malformed one still gets 400. Dropping it
    // before the file name is drawn gives the guest a fresh name each time.
    if (!keeps_request_keys(ctx.account())) key->reset();
    std::string file_id = once_file_id(account, *key);
    if (!*key) return write(ctx, file_id);
    return run_once(ctx.state.request_keys, ctx.db(), account, **key, command, ctx.req.body, [&] {
        HttpReply reply = write(ctx, file_id);
        bool done = reply.status < 300;
        return OnceReply{std::move(reply), done};
    });
}

Result<std::int64_t> prune_request_keys(db::Connection& conn) {
    // The exact complement of the lookup's `>=`: an answer right at the cutoff is still valid and
    // stays.
    return conn.execute("DELETE FROM device_request_keys WHERE created_at < ?1", {oldest_kept()});
}

void prune_request_keys_when_due(db::Connection& conn) {
    // Due once the oldest answer has been past its day for an hour: read from the store and its
    // clock (one step of the created_at index), so a restart or a moved clock changes nothing.
    auto due =
        conn.query_row_optional("SELECT 1 FROM device_request_keys WHERE created_at < ?1 LIMIT 1",
                                {now_local().plus_seconds(-kKeptSeconds - kPruneEvery).text()},
                                [](const db::Row& r) { return r.i64(0); });
    // Removes everything past 24 hours, not only what is past 25. With the oldest answer then at
    // most a day old, another hour must pass before pruning is due again.
    auto removed = due && *due ? prune_request_keys(conn) : Result<std::int64_t>(0);
    if (!due || !removed)
        std::fprintf(stderr, "Failed to remove old device request keys: %s\n",
                     (!due ? due.error() : removed.error()).c_str());
}

std::string once_file_id(const std::string& account_id, const std::optional<std::string>& key) {
    if (!key) return new_uuid();
    // The account is hashed in, so equal keys from two accounts give different names.
    std::string hex = sha256_hex(account_id, *key);
    // Uses the first 32 of the 64 hex digits, grouped 8-4-4-4-12; no UUID version bits are set.
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' +
           hex.substr(16, 4) + '-' + hex.substr(20, 12);
}

}  // namespace pos::lan
