/*
 * Builds the window's policy text from one table: directives() returns a fresh list on each call,
 * so policy_with_script_hashes() can extend its own without changing base_policy(), and render()
 * writes both.
 */
#include "host/csp.hpp"

#include <utility>

namespace pos::host {
namespace {

struct Directive {
    std::string name;
    std::vector<std::string> sources;
};

std::vector<Directive> directives() {
    return {
        {"default-src", {"'self'"}},
        {"script-src", {"'self'"}},
        {"style-src", {"'self'", "'unsafe-inline'"}},
        {"img-src", {"'self'", "data:", "blob:", "https:"}},
        {"font-src", {"'self'", "data:", "https:"}},
        {"connect-src",
         {"'self'", std::string(kMakerServiceOrigin), "ws://localhost:*", "http://localhost:*",
          "http://192.168.*:*", "http://10.*:*"}},
    };
}

std::string render(const std::vector<Directive>& ds) {
    std::string out;
    for (const auto& d : ds) {
        if (!out.empty()) out += "; ";
        out += d.name;
        // Sources follow the name after single spaces, as in "font-src 'self' data: https:".
        for (const auto& s : d.sources) out += " " + s;
    }
    return out;
}

}  // namespace

std::string base_policy() {
    return render(directives());
}

// Hashes are inserted as they stand, so each must bring its own single quotes. An empty list gives
// base_policy().
std::string policy_with_script_hashes(const std::vector<std::string>& hashes) {
    auto ds = directives();
    for (auto& d : ds)
        if (d.name == "script-src") d.sources.insert(d.sources.end(), hashes.begin(), hashes.end());
    return render(ds);
}

}  // namespace pos::host
