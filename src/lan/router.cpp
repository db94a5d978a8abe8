#include "lan/router.hpp"

#include "core/text.hpp"

namespace pos::lan {

namespace {
std::vector<std::string_view> segments(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    if (path.starts_with('/')) i = 1;
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        out.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

bool is_param(std::string_view seg) {
    return seg.size() > 2 && seg.front() == '{' && seg.back() == '}';
}

// How well a pattern fits: -1 for no fit, else the number of literal segments (so that a
// literal beats a parameter in the same place).
int fit(std::string_view pattern, const std::vector<std::string_view>& segs,
        std::map<std::string, std::string>* params) {
    auto pat = segments(pattern);
    if (pat.size() != segs.size()) return -1;
    int literals = 0;
    for (std::size_t i = 0; i < pat.size(); ++i) {
        if (is_param(pat[i])) {
            if (segs[i].empty()) return -1;
            if (params) {
                auto decoded = percent_decode(segs[i]);
                (*params)[std::string(pat[i].substr(1, pat[i].size() - 2))] =
                    decoded ? *decoded : std::string(segs[i]);
            }
        } else if (pat[i] != segs[i]) {
            return -1;
        } else {
            ++literals;
        }
    }
    return literals;
}
}  // namespace

std::optional<std::string> percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out.push_back(s[i]);
            continue;
        }
        if (i + 2 >= s.size()) return std::nullopt;
        int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

RouteMatch Router::match(std::string_view method, std::string_view path) const {
    std::string_view want = method == "HEAD" ? std::string_view("GET") : method;
    auto segs = segments(path);
    // The best-fitting path first (literals win), then the method among its routes.
    int best = -1;
    for (const auto& r : routes_) best = std::max(best, fit(r.pattern, segs, nullptr));
    RouteMatch m;
    if (best < 0) return m;
    for (const auto& r : routes_) {
        if (fit(r.pattern, segs, nullptr) != best) continue;
        m.path_known = true;
        if (!m.allow.empty()) m.allow += ",";
        m.allow += r.method;
        if (r.method == want && !m.route) {
            m.route = &r;
            fit(r.pattern, segs, &m.params);
        }
    }
    return m;
}

}  // namespace pos::lan
