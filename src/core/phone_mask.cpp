/*
 * Masks a phone number by characters rather than bytes, so that a multi-byte character stays
 * whole.
 */
#include "core/phone_mask.hpp"

#include <vector>

#include "core/text.hpp"

namespace pos {

namespace {
// The text split into its UTF-8 characters (a stray byte counts as one).
std::vector<std::string> characters(const std::string& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = utf8_sequence_length(static_cast<unsigned char>(s[i]));
        // A stray byte or a sequence cut off by the end advances by one, so the loop always ends.
        if (n == 0 || i + n > s.size()) n = 1;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}
}  // namespace

std::optional<std::string> mask_phone(const std::optional<std::string>& phone, bool allowed) {
    if (!phone) return std::nullopt;
    if (allowed) return phone;
    auto chars = characters(trim(*phone));
    std::string out;
    // Seven characters leave at least one hidden: "5551234" becomes "555*****234".
    if (chars.size() >= 7) {
        for (std::size_t i = 0; i < 3; ++i) out += chars[i];
        out += "*****";
        for (std::size_t i = chars.size() - 3; i < chars.size(); ++i) out += chars[i];
    } else {
        out.assign(chars.size(), '*');
    }
    return out;
}

}  // namespace pos
