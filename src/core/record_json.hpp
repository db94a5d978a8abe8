// The two JSON writers of a record from its one field writer: a record whose fields are written
// by a template `write(j, v)` (declared order for the desktop's OJson, sorted keys for the
// bridge's Json) gets both `to_json` overloads with POS_RECORD_JSON(Type), in the record's own
// namespace so that nlohmann finds them.
#pragma once

#include <cassert>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/json.hpp"

namespace pos {

// Adds a member that the object does not hold yet. The ordered object finds a key by walking
// every member before it, so a record of twenty members written with `j[key]` compares keys
// some two hundred times; a writer of many rows appends instead.
template <class J, class V>
void append_member(J& j, std::string_view key, V&& v) {
    assert(!j.contains(key));
    auto& members = j.template get_ref<typename J::object_t&>();
    if constexpr (std::is_same_v<J, OJson>)
        static_cast<typename J::object_t::Container&>(members).emplace_back(std::string(key),
                                                                            J(std::forward<V>(v)));
    else
        members.emplace(std::string(key), J(std::forward<V>(v)));
}

// Room for `n` members at once, where the object is a vector that would otherwise grow (and
// move its members) several times on the way.
template <class J>
void reserve_members(J& j, std::size_t n) {
    if constexpr (std::is_same_v<J, OJson>) j.template get_ref<typename J::object_t&>().reserve(n);
}

}  // namespace pos

#define POS_RECORD_JSON(T)               \
    void to_json(OJson& j, const T& v) { \
        write(j, v);                     \
    }                                    \
    void to_json(Json& j, const T& v) {  \
        write(j, v);                     \
    }
