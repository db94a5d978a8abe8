// `pos-harness permissions`: the keys each LAN name needs, grouped by key, as the rows and the
// names without a row say them; tests/blackbox/lan/permissions.txt is this text, committed, so
// that a changed key shows as a change of that file.
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "harness.hpp"
#include "lan/access/permissions.hpp"

namespace pos::harness {

Result<std::string> permissions_table() {
    // (kind, keys) -> names; the kinds in the file's order.
    enum Kind { all, any, none, staff };
    static constexpr const char* kind_names[]{"all", "any", "none", "staff"};
    std::map<std::tuple<Kind, std::string>, std::vector<std::string_view>> lines;
    for (std::string_view name : lan::access::bridge_command_names()) {
        auto need = lan::access::bridge_required_permissions(name, Json::object());
        if (need.nobody || (!need.all_of.empty() && !need.any_of.empty()) ||
            (need.staff && !(need.all_of.empty() && need.any_of.empty())))
            return fail("the keys of " + std::string(name) +
                        " have no line of the file's form (all, any, none or staff)");
        Kind kind = need.staff             ? staff
                    : !need.any_of.empty() ? any
                    : !need.all_of.empty() ? all
                                           : none;
        std::string keys;
        for (auto key : kind == any ? need.any_of : need.all_of) keys += std::string(key) + " ";
        lines[{kind, keys}].push_back(name);
    }
    std::string out;
    for (const auto& [group, names] : lines) {
        out += std::string(kind_names[std::get<0>(group)]) + ": " + std::get<1>(group) + "=";
        for (auto n : names) out += " " + std::string(n);
        out += "\n";
    }
    return out;
}

}  // namespace pos::harness
