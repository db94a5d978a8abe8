// Preloaded into wrk by the LAN benchmarks (LD_PRELOAD): each connection to a loopback address
// speaks from the next of POS_BENCH_SOURCES loopback addresses counted from
// POS_BENCH_SOURCE_FIRST (e.g. 127.0.1.1 and 32), in turn, so that a load of many connections
// meets the service's per-address budgets as that many devices would, not as one address.
// Without both variables, or on a socket already bound, connect is left as it is.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

struct Sources {
    std::uint32_t first = 0;  // host order
    std::uint32_t count = 0;
};

Sources read_sources() {
    Sources s;
    const char* first = std::getenv("POS_BENCH_SOURCE_FIRST");
    const char* count = std::getenv("POS_BENCH_SOURCES");
    in_addr a{};
    if (!first || !count || inet_pton(AF_INET, first, &a) != 1) return s;
    s.first = ntohl(a.s_addr);
    s.count = static_cast<std::uint32_t>(std::strtoul(count, nullptr, 10));
    return s;
}

bool unbound(int fd) {
    sockaddr_in own{};
    socklen_t len = sizeof own;
    return getsockname(fd, reinterpret_cast<sockaddr*>(&own), &len) == 0 && own.sin_port == 0;
}

}  // namespace

extern "C" int connect(int fd, const sockaddr* to, socklen_t len) {
    using Connect = int (*)(int, const sockaddr*, socklen_t);
    static const Connect real = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
    static const Sources sources = read_sources();
    static std::atomic<std::uint32_t> next{0};
    if (sources.count && to && to->sa_family == AF_INET && len >= sizeof(sockaddr_in) &&
        (ntohl(reinterpret_cast<const sockaddr_in*>(to)->sin_addr.s_addr) >> 24) == 127 &&
        unbound(fd)) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(sources.first + next.fetch_add(1) % sources.count);
        // A source that cannot be taken leaves the system's choice.
        (void)bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    }
    return real(fd, to, len);
}
