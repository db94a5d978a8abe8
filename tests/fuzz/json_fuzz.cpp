// The JSON writer: any value the library parses is written byte for byte as the library's own
// dump() writes it, sorted and in declared order alike; and a text of any bytes is written
// exactly when it is valid UTF-8, as the library does.
#include <cstdint>

#include "core/json_writer.hpp"
#include "fuzz_support.hpp"

namespace {

template <class J>
void same_as_library(const J& v) {
    auto ours = pos::dump_compact(v);
    std::string theirs;
    bool theirs_ok = true;
    try {
        theirs = v.dump();
    } catch (const std::exception&) {
        theirs_ok = false;
    }
    POS_FUZZ_CHECK(ours.has_value() == theirs_ok);
    if (ours) POS_FUZZ_CHECK(*ours == theirs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pos;
    std::string_view text = fuzz::text_of(data, size);
    if (auto v = fuzz::json_of(text)) {
        same_as_library(*v);
        OJson ordered = OJson::parse(text, nullptr, false);
        if (!ordered.is_discarded()) same_as_library(ordered);
    }
    // The raw bytes as a text, a key and an array element.
    same_as_library(Json(std::string(text)));
    Json holder = Json::object();
    holder[std::string(text)] = Json::array({std::string(text), 1.5});
    same_as_library(holder);
    return 0;
}
