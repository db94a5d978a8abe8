/*
 * Decides whether a page may call a host command. build() gives each granted command the same list
 * of window and origin entries; admit() finds the command, splits the page's address with
 * parse_origin() and looks for one entry that fits. An unknown command, an unreadable address and
 * a wrong window or origin all give the same refusal text.
 */
#include "host/grants.hpp"

#include <fmt/format.h>

#include <cctype>

namespace pos::host {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast is needed because tolower() is undefined for negative char values.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The commands the built-in pages call (event listening) and the user-mediated dialogs and
// reads of the page interface. Nothing of the SQL group (no page uses it), no file write, and
// no window, menu, tray or application command.
constexpr std::string_view kGranted[] = {
    "plugin:dialog|confirm",    "plugin:dialog|message", "plugin:dialog|open",
    "plugin:dialog|save",       "plugin:event|listen",   "plugin:event|unlisten",
    "plugin:fs|read_text_file",
};

}  // namespace

std::optional<PageOrigin> parse_origin(std::string_view url) {
    auto colon = url.find("://");
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    PageOrigin o;
    o.scheme = lower(url.substr(0, colon));
    std::string_view rest = url.substr(colon + 3);
    // Cut before looking for "@" and ":", so that those characters in a path or query are not
    // taken for user info or a port.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    std::string_view host = authority, port;
    // An address in brackets contains colons itself, so the port is sought only after "]":
    // [::1]:1420 gives the host [::1] and port 1420.
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else if (auto c = authority.rfind(':'); c != std::string_view::npos) {
        host = authority.substr(0, c);
        port = authority.substr(c + 1);
    }
    if (host.empty()) return std::nullopt;
    o.host = lower(host);
    if (!port.empty()) {
        int p = 0;
        for (char ch : port) {
            // Testing p before it grows keeps it at 655359 or less, so a long row of digits cannot
            // overflow the int.
            if (ch < '0' || ch > '9' || p > 65535) return std::nullopt;
            p = p * 10 + (ch - '0');
        }
        if (p > 65535) return std::nullopt;
        o.port = p;
    } else {
        o.port = (o.scheme == "https" || o.scheme == "wss") ? 443
                 : (o.scheme == "http" || o.scheme == "ws") ? 80
                                                            : 0;
    }
    o.local = o.scheme == kLocalScheme && o.host == kLocalHost;
    return o;
}

std::string not_allowed(std::string_view key) {
    return fmt::format("Command {} not allowed by ACL", key);
}

GrantTable GrantTable::build(bool development) {
    // The local entry leaves scheme, host and port blank because admit() looks only at its flag.
    std::vector<GrantEntry> origins = {{"main", true, "", "", 0}};
    if (development) {
        // Both spellings are listed because hosts are compared as text, without name lookup.
        origins.push_back({"main", false, "http", "localhost", 1420});
        origins.push_back({"main", false, "http", "127.0.0.1", 1420});
    }
    GrantTable t;
    for (auto key : kGranted) t.entries_.emplace(std::string(key), origins);
    return t;
}

Status GrantTable::admit(std::string_view key, std::string_view window_label,
                         std::string_view page_url) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return fail(not_allowed(key));
    auto origin = parse_origin(page_url);
    if (!origin) return fail(not_allowed(key));
    for (const auto& e : it->second) {
        if (e.window != window_label) continue;
        if (e.local ? origin->local
                    : (!origin->local && e.scheme == origin->scheme && e.host == origin->host &&
                       e.port == origin->port))
            return ok();
    }
    return fail(not_allowed(key));
}

std::vector<std::string> GrantTable::keys() const {
    std::vector<std::string> out;
    for (const auto& [k, _] : entries_) out.push_back(k);
    return out;
}

}  // namespace pos::host
