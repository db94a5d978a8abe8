// A device's write is done once. A page sends the header "Idempotency-Key" with a write (one
// random id per cart, signature or photo, kept across its own retries); the service keeps, per
// account, key -> (command, request hash, answer) for 24 hours. The answer is stored in the
// write's own transaction, so a kill leaves both or neither:
//   - a known key with the same request answers the stored answer byte for byte and changes
//     nothing;
//   - the same key with another request: 422 "请求编号已用于其他内容", nothing changed;
//   - a key whose first request still runs: 409 "请求正在处理，请稍后";
//   - a failed write stores nothing, so a real retry runs again;
//   - a request without the header runs as it always did.
// Only a write keeps its key (a bridge row says .writes(); a read's key and a guest's are not
// kept), and what is kept is bounded so that no device can fill the disk with answers: per
// account at most 1,000 answers and 16 MiB in any 24 hours, an answer over 256 KiB keeps its
// status only, and nothing is kept while the disk is below the upload floor
// (db::upload_space). A write past these bounds still runs, once, without its answer kept.
// Answers older than a day are removed at start and every hour of the store's clock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"
#include "lan/http_types.hpp"
#include "lan/request_keys.hpp"
#include "lan/router.hpp"

namespace pos::lan {

inline constexpr std::string_view kRequestKeyHeader = "idempotency-key";
inline constexpr std::int64_t kKeptAnswersPerDay = 1000;
inline constexpr std::int64_t kKeptBytesPerDay = 16LL * 1024 * 1024;
inline constexpr std::size_t kKeptBodyLimit = 256 * 1024;

// A write's reply and whether the write took effect (only then is its answer kept).
struct OnceReply {
    HttpReply reply;
    bool done = false;
};

// The request's key when it sent one: 400 "请求编号无效" unless it is 1..128 printable ASCII
// characters without blanks.
ApiResult<std::optional<std::string>> request_key(const Request& req);

// Whether a session's keys are kept at all: not the shared guest account's, which only reads
// and needs no password.
bool keeps_request_keys(const SessionAccount& account);

// Runs `write` once for `key` of the account. `command` names what the key was first used for
// and `request` is the text that identifies the request (the bridge's command and arguments, a
// route's body): both must match for the stored answer. `conn` is outside any transaction; the
// write runs in one opened on it, lent to this thread (db::LentConnection), so that the
// commands it calls write in it. `keys` holds the service's in-flight claims.
HttpReply run_once(RequestKeys& keys, db::Connection& conn, const std::string& account_id,
                   const std::string& key, std::string_view command, std::string_view request,
                   const std::function<OnceReply()>& write);

// A route's write run once when the request sent a key (else as it is): the route's path and
// the raw body identify the request; `write` gets the name for the file it writes
// (once_file_id) and its reply counts as done when its status is below 300.
HttpReply route_once(RouteCtx& ctx, std::string_view command,
                     const std::function<HttpReply(RouteCtx&, const std::string& file_id)>& write);

// Removes the answers older than 24 hours; the number removed.
Result<std::int64_t> prune_request_keys(db::Connection& conn);
// The same, once the oldest answer is an hour past its day on the store's clock, so that the
// removal runs at most hourly; one line on stderr when it fails.
void prune_request_keys_when_due(db::Connection& conn);

// A name for a file written by a keyed write, the same for every retry of the key (so a retry
// after a kill rewrites the file rather than adding one): a UUID-shaped text drawn from the
// account and the key; a fresh UUID without a key.
std::string once_file_id(const std::string& account_id, const std::optional<std::string>& key);

}  // namespace pos::lan
