/*
 * Decides whether a Host value names this machine. The name and port are split apart, the port is
 * compared first, and the normalized name is then looked up in a cached set built from the
 * interface addresses and the mDNS host name. Lookups share the lock, and a refresh swaps in a
 * whole new set under the exclusive one.
 */
#include "lan/own_names.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <climits>
#include <optional>

#include "core/text.hpp"
#include "lan/mdns.hpp"

namespace pos::lan {

namespace {

bool is_loopback_name(std::string_view name) {
    return name == "localhost" || name == "127.0.0.1" || name == "[::1]";
}

}  // namespace

std::set<std::string, std::less<>> machine_names() {
    std::set<std::string, std::less<>> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            if (!a->ifa_addr) continue;
            char text[INET6_ADDRSTRLEN] = {};
            if (a->ifa_addr->sa_family == AF_INET) {
                auto* in = reinterpret_cast<sockaddr_in*>(a->ifa_addr);
                if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) continue;
                if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) out.emplace(text);
            } else if (a->ifa_addr->sa_family == AF_INET6) {
                auto* in6 = reinterpret_cast<sockaddr_in6*>(a->ifa_addr);
                if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) continue;
                // Brackets and lower case match the key that owns looks up.
                if (::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text))
                    out.emplace("[" + ascii_lower(text) + "]");
            }
        }
        ::freeifaddrs(list);
    }
    // The last byte is never offered to gethostname, so a truncated name still ends in a zero.
    char host[HOST_NAME_MAX + 1] = {};
    std::optional<std::string_view> system_name;
    if (::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0' && valid_utf8(host))
        system_name = host;
    std::string mdns = mdns_host_name(system_name);
    if (mdns.ends_with('.')) mdns.pop_back();
    out.insert(std::move(mdns));
    return out;
}

void OwnNames::refresh_if_due() {
    auto now = std::chrono::steady_clock::now();
    {
        std::shared_lock lock(mu_);
        if (loaded_ && now - refreshed_ < std::chrono::seconds(1)) return;
    }
    // Gathered with no lock held, so lookups go on against the old set meanwhile.
    auto fresh = machine_names();
    std::unique_lock lock(mu_);
    names_ = std::move(fresh);
    refreshed_ = now;
    loaded_ = true;
}

bool OwnNames::owns(std::string_view host, bool loopback_peer) {
    if (host.empty() || host.size() > 255) return false;
    // The name and its port: "[v6]:port" or "name:port".
    std::string_view name = host, port;
    if (host.front() == '[') {
        auto close = host.find(']');
        if (close == std::string_view::npos) return false;
        name = host.substr(0, close + 1);
        std::string_view rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
        }
    } else if (auto colon = host.find(':'); colon != std::string_view::npos) {
        // A bare IPv6 address fails here: "fe80::1" gives the port ":1", which is not a number.
        name = host.substr(0, colon);
        port = host.substr(colon + 1);
    }
    // The sizes also differ for "name:", so an empty port is refused rather than taken as none.
    if (host.size() != name.size()) {
        if (port.empty() || port.size() > 5) return false;
        // Five digits reach 99999 at most, so p cannot overflow.
        unsigned p = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return false;
            p = p * 10 + static_cast<unsigned>(c - '0');
        }
        if (p != port_) return false;
    }
    std::string key = ascii_lower(name);
    if (key.ends_with('.')) key.pop_back();
    if (key.empty()) return false;
    // Settled before the set is consulted, so a remote peer cannot pass with a loopback name.
    if (is_loopback_name(key)) return loopback_peer;
    // The first pass uses the cached set, and a miss refreshes it and looks once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1 || !loaded_) refresh_if_due();
        std::shared_lock lock(mu_);
        if (names_.contains(key)) return true;
    }
    return false;
}

}  // namespace pos::lan
