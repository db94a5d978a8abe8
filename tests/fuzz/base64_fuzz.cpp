// Base64: the strict decoder accepts only the canonical form, so what it accepts encodes back
// to the same text, and every byte string survives a round trip.
#include <cstdint>

#include "core/base64.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pos;
    std::string_view text = fuzz::text_of(data, size);
    if (auto bytes = base64_decode_strict(text)) POS_FUZZ_CHECK(base64_encode(*bytes) == text);
    auto back = base64_decode_strict(base64_encode(text));
    POS_FUZZ_CHECK(back && *back == text);
    return 0;
}
