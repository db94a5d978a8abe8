#include "core/json.hpp"

namespace pos {

Result<Json> parse_json(std::string_view text) {
    try {
        return Json::parse(text);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

}  // namespace pos
