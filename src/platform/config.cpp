/*
 * Reads settings from the environment at each call and caches nothing, so a changed variable takes
 * effect on the next call. Most readers go through one helper that adds the prefix and treats an
 * empty value as unset; numbers and the service address are checked before use, and a value that
 * fails the check gives way to the built-in default.
 */
#include "platform/config.hpp"

#include <cstdio>
#include <cstdlib>

namespace pos::config {

std::string env_or(const char* name, const std::string& fallback) {
    std::string key = std::string("HARLUN_") + name;
    const char* v = std::getenv(key.c_str());
    return v && *v ? std::string(v) : fallback;
}

int cloud_stall_seconds() {
    constexpr int kStall = 30;
    std::string v = env_or("CLOUD_STALL_SECONDS", "");
    // Two digits at most, so stoi can neither throw nor overflow. "07" gives 7, while "0", "45"
    // and "5s" all give 30.
    if (v.empty() || v.size() > 2 || v.find_first_not_of("0123456789") != std::string::npos)
        return kStall;
    int n = std::stoi(v);
    return n >= 1 && n <= kStall ? n : kStall;
}

std::uint64_t upload_free_space_floor() {
    constexpr std::uint64_t kFloor = 2ULL * 1024 * 1024 * 1024;
    std::string v = env_or("UPLOAD_FREE_SPACE_FLOOR", "");
    // The largest 19-digit number is below 2^64, so stoull cannot overflow. Zero is accepted.
    if (v.empty() || v.size() > 19 || v.find_first_not_of("0123456789") != std::string::npos)
        return kFloor;
    return std::stoull(v);
}

std::string admin_initial_password() {
    return env_or("ADMIN_INITIAL_PASSWORD", "tovek582");
}
std::string public_initial_password() {
    return env_or("PUBLIC_INITIAL_PASSWORD", "quimsy");
}

namespace {

// Only s is lower-cased, so the prefix must be passed in lower case.
bool starts_with_ci(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The host part of "scheme://[userinfo@]host[:port][/...]".
std::string_view host_of(std::string_view rest) {
    // The path is cut off before the search for '@'. Otherwise example.com/@localhost would pass
    // for localhost.
    auto end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    // An IPv6 host contains colons itself, so it is taken from between the brackets: [::1]:8080
    // gives ::1.
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return {};
        return authority.substr(1, close - 1);
    }
    return authority.substr(0, authority.find(':'));
}

}  // namespace

bool acceptable_maker_service_url(std::string_view url) {
    if (starts_with_ci(url, "https://")) return !host_of(url.substr(8)).empty();
    if (!starts_with_ci(url, "http://")) return false;
    std::string_view host = host_of(url.substr(7));
    // The whole host must match, in lower case: localhost.example.com is refused.
    return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

std::string maker_service_base_url() {
    std::string base(kMakerServiceOrigin);
    const char* v = std::getenv("HARLUN_MAKER_SERVICE_URL");
    if (v && *v) {
        if (acceptable_maker_service_url(v)) {
            base = v;
        } else {
            std::fprintf(stderr,
                         "HARLUN_MAKER_SERVICE_URL ignored: only https or loopback http is "
                         "accepted\n");
        }
    }
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

std::string machine_id_override() {
    return env_or("MACHINE_ID", "");
}

}  // namespace pos::config
