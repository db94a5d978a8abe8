// The service answers only for its own names: the API, the signaling socket's upgrade and the
// phone pages need a Host that is an address of this machine's interfaces, its mDNS name, or,
// from a peer on this machine only, a loopback name. Any other Host (a page whose name was
// rebound onto this machine) is refused 421 before any other work: no login runs, no socket
// opens, no body is read.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <climits>

#include "lan/lan_fixture.hpp"
#include "lan/mdns.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;

// An IPv4 address of this machine that is not loopback, read from the interfaces; empty when
// the machine has none (the rows of a peer off this machine are then skipped).
std::string outside_address() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return "";
    std::string found;
    for (ifaddrs* a = list; a && found.empty(); a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        auto addr = reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr;
        char text[INET_ADDRSTRLEN] = {};
        if ((ntohl(addr.s_addr) >> 24) != 127 && ::inet_ntop(AF_INET, &addr, text, sizeof text))
            found = text;
    }
    ::freeifaddrs(list);
    return found;
}

// The mDNS name this machine announces, without the final dot.
std::string mdns_name() {
    char host[HOST_NAME_MAX + 1] = {};
    std::string name = ::gethostname(host, sizeof host - 1) == 0 && host[0]
                           ? lan::mdns_host_name(std::string_view(host))
                           : lan::mdns_host_name(std::nullopt);
    name.pop_back();
    return name;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

class LanOwnHost : public LanFixture {
  protected:
    // One request from `from` naming `host` (no Host line at all when it is "-"); the answer.
    HttpResponse ask(const std::string& from, const std::string& host, const std::string& head,
                     const std::string& rest = "Connection: close\r\n\r\n") {
        RawConnection c(port(), from);
        std::string line = host == "-" ? "" : "Host: " + host + "\r\n";
        EXPECT_TRUE(c.send(head + "\r\n" + line + rest));
        return c.read_response(5s);
    }
    std::string port_text() const { return std::to_string(port()); }
};

const Json kMisdirected = Json::parse(R"({"success": false, "error": "无效的主机名"})");

TEST_F(LanOwnHost, OwnNamesAreAnsweredAndEveryOtherNameIsRefused) {
    const std::string outside = outside_address();
    const std::string p = port_text();
    const std::string mdns = mdns_name();
    struct Case {
        std::string from, host;
        bool owned;
    };
    std::vector<Case> cases = {
        // A peer on this machine: the loopback names, with or without the service's port.
        {"127.0.0.2", "localhost", true},
        {"127.0.0.2", "LocalHost:" + p, true},
        {"127.0.0.2", "127.0.0.1", true},
        {"127.0.0.2", "127.0.0.1:" + p, true},
        {"127.0.0.2", "[::1]", true},
        {"127.0.0.2", "[::1]:" + p, true},
        // The mDNS name in any case, with its final dot or without.
        {"127.0.0.2", mdns, true},
        {"127.0.0.2", upper(mdns) + ".:" + p, true},
        // Anything else: another port, another loopback address, foreign and odd names.
        {"127.0.0.2", "127.0.0.1:1", false},
        {"127.0.0.2", "localhost:" + p + "0", false},
        {"127.0.0.2", "127.0.0.2", false},
        {"127.0.0.2", "evil.example", false},
        {"127.0.0.2", "evil.example:" + p, false},
        {"127.0.0.2", "localhost.evil.example", false},
        {"127.0.0.2", mdns + ".evil.example", false},
        {"127.0.0.2", "[::1", false},
        {"127.0.0.2", "localhost:", false},
        {"127.0.0.2", "", false},
        {"127.0.0.2", "-", false},
    };
    if (!outside.empty()) {
        // The machine's own address, from this machine and from the network.
        for (const auto& from : {std::string("127.0.0.2"), outside}) {
            cases.push_back({from, outside, true});
            cases.push_back({from, outside + ":" + p, true});
        }
        // A peer elsewhere never gets the loopback names.
        cases.push_back({outside, mdns, true});
        for (const char* name : {"localhost", "127.0.0.1", "[::1]"}) {
            cases.push_back({outside, name, false});
            cases.push_back({outside, std::string(name) + ":" + p, false});
        }
    } else {
        std::cout << "no address outside loopback: the rows of a LAN peer are skipped\n";
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from + " Host: " + c.host);
        for (const char* target : {"/api/health", "/m/login"}) {
            auto r = ask(c.from, c.host, std::string("GET ") + target + " HTTP/1.1");
            if (c.owned) {
                EXPECT_EQ(r.status, 200) << target;
            } else {
                EXPECT_EQ(r.status, 421) << target;
                EXPECT_EQ(json(r), kMisdirected) << target;
            }
        }
    }
    // The rule covers the API and the phone pages; the other web files are the same for every
    // name and carry no data.
    EXPECT_EQ(ask("127.0.0.2", "evil.example", "GET /assets/index-abc.js HTTP/1.1").status, 200);
}

TEST_F(LanOwnHost, AForeignNameIsRefusedBeforeAnyWork) {
    add_account("tab", "pw", {"mobile.access", "billing.create"});
    const std::string token = login("tab", "pw");
    const std::string sessions = "SELECT COUNT(*) FROM connected_devices";
    const auto before = count(sessions);
    // A right password under a foreign name logs nobody in.
    const std::string body = R"({"username":"tab","password":"pw"})";
    auto r =
        ask("127.0.0.2", "evil.example", "POST /api/auth/login HTTP/1.1",
            "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\n\r\n" + body);
    EXPECT_EQ(r.status, 421);
    EXPECT_EQ(json(r), kMisdirected);
    EXPECT_EQ(count(sessions), before);
    // A body too large for any route is not even looked at: the name decides first.
    EXPECT_EQ(ask("127.0.0.2", "evil.example", "POST /api/bridge HTTP/1.1",
                  "Content-Type: application/json\r\nContent-Length: 999999999\r\n\r\n")
                  .status,
              421);
    // The signaling socket of a session opens under an own name only.
    const std::string upgrade =
        "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
        "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    const std::string ws = "GET /api/ws?device_id=d&auth_token=" + token + " HTTP/1.1";
    EXPECT_EQ(ask("127.0.0.2", "evil.example:" + port_text(), ws, upgrade).status, 421);
    EXPECT_EQ(json(get("/api/connected-tablets")), Json::array());
    EXPECT_EQ(ask("127.0.0.2", "localhost:" + port_text(), ws, upgrade).status, 101);
}

// Two Host headers are refused 400 whichever comes first, on every path, before any work: a
// right password under them logs nobody in.
TEST_F(LanOwnHost, TwoHostHeadersAreRefused) {
    add_account("tab", "pw", {"mobile.access"});
    const std::string sessions = "SELECT COUNT(*) FROM connected_devices";
    const std::string own = "localhost:" + port_text();
    const std::string body = R"({"username":"tab","password":"pw"})";
    const std::string login_rest =
        "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n" + body;
    struct Case {
        std::string head, second, rest;
    };
    const std::vector<Case> cases = {
        {"GET /api/health HTTP/1.1", "evil.example", "Connection: close\r\n\r\n"},
        {"GET /api/health HTTP/1.1", own, "Connection: close\r\n\r\n"},
        {"GET /m/login HTTP/1.1", "evil.example", "Connection: close\r\n\r\n"},
        {"GET /assets/index-abc.js HTTP/1.1", own, "Connection: close\r\n\r\n"},
        {"POST /api/auth/login HTTP/1.1", "evil.example", login_rest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head + " then Host: " + c.second);
        auto r = ask("127.0.0.2", own, c.head, "Host: " + c.second + "\r\n" + c.rest);
        EXPECT_EQ(r.status, 400);
        // The other order too: a foreign name first is no better.
        auto swapped = ask("127.0.0.2", c.second, c.head, "Host: " + own + "\r\n" + c.rest);
        EXPECT_EQ(swapped.status, 400);
    }
    EXPECT_EQ(count(sessions), 0);
    // One own Host still answers.
    EXPECT_EQ(ask("127.0.0.2", own, "GET /api/health HTTP/1.1").status, 200);
}

}  // namespace
}  // namespace pos::test
