/*
 * Lists the IPv4 addresses of the network interfaces that are up, as text without duplicates, in
 * the order the system reports them. The list is empty when the system cannot be asked.
 */
#include "platform/net_addresses.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace pos::platform {

std::vector<std::string> lan_ipv4_addresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface without an address has a null ifa_addr.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        if (!(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        std::uint32_t host = ntohl(in->sin_addr.s_addr);
        if ((host >> 24) == 127 || (host >> 16) == 0xA9FE) continue;
        char text[INET_ADDRSTRLEN] = {};
        if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
        if (std::find(out.begin(), out.end(), text) == out.end()) out.emplace_back(text);
    }
    freeifaddrs(list);
    return out;
}

}  // namespace pos::platform
