// The fixed-window limiter of the logins: calls (or failures) per key in memory, and the pace
// of a key handed out in turn, behind one mutex that is held only for the table work of one
// call.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "lan/http_types.hpp"

namespace pos::lan {

class RateLimiter {
  public:
    using Clock = std::chrono::steady_clock;

    // Counts the call; false when the key is over `max` calls within `window` of its window
    // start. A window ends strictly after `window` has passed.
    bool allow(const std::string& key, std::uint64_t max, std::chrono::seconds window,
               Clock::time_point now = Clock::now());

    // Adds one to the key's count (a login's failure). A window ends strictly after `window`.
    void count(const std::string& key, std::chrono::seconds window,
               Clock::time_point now = Clock::now());

    // The same counts taken before the work they limit, so that calls at the same moment
    // cannot all pass: `reserve` adds one unless the key already holds `max` within its window
    // (false then, nothing added); `release` takes a reserved count back (the call turned out
    // not to be a failure).
    bool reserve(const std::string& key, std::uint64_t max, std::chrono::seconds window,
                 Clock::time_point now = Clock::now());
    void release(const std::string& key);

    // A pace on a counted key: once it holds `after` counts within its window, one call per
    // `gap` is let through; below that every call is. A call let through is counted at once,
    // like a reservation (`release` gives it back when it turned out no failure), so that calls
    // at the same moment cannot all pass under the count. The checks are handed out in turn
    // among the askers: one refused waits in the key's line for as long as it asks again within
    // `keep`, and a free check goes to the first in line, never simply to whoever comes first
    // after the gap. An asker that had no check of the key within its window goes before those
    // that had one, so that a newcomer is not kept behind askers taking their turns again.
    struct Pace {
        std::uint64_t after;
        std::chrono::seconds window;
        std::chrono::seconds gap;
        std::chrono::seconds keep;
    };
    struct PaceAnswer {
        bool through = false;
        // A refusal's wait: until the asker's turn as the line stands, at least 1 s and at
        // most half of `keep`, so that one who waits it still holds its place.
        std::chrono::seconds wait{0};
        explicit operator bool() const { return through; }
    };
    PaceAnswer paced(const std::string& key, const std::string& asker, const Pace& pace,
                     Clock::time_point now = Clock::now());
    // Takes an asker out of the key's line (it may ask no more: its own budget is spent).
    void withdraw(const std::string& key, const std::string& asker);

    std::size_t size() const;

  private:
    // Drops the entries older than twice their own window; the mutex is held.
    void prune(Clock::time_point now);
    struct Entry;
    // The key's entry in its current window (new, or restarted once the window has passed,
    // with no count but its askers' checks); the mutex is held.
    Entry& current(const std::string& key, std::chrono::seconds window, Clock::time_point now);
    struct Entry {
        std::uint64_t count;
        Clock::time_point window_start;
        // Each entry is pruned by its own window, so that a call under a short window (a
        // guest login) cannot wipe the lockout of a key counted under a longer one.
        std::chrono::seconds window;
        // The last call `paced` let through while the key was over its count.
        std::optional<Clock::time_point> last_paced{};
        // The askers refused by the pace, in the order they first asked, with their last ask.
        std::deque<std::pair<std::string, Clock::time_point>> line{};
        // The askers let through under the key, with the time of their last check; kept when
        // the window starts again, and each for one window.
        std::unordered_map<std::string, Clock::time_point> checked{};
    };
    // A line holds at most this many askers, and a key notes at most this many checked ones;
    // one more is refused without a place, or counts as one not checked.
    static constexpr std::size_t kLongestLine = 1024;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> table_;
};

// The limiter as the logins use it: 429 "请求过于频繁，请稍后再试" over the limit.
ApiResult<void> check_rate_limit(RateLimiter& table, const std::string& key, std::uint64_t max,
                                 std::chrono::seconds window);

}  // namespace pos::lan
