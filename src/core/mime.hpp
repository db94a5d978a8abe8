// The one table of media types by file extension, shared by the LAN service's file service,
// the window's embedded files and the browser-test server.
#pragma once

#include <optional>
#include <string_view>

namespace pos {

// The media type of an extension with its dot (".js"), in any letter case; nothing for an
// extension the table does not hold.
std::optional<std::string_view> media_type_for_extension(std::string_view extension);

}  // namespace pos
