/*
 * Keeps one process-wide table of listeners behind a mutex. Subscribing returns the id that
 * unsubscribing needs, and posting calls the listeners one after another on the posting thread.
 */
#include "core/session_ends.hpp"

#include <map>
#include <mutex>

namespace pos {

namespace {

struct Board {
    std::mutex mu;
    std::uint64_t next = 1;
    std::map<std::uint64_t, SessionEndListener> listeners;
};

Board& board() {
    static Board b;
    return b;
}

}  // namespace

std::uint64_t subscribe_session_ends(SessionEndListener listener) {
    auto& b = board();
    std::lock_guard lock(b.mu);
    // Ids count up from 1 and are not reused, so a late unsubscribe cannot remove a newer
    // listener.
    std::uint64_t id = b.next++;
    b.listeners.emplace(id, std::move(listener));
    return id;
}

void unsubscribe_session_ends(std::uint64_t id) {
    auto& b = board();
    std::lock_guard lock(b.mu);
    b.listeners.erase(id);
}

void post_sessions_ended(const SessionsEnded& ended) {
    auto& b = board();
    // Held while listeners run, so that one that unsubscribes is never called afterwards.
    std::lock_guard lock(b.mu);
    for (auto& [id, listener] : b.listeners) listener(ended);
}

}  // namespace pos
