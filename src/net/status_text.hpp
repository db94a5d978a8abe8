// The standard reason phrase of an HTTP status for messages shown to staff.
#pragma once

#include <string>

namespace pos::net {

// "404 Not Found"; a code without a standard phrase gives "599 <unknown status code>".
std::string status_text(long code);

}  // namespace pos::net
