// The sealed container of backups and stored passwords: any bytes open to the plaintext or to a
// failure; what was sealed opens again, and a container with one byte changed never opens.
#include <cstdint>

#include "fuzz_support.hpp"
#include "security/storage/sealed.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pos;
    using namespace pos::security::storage;
    std::string_view text = fuzz::text_of(data, size);
    constexpr std::string_view machine = "fuzz-machine-0001";
    (void)machine_bound_decrypt(text, machine);

    auto sealed = machine_bound_encrypt(text, machine);
    POS_FUZZ_CHECK(sealed.has_value());
    auto opened = machine_bound_decrypt(*sealed, machine);
    POS_FUZZ_CHECK(opened && *opened == text);
    POS_FUZZ_CHECK(!machine_bound_decrypt(*sealed, "another-machine"));
    if (!sealed->empty()) {
        std::string changed = *sealed;
        std::size_t at = size == 0 ? 0 : data[0] % changed.size();
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        POS_FUZZ_CHECK(!machine_bound_decrypt(changed, machine));
        POS_FUZZ_CHECK(!machine_bound_decrypt(std::string_view(*sealed).substr(0, at), machine));
    }
    return 0;
}
