#include "lan/rate_limit.hpp"

#include <vector>

namespace pos::lan {

bool RateLimiter::allow(const std::string& key, std::uint64_t max, std::chrono::seconds window,
                        Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = table_.find(key);
    if (it == table_.end()) {
        table_.emplace(key, Entry{1, now, window});
    } else if (now - it->second.window_start > window) {
        it->second = Entry{1, now, window};
    } else {
        it->second.count += 1;
        if (it->second.count > max) return false;
    }
    prune(now);
    return true;
}

bool RateLimiter::blocked(const std::string& key, std::uint64_t max, std::chrono::seconds window,
                          Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    auto it = table_.find(key);
    if (it == table_.end() || now - it->second.window_start > window) return false;
    return it->second.count >= max;
}

void RateLimiter::count(const std::string& key, std::chrono::seconds window,
                        Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = table_.find(key);
    if (it == table_.end())
        table_.emplace(key, Entry{1, now, window});
    else if (now - it->second.window_start > window)
        it->second = Entry{1, now, window};
    else
        it->second.count += 1;
    prune(now);
}

void RateLimiter::prune(Clock::time_point now) {
    std::vector<std::string> old;
    for (const auto& [k, e] : table_)
        if (now - e.window_start > 2 * e.window) old.push_back(k);
    for (const auto& k : old) table_.erase(k);
}

std::size_t RateLimiter::size() const {
    std::lock_guard lock(mutex_);
    return table_.size();
}

ApiResult<void> check_rate_limit(RateLimiter& table, const std::string& key, std::uint64_t max,
                                 std::chrono::seconds window) {
    if (table.allow(key, max, window)) return {};
    return api_fail(429, "请求过于频繁，请稍后再试");
}

}  // namespace pos::lan
