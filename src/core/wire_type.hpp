// What a value is written as, known at run time: the JSON kind of a type and, for a record, its
// members in declared order, from its field list (core/fields.hpp). A registry row keeps the
// wire type of what it answers and of the records it reads, so that a program holding only the
// rows (the UI's type generator, `pos-harness records`) finds every record they send or take,
// nested ones included, without a list of its own.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace pos {

template <class T>
struct PaginatedResponse;
namespace decode {
template <class R>
struct Given;
}

struct WireRecord;

struct WireType {
    enum class Kind {
        json,  // any JSON value
        boolean,
        number,
        text,
        optional,  // `inner` or null
        list,      // of `inner`
        text_map,  // an object of `inner` by text key
        page,      // a page of `inner` (PaginatedResponse)
        record,    // `record()`
        other      // a type of its own writer (`type`)
    };
    Kind kind;
    const WireType* inner = nullptr;
    const WireRecord& (*record)() = nullptr;
    const std::type_info* type = nullptr;
};

struct WireMember {
    std::string_view name;
    const WireType* type;
    bool omit_absent;  // an absent optional is left out, not null
    bool has_default;  // decoding: may be absent
};

struct WireRecord {
    const std::type_info* type;
    // An argument record the strict decoder reads (it has a record_name): an optional or
    // defaulted member may be absent.
    bool decoded;
    std::vector<WireMember> members;
};

template <class T>
const WireType& wire_type();

template <class R>
requires HasFields<R>
const WireRecord& wire_record() {
    static const WireRecord r = [] {
        constexpr bool decoded = requires {
            R::record_name;
        };
        WireRecord out{&typeid(R), decoded, {}};
        for_each_field<R>([&](const auto& f) {
            out.members.push_back(
                {f.name, &wire_type<member_type_t<decltype(f)>>(), f.omit_absent, f.has_default});
        });
        return out;
    }();
    return r;
}

namespace wire {
template <class T>
struct element {
    static constexpr WireType::Kind kind = WireType::Kind::other;
};
template <class T>
struct element<std::optional<T>> {
    static constexpr WireType::Kind kind = WireType::Kind::optional;
    using type = T;
};
template <class T>
struct element<std::vector<T>> {
    static constexpr WireType::Kind kind = WireType::Kind::list;
    using type = T;
};
template <class V>
struct element<std::map<std::string, V>> {
    static constexpr WireType::Kind kind = WireType::Kind::text_map;
    using type = V;
};
template <class T>
struct element<PaginatedResponse<T>> {
    static constexpr WireType::Kind kind = WireType::Kind::page;
    using type = T;
};
// What a value stands for on the wire: a Result its value, a record read with the keys it
// was given (decode::Given) its record.
template <class T>
struct unwrapped {
    using type = T;
};
template <class T>
struct unwrapped<Result<T>> {
    using type = T;
};
template <class R>
struct unwrapped<decode::Given<R>> {
    using type = R;
};

template <class T>
WireType make() {
    using K = WireType::Kind;
    if constexpr (std::is_void_v<T>)
        return {K::other, nullptr, nullptr, &typeid(void)};
    else if constexpr (std::is_same_v<T, Json> || std::is_same_v<T, OJson>)
        return {K::json};
    else if constexpr (std::is_same_v<T, bool>)
        return {K::boolean};
    else if constexpr (std::is_arithmetic_v<T>)
        return {K::number};
    else if constexpr (std::is_convertible_v<const T&, std::string_view>)
        return {K::text};
    else if constexpr (HasFields<T>)
        return {K::record, nullptr, &wire_record<T>, &typeid(T)};
    else if constexpr (element<T>::kind != K::other)
        return {element<T>::kind, &wire_type<typename element<T>::type>()};
    else
        return {K::other, nullptr, nullptr, &typeid(T)};
}
}  // namespace wire

// The wire type of T; a Result is its value's, a decode::Given its record's.
template <class T>
const WireType& wire_type() {
    using Value = typename wire::unwrapped<T>::type;
    if constexpr (!std::is_same_v<T, Value>) {
        return wire_type<Value>();
    } else {
        static const WireType t = wire::make<T>();
        return t;
    }
}

}  // namespace pos
