// Row reading of the products and inventory family: db::read_row reads each record from its
// field list by column name (ASCII case-insensitive, first match); the first failing read is
// the row's error, with the database layer's text.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "commands/inventory/records.hpp"
#include "core/paging.hpp"
#include "db/read_row.hpp"
#include "db/sqlite.hpp"

namespace pos::commands::inventory {

// The product row with that id ("Query returned no rows" when there is none).
Result<Product> load_product(db::Connection& conn, const std::string& id);

// The error texts of one paged list, each followed by the database layer's text.
struct PageTexts {
    std::string_view count, prepare, query, collect;
};

// One page of a filtered list: `count` gives the total, then
// "{select} {from} {order} LIMIT ?n+1 OFFSET ?n+2" the rows, with the filter values bound
// first and the paging after them. `count` is usually "SELECT COUNT(*)" over the same WHERE
// clause (count_of), and binds the same values.
inline std::string count_of(std::string_view from) {
    return fmt::format("SELECT COUNT(*) {}", from);
}
template <class Map>
auto read_page(db::Connection& conn, std::string_view count, std::string_view select,
               std::string_view from, std::string_view order, db::Params params,
               const Paging& paging, Map&& map, const PageTexts& texts)
    -> Result<PaginatedResponse<typename std::invoke_result_t<Map, const db::Row&>::value_type>> {
    using T = typename std::invoke_result_t<Map, const db::Row&>::value_type;
    auto total = conn.query_value<std::int64_t>(count, std::span<const db::Param>(params));
    if (!total) return fail(std::string(texts.count) + total.error());
    std::string sql = fmt::format("{} {} {} LIMIT ?{} OFFSET ?{}", select, from, order,
                                  params.size() + 1, params.size() + 2);
    params.emplace_back(paging.per_page);
    params.emplace_back(paging.offset());
    auto st = POS_TRY_CTX(conn.prepare(sql), texts.prepare);
    POS_TRY_CTX(st.bind(params), texts.query);
    auto rows = POS_TRY_CTX(st.collect(map), texts.collect);
    return PaginatedResponse<T>::make(std::move(rows), *total, paging);
}

}  // namespace pos::commands::inventory
