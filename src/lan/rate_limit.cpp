/*
 * Counts calls per key in fixed windows and, for paced keys, queues the askers once the count is
 * reached. Each public call takes the mutex, and those that count fetch the key's entry through
 * current, which starts an expired window again. Old entries are dropped along the way by prune,
 * so no timer is needed.
 */
#include "lan/rate_limit.hpp"

#include <algorithm>
#include <vector>

namespace pos::lan {

RateLimiter::Entry& RateLimiter::current(const std::string& key, std::chrono::seconds window,
                                         Clock::time_point now) {
    auto [it, fresh] = table_.try_emplace(key, Entry{0, now, window});
    // With a 60 s window a call at exactly 60 s still counts in the old one. A restart drops the
    // line and the last paced time, but keeps the checks so that turns stay fair across windows.
    if (!fresh && now - it->second.window_start > window) {
        Entry next{0, now, window};
        next.checked = std::move(it->second.checked);
        it->second = std::move(next);
    }
    return it->second;
}

bool RateLimiter::allow(const std::string& key, std::uint64_t max, std::chrono::seconds window,
                        Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Entry& e = current(key, window, now);
    // Refused calls count too: with max 3 the fourth call makes 4 and fails. reserve instead
    // refuses at 3 and adds nothing.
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
    // The window may have restarted since the reservation; without the zero test the unsigned
    // count would wrap to a huge value.
    if (auto it = table_.find(key); it != table_.end() && it->second.count > 0)
        it->second.count -= 1;
}

RateLimiter::PaceAnswer RateLimiter::paced(const std::string& key, const std::string& asker,
                                           const Pace& pace, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Entry& e = current(key, pace.window, now);
    std::erase_if(e.checked, [&](const auto& c) { return now - c.second > pace.window; });
    auto let_through = [&] {
        e.count += 1;
        // A full table still updates an asker it already holds.
        if (e.checked.size() < kLongestLine || e.checked.contains(asker)) e.checked[asker] = now;
        return PaceAnswer{.through = true};
    };
    if (e.count < pace.after) {
        prune(now);
        return let_through();
    }
    // The floor of 1 s keeps the clamp below valid when half of keep rounds down to 0.
    const std::chrono::seconds longest_wait = std::max(pace.keep / 2, std::chrono::seconds(1));
    // An asker who stopped asking gives its place up.
    std::erase_if(e.line,
                  [&](const auto& w) { return w.first != asker && now - w.second > pace.keep; });
    auto mine =
        std::find_if(e.line.begin(), e.line.end(), [&](const auto& w) { return w.first == asker; });
    if (mine != e.line.end()) {
        mine->second = now;
    } else if (e.line.size() < kLongestLine) {
        e.line.emplace_back(asker, now);
        mine = std::prev(e.line.end());
    } else {
        return {.through = false, .wait = longest_wait};
    }
    // The asker's place: those not checked within the window first, each part in line order.
    auto checked = [&](const std::string& who) { return e.checked.contains(who); };
    const bool mine_checked = checked(asker);
    std::int64_t ahead = 0;
    for (auto w = e.line.begin(); w != e.line.end(); ++w) {
        if (w == mine) continue;
        // For a line A, B, C, D where A and C were checked, the order is B, D, A, C: D has one
        // ahead, C has three.
        const bool before = checked(w->first) ? mine_checked && w < mine : mine_checked || w < mine;
        ahead += before;
    }
    const auto free_at = e.last_paced ? *e.last_paced + pace.gap : now;
    if (ahead == 0 && free_at <= now) {
        e.line.erase(mine);
        e.last_paced = now;
        return let_through();
    }
    // With a gap of 5 s, the last check 2 s ago and two ahead, the wait is 3 + 10 = 13 s. A gap
    // long past counts as zero, so it cannot shorten the wait for those ahead.
    const auto until = std::max(free_at - now, Clock::duration::zero()) + ahead * pace.gap;
    auto wait = std::chrono::ceil<std::chrono::seconds>(until);
    return {.through = false, .wait = std::clamp(wait, std::chrono::seconds(1), longest_wait)};
}

void RateLimiter::withdraw(const std::string& key, const std::string& asker) {
    std::lock_guard lock(mutex_);
    if (auto it = table_.find(key); it != table_.end())
        std::erase_if(it->second.line, [&](const auto& w) { return w.first == asker; });
}

void RateLimiter::prune(Clock::time_point now) {
    std::vector<std::string> old;
    // Keys are collected first, because erasing inside the loop would invalidate its iterator.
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
    // A call answered with 429 has been counted as well.
    if (table.allow(key, max, window)) return {};
    return api_fail(429, "请求过于频繁，请稍后再试");
}

}  // namespace pos::lan
