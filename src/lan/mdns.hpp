// The LAN service's announcement by multicast DNS service discovery, through the system's
// Avahi daemon: phones on the store's network find the PC by browsing for one service type.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_handle.hpp"
#include "core/result.hpp"

namespace pos::lan {

inline constexpr std::string_view kMdnsServiceType = "_harlunai._tcp.local.";

struct MdnsService {
    std::string instance;  // the store name, unchanged
    std::string host;      // "shop-pc.local."
    std::uint16_t port = 5000;
    std::vector<std::pair<std::string, std::string>> txt;  // in announcement order
};

// The service announced for this store: the setting `store_name` ("美业门店" when it cannot be
// read), the system's host name in lower case with ".local." ("localhost.local." when there is
// none), the port of read_api_port and the TXT properties: the discovery path and the app's
// name, never a version (which only tells a visitor what to try).
MdnsService describe_mdns_service();
// "SHOP-PC" -> "shop-pc.local."; ASCII letters only are lowered.
std::string mdns_host_name(std::optional<std::string_view> system_name);

// Registers the service with the daemon and keeps it announced while the handle lives.
class MdnsAnnouncement {
  public:
    static Result<MdnsAnnouncement> start(const MdnsService& service);
    MdnsAnnouncement(MdnsAnnouncement&&) noexcept;
    MdnsAnnouncement& operator=(MdnsAnnouncement&&) noexcept;
    ~MdnsAnnouncement();

  private:
    struct State;
    explicit MdnsAnnouncement(State* s) : state_(s) {}
    State* state_ = nullptr;
};

// The service thread's task: announces and then never returns; on a failure prints
// "mDNS discovery service error: {}" on standard error and returns. A LAN service bound only to
// a loopback address (HARLUN_LAN_ADDRESS) is not announced: phones could not reach it.
void advertise_mdns(AppHandle& app);

}  // namespace pos::lan
