// LanState: the one shared state of a running LAN service, created at each start and handed to
// every handler (RouteCtx::state). In memory only; empty after a restart, and two services of
// one process share none of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/app_handle.hpp"
#include "lan/rate_limit.hpp"
#include "lan/request_keys.hpp"
#include "lan/session_map.hpp"
#include "lan/shares.hpp"
#include "lan/signaling.hpp"

namespace pos::lan {

struct LanState {
    AppHandle* app = nullptr;
    RateLimiter rate_limits;
    // Failed logins per user name from every peer, timed by the store's clock (now_local),
    // which tests can fix: a table of its own, since the other counts run on the steady clock.
    RateLimiter login_names;
    // The port actually listened on (discovery and announcements state this one).
    std::uint16_t port = 0;
    DeviceRegistry devices;
    // The device sessions found standing, kept while the store stays as they were read.
    SessionMap sessions;
    // The device writes' keys whose first request still runs, and the reasons told for
    // answers left unkept.
    RequestKeys request_keys;
    // The open signaling sockets: per session, per peer address and in all.
    Shares sockets{kSocketsInAll};
    static constexpr std::size_t kSocketsPerSession = 2;
    static constexpr std::size_t kSocketsPerPeer = 4;
    static constexpr std::size_t kSocketsInAll = 64;
    // Counts loopback peers as LAN peers (tests of the refusals the desktop is spared).
    bool loopback_is_lan = false;
};

}  // namespace pos::lan
