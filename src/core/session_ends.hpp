// A small notice board for ended device sessions. The accounts and settings families end
// sessions in the database and post a notice here; the LAN service, which they cannot see,
// listens and closes the sockets those sessions opened.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pos {

// What ended: every session of an account, the one session of a device row
// (connected_devices.id), or every device session (mobile access switched off).
struct SessionsEnded {
    std::optional<std::string> account_id;
    std::optional<std::string> device_row;
    bool all = false;
};

using SessionEndListener = std::function<void(const SessionsEnded&)>;

// A listener runs on the thread that posts; it must be quick and never call back in here.
std::uint64_t subscribe_session_ends(SessionEndListener listener);
void unsubscribe_session_ends(std::uint64_t id);
void post_sessions_ended(const SessionsEnded& ended);

}  // namespace pos
