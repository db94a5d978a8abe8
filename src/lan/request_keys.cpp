/*
 * Tracks running requests and reasons already reported in two sets under one mutex. A claim is an
 * object whose destructor removes its pair, so the RequestKeys must outlive it.
 */
#include "lan/request_keys.hpp"

#include <cstdio>

namespace pos::lan {

std::optional<RequestClaim> RequestKeys::claim(const std::string& account_id,
                                               const std::string& key) {
    // The key is printable ASCII, so a control character keeps the pairs apart.
    std::string id = account_id + '\n' + key;
    {
        std::lock_guard lock(m_);
        // Test and claim are one step, so of two simultaneous requests just one gets through.
        if (!in_flight_.insert(id).second) return std::nullopt;
    }
    return RequestClaim(*this, std::move(id));
}

void RequestKeys::give_back(const std::string& id) {
    std::lock_guard lock(m_);
    in_flight_.erase(id);
}

void RequestKeys::tell_once(const std::string& reason, const std::string& line) {
    {
        std::lock_guard lock(m_);
        if (!told_.insert(reason).second) return;
    }
    // Printed after unlocking, so slow output does not hold up claims.
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void RequestKeys::told_over(const std::string& reason) {
    std::lock_guard lock(m_);
    told_.erase(reason);
}

RequestClaim::RequestClaim(RequestClaim&& o) noexcept : keys_(o.keys_), id_(std::move(o.id_)) {
    // A moved-from string has no guaranteed value; empty marks that nothing is left to give back.
    o.id_.clear();
}

RequestClaim::~RequestClaim() {
    if (!id_.empty()) keys_->give_back(id_);
}

}  // namespace pos::lan
