// A record's field list as a wire shape read straight from a statement's row: its fields (all,
// or those a caller may see) sorted by their names on the wire, each read by its place in the
// statement the shape selects and written with the kind its member's type gives (a text, a
// real, an integer). The LAN's replies have sorted keys, so the one sorted list is both the
// SELECT's columns and the reply's members, and no route lists them again:
//   static const RowShape page = RowShape::of<Customer>({.nulls_allowed = true, ...});
//   query.rows(conn, page.select_list());
//   page.write(w, row, show_phones);
// A member whose type is std::optional may be NULL (written null); any other fails the row on
// NULL, unless the shape allows NULLs (a table of nullable columns): then a text reads null and
// a number 0, the record's `required` members excepted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/json_writer.hpp"
#include "core/result.hpp"
#include "db/record_columns.hpp"
#include "db/sqlite.hpp"

namespace pos::db {

// Every list names fields of R, checked while compiling (db/record_columns.hpp).
template <HasFields R>
struct WireShape {
    // The fields shown, by field name; empty for all of them.
    FieldNames<R> keys{};
    // Wire names that differ from the field names (a camelCase reply).
    FieldPairs<R> names{};
    // Every column may be NULL: a text then reads null and a number 0, but for `required`.
    bool nulls_allowed = false;
    FieldNames<R> required{};
    // The texts masked for a caller who may not see phones.
    FieldNames<R> phones{};
    // The prefix of a plain column ("o." in a join), and the columns another table gives (or
    // the SQL that reads them).
    std::string_view table{};
    FieldPairs<R> sources{};
};

// A flag is written true or false from its integer (only 1 is true for a field read so).
enum class WireKind { text, real, integer, flag };
enum class OnNull { fail, null, zero };

struct WireColumn {
    std::string key;     // the member's name on the wire
    std::string select;  // its expression in the SELECT list
    WireKind kind;
    OnNull on_null;
    bool phone;
    bool one_is_true = false;
    std::string written_key{};  // "key": as the row writer writes it
};

namespace detail {

template <class M>
constexpr WireKind wire_kind() {
    using V = without_optional_t<M>;
    if constexpr (std::is_same_v<V, std::string>)
        return WireKind::text;
    else if constexpr (std::is_same_v<V, double>)
        return WireKind::real;
    else if constexpr (std::is_same_v<V, bool>)
        return WireKind::flag;
    else {
        static_assert(std::is_same_v<V, std::int64_t> || std::is_same_v<V, std::int32_t>,
                      "a wire shape reads texts, reals, integers and flags");
        return WireKind::integer;
    }
}

// Sorts the columns by key and writes the SELECT list.
std::string finish_columns(std::vector<WireColumn>& cols);

}  // namespace detail

class RowShape {
  public:
    template <class R>
    requires HasFields<R> static RowShape of(const WireShape<R>& shape = {}) {
        if constexpr (requires { R::sources; })
            static_assert(all_fields<R>(std::span<const NamePair>(R::sources)),
                          "a record's sources name its own fields");
        std::vector<WireColumn> cols;
        constexpr std::size_t n = std::tuple_size_v<decltype(R::fields())>;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (add_column<R, I>(cols, shape), ...);
        }(std::make_index_sequence<n>{});
        RowShape out;
        out.select_ = detail::finish_columns(cols);
        out.cols_ = std::move(cols);
        return out;
    }

    // The columns to select, in the shape's order: "a, b, c".
    const std::string& select_list() const { return select_; }
    const std::vector<WireColumn>& columns() const { return cols_; }

    // Writes the row's object from its first column on; false when a value does not read (a
    // NULL that may not be, a text where a number belongs), and the object is then left
    // unfinished: the caller rewinds to its mark.
    bool write(JsonWriter& w, const Row& r, bool show_phones = true) const;
    // The same object as a Json value, or the first value that does not read.
    Result<Json> json(const Row& r, bool show_phones = true) const;

  private:
    // The column of field I, unless the field is no column (a loader fills it) or the shape
    // leaves it out.
    template <class R, std::size_t I>
    static void add_column(std::vector<WireColumn>& cols, const WireShape<R>& shape) {
        static constexpr auto f = std::get<I>(R::fields());
        if constexpr (!f.not_column) {
            if (!shape.keys.empty() && !detail::listed(shape.keys.list(), f.name)) return;
            using M = member_type_t<decltype(f)>;
            OnNull on_null = is_optional<M>::value ? OnNull::null : OnNull::fail;
            if (shape.nulls_allowed && !detail::listed(shape.required.list(), f.name))
                on_null = detail::wire_kind<M>() == WireKind::text ? OnNull::null : OnNull::zero;
            std::string_view source = detail::looked_up(sources_of<R>(shape), f.name, {});
            std::string select = source.empty()
                                     ? std::string(table_of<R>(shape)) + std::string(f.name)
                                     : std::string(source) + " AS " + std::string(f.name);
            cols.push_back({std::string(detail::looked_up(shape.names.list(), f.name, f.name)),
                            std::move(select), detail::wire_kind<M>(), on_null,
                            detail::listed(shape.phones.list(), f.name), f.one_is_true});
        }
    }

    // A record of a join names its table's prefix and its other tables' columns itself
    // (`table`, `sources`), where the shape does not.
    template <class R>
    static std::string_view table_of(const WireShape<R>& shape) {
        if constexpr (requires { R::table; })
            if (shape.table.empty()) return R::table;
        return shape.table;
    }
    template <class R>
    static std::span<const NamePair> sources_of(const WireShape<R>& shape) {
        if constexpr (requires { R::sources; })
            if (shape.sources.empty()) return R::sources;
        return shape.sources.list();
    }

    std::vector<WireColumn> cols_;
    std::string select_;
};

}  // namespace pos::db
