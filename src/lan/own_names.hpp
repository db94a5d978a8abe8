// The names the LAN service answers for: the addresses of the machine's interfaces, the mDNS
// host name, and for a peer on this machine the loopback names. A request to any other name
// (a page whose name was rebound onto this machine) is refused before any work. No Beast here.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace pos::lan {

class OwnNames {
  public:
    // Whether a Host header's value names this service: an own name, with no port or with the
    // service's own port; the loopback names ("localhost", "127.0.0.1", "[::1]") only when the
    // peer itself is on this machine. Letters in any case, the name with or without its final
    // dot. Interfaces come and go (a new DHCP lease): a name not found is looked up again, at
    // most once a second.
    bool owns(std::string_view host, bool loopback_peer);
    // The port the service listens on, once it is bound.
    void set_port(std::uint16_t port) { port_ = port; }

  private:
    void refresh_if_due();
    std::shared_mutex mu_;
    std::set<std::string, std::less<>> names_;  // lower case, IPv6 in brackets, no final dot
    std::chrono::steady_clock::time_point refreshed_{};
    std::atomic<bool> loaded_{false};
    std::atomic<std::uint16_t> port_{0};
};

// The names of this machine as OwnNames reads them: the interface addresses that are not
// loopback (IPv6 in brackets, without a zone) and the mDNS host name without its final dot.
std::set<std::string, std::less<>> machine_names();

}  // namespace pos::lan
