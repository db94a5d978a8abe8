// The grants of the host's own commands ("plugin:<group>|<command>"): which of them a page of
// which window and origin may call. Least privilege: only what the built-in pages use, for the
// window `main`, from the built-in origin; the web build's development server only in a
// development build. The program's own commands are not governed by this table.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace pos::host {

// The scheme and host name of the built-in origin.
inline constexpr std::string_view kLocalScheme = "harlun";
inline constexpr std::string_view kLocalHost = "localhost";

// A page address split into what the grants match on.
struct PageOrigin {
    bool local = false;  // the built-in files
    std::string scheme, host;
    int port = 0;
};

// Parses an absolute address ("scheme://host[:port]/path?query#fragment"); the port defaults
// by scheme (http 80, https 443, ws 80, wss 443). Nothing when the address has no authority.
std::optional<PageOrigin> parse_origin(std::string_view url);

struct GrantEntry {
    std::string window;  // window label pattern (no wildcard: matches exactly)
    bool local = false;
    std::string scheme, host;  // remote origin, exact
    int port = 0;
};

class GrantTable {
  public:
    // The program's fixed grants. `development` adds the development server's origins.
    static GrantTable build(bool development);

    // Admits a host command from a page of a window, or refuses it with
    // "Command {key} not allowed by ACL".
    Status admit(std::string_view key, std::string_view window_label,
                 std::string_view page_url) const;

    std::vector<std::string> keys() const;

  private:
    std::map<std::string, std::vector<GrantEntry>, std::less<>> entries_;
};

std::string not_allowed(std::string_view key);

}  // namespace pos::host
