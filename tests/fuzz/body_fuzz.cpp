// The LAN body reader: media types and JSON texts with deep nesting, repeated keys and huge
// numbers give fields or a refusal with a status, never an exception or a crash.
#include <array>
#include <cstdint>

#include "fuzz_support.hpp"
#include "lan/body_reader.hpp"

namespace {

using namespace pos;
using namespace pos::lan;

constexpr std::array kFields{
    FieldSpec{"name", FieldType::text, true},   FieldSpec{"amount", FieldType::number, false},
    FieldSpec{"keys", FieldType::texts, false}, FieldSpec{"extra", FieldType::any, false},
    FieldSpec{"note", FieldType::text, false},
};
constexpr RecordSpec kSpec{"FuzzRequest", kFields};
constexpr RecordSpec kEmpty{"EmptyRequest", {}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::text_of(data, size);
    (void)is_json_media_type(text);
    for (const RecordSpec* spec : {&kSpec, &kEmpty}) {
        auto read = read_json_text(text, *spec);
        if (read) {
            // A required field is always there once the body is accepted.
            if (spec == &kSpec) POS_FUZZ_CHECK(read->text("name").has_value());
            (void)read->number("amount");
            (void)read->texts("keys");
            (void)read->any("extra");
        } else {
            POS_FUZZ_CHECK(read.error().status >= 400 && read.error().status < 500);
            POS_FUZZ_CHECK(!read.error().message.empty());
            (void)refusal_reply(read.error());
        }
    }
    return 0;
}
