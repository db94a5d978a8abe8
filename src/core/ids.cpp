#include "core/ids.hpp"

#include <uuid/uuid.h>

namespace pos {

std::string new_uuid() {
    uuid_t u;
    uuid_generate_random(u);
    char out[37];
    uuid_unparse_lower(u, out);
    return out;
}

}  // namespace pos
