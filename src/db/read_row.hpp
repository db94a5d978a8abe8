// A record read from a row by its field list (core/fields.hpp): each field's column is found by
// its name among the statement's column names (ASCII case-insensitive, first match), in
// declared order, with the typed reads of db::Row and their texts ("Invalid column name: x"
// for a column the statement lacks). The first failing read is the row's error. Fields marked
// loaded() are no column and keep their initial value; lenient_read() ones keep it when their
// column is NULL, missing or unreadable. A member that is a record of its own is read from
// the same row (its columns beside the others).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "core/fields.hpp"
#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace pos::db {

namespace detail {

template <class M>
inline constexpr bool kColumnType =
    std::is_same_v<M, std::string> || std::is_same_v<M, std::int64_t> ||
    std::is_same_v<M, double> || std::is_same_v<M, bool> || std::is_same_v<M, std::int32_t>;

template <class M>
Result<M> read_column(const Row& row, std::string_view name, bool one_is_true) {
    if constexpr (std::is_same_v<M, std::int32_t>) {
        auto v = POS_TRY(row.i64(name));
        if (v < std::numeric_limits<std::int32_t>::min() ||
            v > std::numeric_limits<std::int32_t>::max())
            return fail(fmt::format("Integer {} out of range for column {}", v, name));
        return static_cast<std::int32_t>(v);
    } else if constexpr (std::is_same_v<M, bool>) {
        if (!one_is_true) return row.flag(name);
        auto v = POS_TRY(row.i64(name));
        return v == 1;
    } else {
        return row.get<M>(name);
    }
}

// The value of one field's column, or the typed read's failure.
template <class M>
Result<M> read_member(const Row& row, std::string_view name, bool one_is_true) {
    if constexpr (is_optional<M>::value) {
        using V = typename M::value_type;
        static_assert(kColumnType<V>, "a member that no column holds is declared loaded()");
        if constexpr (std::is_same_v<V, std::int32_t> || std::is_same_v<V, bool>) {
            if (row.is_null(name)) return M{};
            auto v = POS_TRY(read_column<V>(row, name, one_is_true));
            return M(std::move(v));
        } else {
            return row.get<M>(name);
        }
    } else {
        static_assert(kColumnType<M>, "a member that no column holds is declared loaded()");
        return read_column<M>(row, name, one_is_true);
    }
}

template <class R, std::size_t... I>
Result<R> read_fields(const Row& row, bool lenient, std::index_sequence<I...>);

template <class R, std::size_t I>
Status read_field(const Row& row, R& rec, bool lenient) {
    static constexpr auto f = std::get<I>(R::fields());
    using M = std::remove_cvref_t<decltype(rec.*(f.member))>;
    if constexpr (HasFields<M>) {
        // A record nested in the reply is read from the same row's columns.
        constexpr std::size_t n = std::tuple_size_v<decltype(M::fields())>;
        auto v = read_fields<M>(row, lenient || f.lenient, std::make_index_sequence<n>{});
        if (!v) return fail(std::move(v).error());
        rec.*(f.member) = std::move(*v);
    } else if constexpr (!f.not_column) {
        auto& member = rec.*(f.member);
        auto v = read_member<M>(row, f.name, f.one_is_true);
        if (v)
            member = std::move(*v);
        else if (!f.lenient && !lenient)
            return fail(std::move(v).error());
    }
    return ok();
}

template <class R, std::size_t... I>
Result<R> read_fields(const Row& row, bool lenient, std::index_sequence<I...>) {
    R rec{};
    Status status = ok();
    (static_cast<bool>(status = read_field<R, I>(row, rec, lenient)) && ...);
    if (!status) return fail(std::move(status).error());
    return rec;
}

}  // namespace detail

template <class R>
requires HasFields<R> Result<R> read_row(const Row& row) {
    constexpr std::size_t n = std::tuple_size_v<decltype(R::fields())>;
    return detail::read_fields<R>(row, false, std::make_index_sequence<n>{});
}

// Every field lenient: a column that is NULL, missing or unreadable keeps its member's initial
// value, so a row always gives a record (for the lists that show what they can read).
template <class R>
requires HasFields<R> R read_row_lenient(const Row& row) {
    constexpr std::size_t n = std::tuple_size_v<decltype(R::fields())>;
    return *detail::read_fields<R>(row, true, std::make_index_sequence<n>{});
}

}  // namespace pos::db
