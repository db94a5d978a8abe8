// Sample argument values for the bridge's probes, made from a row's readers.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/decode.hpp"
#include "core/json.hpp"
#include "dispatch/arg_specs.hpp"

namespace pos::dispatch {

// An argument object a row's LAN readers accept, with every text (also inside records, lists
// and maps) set to the given text: what the probes of the bridge send to reach every text
// argument a row reads.
namespace lan_sample {
template <class T>
Json of(const std::string& text) {
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Json>) {
        return text;
    } else if constexpr (std::is_same_v<T, bool>) {
        return false;
    } else if constexpr (std::is_arithmetic_v<T>) {
        return 1;
    } else if constexpr (decode::is_optional<T>::value) {
        return of<typename T::value_type>(text);
    } else if constexpr (requires {
                             typename T::key_type;
                             typename T::mapped_type;
                         }) {
        return Json{{"k", of<typename T::mapped_type>(text)}};
    } else if constexpr (requires {
                             typename T::value_type;
                             T{}.push_back({});
                         }) {
        return Json::array({of<typename T::value_type>(text)});
    } else if constexpr (decode::is_record<T>::value) {
        Json o = Json::object();
        std::apply(
            [&](const auto&... f) {
                ((o[std::string(f.name)] =
                      of<std::remove_cvref_t<decltype(std::declval<T>().*(f.member))>>(text)),
                 ...);
            },
            T::fields());
        return o;
    } else if constexpr (requires {
                             T{}.value;
                             T{}.keys;
                         }) {
        return of<decltype(T{}.value)>(text);
    } else {
        return nullptr;
    }
}
}  // namespace lan_sample

}  // namespace pos::dispatch
