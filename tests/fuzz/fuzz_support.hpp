// What every fuzz target shares: the input as text, as a JSON value, and a failure that stops
// the run with the input that caused it (libFuzzer saves it as a crash file).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/json.hpp"

namespace pos::fuzz {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input as JSON, or nothing when it is not JSON. No exception: a reader must be given
// every value nlohmann accepts, and an input it refuses is simply not a case.
inline std::optional<Json> json_of(std::string_view text) {
    Json v = Json::parse(text, nullptr, false);
    if (v.is_discarded()) return std::nullopt;
    return v;
}

[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

}  // namespace pos::fuzz

#define POS_FUZZ_CHECK(cond)                     \
    do {                                         \
        if (!(cond)) ::pos::fuzz::broken(#cond); \
    } while (0)
