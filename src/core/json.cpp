#include "core/json.hpp"

namespace pos {

namespace {
template <class J>
Result<std::string> dump_checked(const J& j) {
    try {
        return j.dump();
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
}  // namespace

Result<std::string> dump_compact(const Json& j) {
    return dump_checked(j);
}

Result<std::string> dump_compact(const OJson& j) {
    return dump_checked(j);
}

Result<Json> parse_json(std::string_view text) {
    try {
        return Json::parse(text);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

}  // namespace pos
