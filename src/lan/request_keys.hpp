// What a running service holds in memory of its device writes' keys (lan/idempotency.hpp):
// the (account, key) pairs whose first request still runs, so that a second request with the
// key is told to wait instead of running beside it, and the reasons a write's answer went
// unkept that it has already told, so that a reason is one line when it starts rather than
// one per request. Each service has its own (LanState::request_keys): both start empty at
// every start.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace pos::lan {

class RequestKeys;

// An in-flight claim of (account, key), given back when it ends.
class RequestClaim {
  public:
    RequestClaim(RequestClaim&& o) noexcept;
    RequestClaim& operator=(RequestClaim&&) = delete;
    ~RequestClaim();

  private:
    friend class RequestKeys;
    RequestClaim(RequestKeys& keys, std::string id) : keys_(&keys), id_(std::move(id)) {}
    RequestKeys* keys_;
    std::string id_;
};

class RequestKeys {
  public:
    RequestKeys() = default;
    RequestKeys(const RequestKeys&) = delete;
    RequestKeys& operator=(const RequestKeys&) = delete;

    // Nothing when the pair is already claimed.
    std::optional<RequestClaim> claim(const std::string& account_id, const std::string& key);
    // Prints `line` on standard error unless `reason` was told and has not ended since.
    void tell_once(const std::string& reason, const std::string& line);
    // The reason has ended: the next time it starts it is told again.
    void told_over(const std::string& reason);

  private:
    friend class RequestClaim;
    void give_back(const std::string& id);

    std::mutex m_;
    std::set<std::string> in_flight_;
    std::set<std::string> told_;
};

}  // namespace pos::lan
