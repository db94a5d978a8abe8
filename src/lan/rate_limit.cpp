#include "lan/rate_limit.hpp"

#include <algorithm>
#include <vector>

namespace pos::lan {

RateLimiter::Entry& RateLimiter::current(const std::string& key, std::chrono::seconds window,
                                         Clock::time_point now) {
    auto [it, fresh] = table_.try_emplace(key, Entry{0, now, window});
    if (!fresh && now - it->second.window_start > window) it->second = Entry{0, now, window};
    return it->second;
}

bool RateLimiter::allow(const std::string& key, std::uint64_t max, std::chrono::seconds window,
                        Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Entry& e = current(key, window, now);
    e.count += 1;
    if (e.count > max) return false;
    prune(now);
    return true;
}

void RateLimiter::count(const std::string& key, std::chrono::seconds window,
                        Clock::time_point now) {
    std::lock_guard lock(mutex_);
    current(key, window, now).count += 1;
    prune(now);
}

bool RateLimiter::reserve(const std::string& key, std::uint64_t max, std::chrono::seconds window,
                          Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Entry& e = current(key, window, now);
    if (e.count >= max) return false;
    e.count += 1;
    prune(now);
    return true;
}

void RateLimiter::release(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (auto it = table_.find(key); it != table_.end() && it->second.count > 0)
        it->second.count -= 1;
}

bool RateLimiter::paced(const std::string& key, const std::string& asker, std::uint64_t after,
                        std::chrono::seconds window, std::chrono::seconds gap,
                        Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Entry& e = current(key, window, now);
    if (e.count < after) {
        e.count += 1;
        prune(now);
        return true;
    }
    // An asker who stopped asking gives its place up.
    std::erase_if(e.line,
                  [&](const auto& w) { return w.first != asker && now - w.second > 2 * gap; });
    auto mine =
        std::find_if(e.line.begin(), e.line.end(), [&](const auto& w) { return w.first == asker; });
    const bool free = !e.last_paced || now - *e.last_paced >= gap;
    if (free && (e.line.empty() || mine == e.line.begin())) {
        if (mine != e.line.end()) e.line.erase(mine);
        e.last_paced = now;
        e.count += 1;
        return true;
    }
    if (mine != e.line.end())
        mine->second = now;
    else if (e.line.size() < kLongestLine)
        e.line.emplace_back(asker, now);
    return false;
}

void RateLimiter::withdraw(const std::string& key, const std::string& asker) {
    std::lock_guard lock(mutex_);
    if (auto it = table_.find(key); it != table_.end())
        std::erase_if(it->second.line, [&](const auto& w) { return w.first == asker; });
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
