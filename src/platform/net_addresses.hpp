// The machine's own addresses on the shop's network, as phones reach it.
#pragma once

#include <string>
#include <vector>

namespace pos::platform {

// The IPv4 addresses of the interfaces that are up, in the system's order: no loopback and no
// self-assigned 169.254 address, each once.
std::vector<std::string> lan_ipv4_addresses();

}  // namespace pos::platform
