// A cheap check of a text's shape, in place of regular expressions in the tests. In the shape,
// 'x' stands for a lowercase hexadecimal digit, 'y' for one of "89ab", '#' for a decimal digit;
// every other character stands for itself.
#pragma once

#include <string_view>

namespace pos::test {

inline constexpr std::string_view kUuidShape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
inline constexpr std::string_view kUuidV4Shape = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";

inline bool has_shape(std::string_view text, std::string_view shape) {
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        switch (shape[i]) {
            case 'x':
                if (!hex) return false;
                break;
            case 'y':
                if (c != '8' && c != '9' && c != 'a' && c != 'b') return false;
                break;
            case '#':
                if (c < '0' || c > '9') return false;
                break;
            default:
                if (c != shape[i]) return false;
        }
    }
    return true;
}

}  // namespace pos::test
