// A record's fields as its table's columns. The lists that name fields beside a field list (a
// shape's members, a write's renamed or separate fields) are checked while compiling: a name
// that is no field of the record does not compile, so a misspelt name is never dropped
// silently.
//   static constexpr std::array<std::string_view, 1> kApart{"stock_quantity"};
//   db::RecordColumns<ProductData>{.apart = kApart};   // "stock_qty" would not compile
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/fields.hpp"
#include "db/sqlite.hpp"

namespace pos::db {

// A field's name and another of its own (its wire name, its column, or the SQL that reads it).
using NamePair = std::pair<std::string_view, std::string_view>;

namespace detail {

bool listed(std::span<const std::string_view> names, std::string_view name);
std::string_view looked_up(std::span<const NamePair> pairs, std::string_view name,
                           std::string_view otherwise);

// Never defined: a checked list that names a non-field calls it while compiling, which fails.
void a_name_that_is_no_field_of_the_record();

}  // namespace detail

// Whether R declares a field of that name.
template <HasFields R>
constexpr bool is_field(std::string_view name) {
    return std::apply([&](const auto&... f) { return ((f.name == name) || ...); }, R::fields());
}
template <HasFields R>
constexpr bool all_fields(std::span<const std::string_view> names) {
    for (auto n : names)
        if (!is_field<R>(n)) return false;
    return true;
}
template <HasFields R>
constexpr bool all_fields(std::span<const NamePair> pairs) {
    for (const auto& p : pairs)
        if (!is_field<R>(p.first)) return false;
    return true;
}

// Field names of R, from a constant array; a name that is no field of R does not compile.
template <HasFields R>
class FieldNames {
  public:
    constexpr FieldNames() = default;
    template <std::size_t N>
    consteval FieldNames(const std::array<std::string_view, N>& names) : names_(names) {
        if (!all_fields<R>(names_)) detail::a_name_that_is_no_field_of_the_record();
    }
    constexpr std::span<const std::string_view> list() const { return names_; }
    constexpr bool empty() const { return names_.empty(); }

  private:
    std::span<const std::string_view> names_{};
};

// Pairs whose first names are field names of R, checked the same way.
template <HasFields R>
class FieldPairs {
  public:
    constexpr FieldPairs() = default;
    template <std::size_t N>
    consteval FieldPairs(const std::array<NamePair, N>& pairs) : pairs_(pairs) {
        if (!all_fields<R>(pairs_)) detail::a_name_that_is_no_field_of_the_record();
    }
    constexpr std::span<const NamePair> list() const { return pairs_; }
    constexpr bool empty() const { return pairs_.empty(); }

  private:
    std::span<const NamePair> pairs_{};
};

// How a record's fields meet its table's columns where they do not meet one to one, declared
// beside the record so that a difference is never silent.
template <HasFields R>
struct RecordColumns {
    // Fields the write leaves to its caller: a value transformed before writing, or one that
    // write does not store.
    FieldNames<R> apart{};
    // Fields whose column has another name.
    FieldPairs<R> renamed{};
};

// Runs `f(field_name, column, value)` for every field of R that is a column and not set apart,
// in declared order; `value` is the member as a parameter, nothing for an optional without a
// value.
template <HasFields R, class F>
void for_each_column(const R& record, const RecordColumns<R>& columns, F&& f) {
    constexpr std::size_t n = std::tuple_size_v<decltype(R::fields())>;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                static constexpr auto field = std::get<I>(R::fields());
                if constexpr (!field.not_column) {
                    if (detail::listed(columns.apart.list(), field.name)) return;
                    std::string_view column =
                        detail::looked_up(columns.renamed.list(), field.name, field.name);
                    const auto& member = record.*(field.member);
                    using M = member_type_t<decltype(field)>;
                    std::optional<Param> value;
                    if constexpr (is_optional<M>::value) {
                        if (member) value.emplace(*member);
                    } else {
                        value.emplace(member);
                    }
                    f(field.name, column, std::move(value));
                }
            }(),
            ...);
    }(std::make_index_sequence<n>{});
}

}  // namespace pos::db
