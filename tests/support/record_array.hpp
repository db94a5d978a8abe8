// A record's array form as the tests send it: the given members, then null up to the record's
// field count, so a field added to the record changes none of the cases that send the array.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace pos::test {

template <class R>
inline constexpr std::size_t kFieldCount = std::tuple_size_v<std::remove_const_t<decltype(R::fields())>>;

// "[m1,m2,...,null,...]" of `size` members; the members are JSON texts.
inline std::string json_array(std::initializer_list<std::string_view> members, std::size_t size) {
    std::string out = "[";
    std::size_t n = 0;
    for (auto m : members) {
        if (n++ > 0) out += ',';
        out += m;
    }
    for (; n < size; ++n) out += n > 0 ? ",null" : "null";
    return out + "]";
}

template <class R>
std::string array_form(std::initializer_list<std::string_view> leading = {}) {
    return json_array(leading, kFieldCount<R>);
}

// Where the named field stands in the record's field list (a row's column index).
template <class R>
std::size_t field_index(std::string_view name) {
    std::size_t at = 0;
    bool found = std::apply(
        [&](const auto&... f) { return ((f.name == name || (++at, false)) || ...); },
        R::fields());
    if (!found) throw std::logic_error("no such field");
    return at;
}

}  // namespace pos::test
