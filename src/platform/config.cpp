#include "platform/config.hpp"

#include <cstdlib>

namespace pos::config {

std::string env_or(const char* name, const std::string& fallback) {
    std::string key = std::string("HARLUN_") + name;
    const char* v = std::getenv(key.c_str());
    return v && *v ? std::string(v) : fallback;
}

std::string admin_initial_password() {
    return env_or("ADMIN_INITIAL_PASSWORD", "tovek582");
}
std::string public_initial_password() {
    return env_or("PUBLIC_INITIAL_PASSWORD", "quimsy");
}

std::string machine_id_override() {
    return env_or("MACHINE_ID", "");
}

}  // namespace pos::config
