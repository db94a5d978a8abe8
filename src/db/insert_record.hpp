// An INSERT of one record: its columns named from the record's field list, each value bound as
// the parameter beside its own column, so adding a field to the record adds its column here.
// An optional member without a value leaves its column to the table's default; `extra` holds
// the columns the record does not carry (the id, the stamps, a value the caller works out).
//   db::insert_record(conn, "customers", data, {{"id", id}, {"created_at", now}}, kColumns);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/record_columns.hpp"
#include "db/sqlite.hpp"

namespace pos::db {

// A column the record does not carry, with its value.
using ExtraColumn = std::pair<std::string_view, Param>;

namespace detail {

// "INSERT INTO {table} ({columns}) VALUES (?1, ..., ?N)".
std::string insert_sql(std::string_view table, const std::vector<std::string_view>& columns);

}  // namespace detail

template <HasFields R>
Result<std::int64_t> insert_record(Connection& conn, std::string_view table, const R& data,
                                   std::vector<ExtraColumn> extra = {},
                                   const RecordColumns<R>& columns = {}) {
    std::vector<std::string_view> names;
    Params params;
    for_each_column(data, columns, [&](std::string_view, std::string_view column,
                                       std::optional<Param> value) {
        if (!value) return;
        names.push_back(column);
        params.push_back(std::move(*value));
    });
    for (auto& [column, value] : extra) {
        names.push_back(column);
        params.push_back(std::move(value));
    }
    return conn.execute(detail::insert_sql(table, names), params);
}

}  // namespace pos::db
