// The one field list of a record: its members with their JSON/column names in declared order.
// The strict decoder reads an argument record from it, write_fields (core/record_json.hpp)
// writes a reply record from it and db::read_row (db/read_row.hpp) reads a record from a row
// by its column names:
//   static constexpr auto fields() {
//       return std::tuple{field("id", &Order::id), field("notes", &Order::notes),
//                         field("technician_name",
//                         &OrderItem::technician_name).omitted().loaded()};
//   }
#pragma once

#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace pos {

template <class R, class M>
struct Field {
    using member_type = M;
    std::string_view name;
    M R::*member;
    // Decoding: absent keeps the member's initial value instead of failing.
    bool has_default = false;
    // Writing: an absent optional is left out instead of written as null.
    bool omit_absent = false;
    // Reading a row: no column of the row, the loader fills it (or leaves it as it is).
    bool not_column = false;
    // Reading a row: a NULL, missing or unreadable column keeps the member's initial value.
    bool lenient = false;
    // Reading a row: a flag that only the integer 1 sets (any other stored value is false).
    bool one_is_true = false;

    constexpr Field omitted() const {
        Field f = *this;
        f.omit_absent = true;
        return f;
    }
    constexpr Field loaded() const {
        Field f = *this;
        f.not_column = true;
        return f;
    }
    constexpr Field lenient_read() const {
        Field f = *this;
        f.lenient = true;
        return f;
    }
    constexpr Field only_one_is_true() const {
        static_assert(std::is_same_v<M, bool>, "only a flag reads 1 as true");
        Field f = *this;
        f.one_is_true = true;
        return f;
    }
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view name, M R::*member) {
    return {name, member};
}
template <class R, class M>
constexpr Field<R, M> field_default(std::string_view name, M R::*member) {
    Field<R, M> f{name, member};
    f.has_default = true;
    return f;
}

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// The value type of an optional member, or the member's own type.
template <class T>
struct without_optional {
    using type = T;
};
template <class T>
struct without_optional<std::optional<T>> {
    using type = T;
};
template <class T>
using without_optional_t = typename without_optional<T>::type;

// The type of the member a field names.
template <class F>
using member_type_t = typename std::remove_cvref_t<F>::member_type;

// A record that declares its field list.
template <class R>
concept HasFields = requires {
    R::fields();
};

// The records a caller's data scopes keep to it (its customer, appointment and order scopes). A
// record whose `id` is one of them says so, `static constexpr Scoped scoped = Scoped::orders;`,
// so that the LAN's start-up check knows which answers hold them.
enum class Scoped { nothing, customers, appointments, orders };

template <class R>
constexpr Scoped scoped_record() {
    if constexpr (requires { R::scoped; })
        return R::scoped;
    else
        return Scoped::nothing;
}

// Runs `f(field)` for every field of R in declared order.
template <class R, class F>
constexpr void for_each_field(F&& f) {
    std::apply([&](const auto&... fs) { (f(fs), ...); }, R::fields());
}

}  // namespace pos
