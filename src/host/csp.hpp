// The one content security policy of the window's documents. 'unsafe-eval' is left out: no
// library of the web build evaluates strings, and the table's generator warns about a script
// that does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/config.hpp"

namespace pos::host {

// The origin of the maker's service, as the program's configuration holds it by default.
inline constexpr std::string_view kMakerServiceOrigin = config::kMakerServiceOrigin;

// Six directives joined by "; ", no trailing semicolon.
std::string base_policy();
// The policy with the given hash sources appended to "script-src".
std::string policy_with_script_hashes(const std::vector<std::string>& hashes);

}  // namespace pos::host
