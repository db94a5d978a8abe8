// Prompt text helpers shared by the family's AI commands.
#include "commands/marketing/marketing.hpp"

namespace pos::commands::marketing {

std::string fill_slots(std::string_view tmpl, const std::vector<std::string>& values) {
    std::string out;
    std::size_t next = 0, at = 0;
    while (next < values.size()) {
        std::size_t hole = tmpl.find("{}", at);
        if (hole == std::string_view::npos) break;
        out.append(tmpl.substr(at, hole - at));
        out += values[next++];
        at = hole + 2;
    }
    out.append(tmpl.substr(at));
    return out;
}

}  // namespace pos::commands::marketing
