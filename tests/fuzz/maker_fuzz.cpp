// What comes back from the maker's service and the updater program: the update answer, the
// sync answer, the update instruction and the update state. Any text gives a value or a
// refusal, never an exception or a crash; a written instruction reads back the same.
#include <cstdint>

#include "app/update_state.hpp"
#include "commands/industry_sync/industry_sync.hpp"
#include "commands/updater/updater.hpp"
#include "fuzz_support.hpp"
#include "platform/update_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pos;
    std::string_view text = fuzz::text_of(data, size);
    (void)commands::industry_sync::read_sync_response(text);
    (void)app::parse_update_state(text);
    if (auto v = fuzz::json_of(text)) (void)commands::updater::read_update_answer(*v);
    if (auto instruction = platform::parse_update_instruction(text)) {
        auto again =
            platform::parse_update_instruction(platform::update_instruction_text(*instruction));
        POS_FUZZ_CHECK(again.has_value());
        POS_FUZZ_CHECK(platform::update_instruction_text(*again) ==
                       platform::update_instruction_text(*instruction));
    }
    return 0;
}
