/*
 * Looks a file extension up in a fixed table of media types, ignoring letter case; the returned
 * view points at static text, so the caller may keep it.
 */
#include "core/mime.hpp"

#include <string>
#include <utility>

namespace pos {

std::optional<std::string_view> media_type_for_extension(std::string_view extension) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html"},        {".htm", "text/html"},
        {".js", "text/javascript"},    {".mjs", "text/javascript"},
        {".css", "text/css"},          {".json", "application/json"},
        {".map", "application/json"},  {".webmanifest", "application/manifest+json"},
        {".wasm", "application/wasm"}, {".png", "image/png"},
        {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},         {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},      {".webp", "image/webp"},
        {".woff", "font/woff"},        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},          {".otf", "font/otf"},
        {".txt", "text/plain"},        {".xml", "text/xml"},
        {".pdf", "application/pdf"},   {".mp4", "video/mp4"},
        {".mp3", "audio/mpeg"},
    };
    std::string ext(extension);
    // The cast to unsigned char keeps tolower defined for bytes above 0x7F, which may be negative
    // as char.
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The whole extension must match, dot included: ".JS" finds text/javascript, "js" finds
    // nothing.
    for (const auto& [e, t] : kTypes)
        if (ext == e) return t;
    return std::nullopt;
}

}  // namespace pos
