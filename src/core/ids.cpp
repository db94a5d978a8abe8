/*
 * Makes random record ids with libuuid; the short form is cut from the long one.
 */
#include "core/ids.hpp"

#include <uuid/uuid.h>

namespace pos {

std::string new_uuid() {
    uuid_t u;
    uuid_generate_random(u);
    // 36 characters and the terminating zero.
    char out[37];
    uuid_unparse_lower(u, out);
    return out;
}

std::string short_id(std::string_view prefix) {
    std::string id(prefix);
    for (char c : new_uuid()) {
        if (c == '-') continue;
        id += c;
        if (id.size() == prefix.size() + 12) break;
    }
    return id;
}

}  // namespace pos
