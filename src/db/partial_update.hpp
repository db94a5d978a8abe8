// A partial UPDATE built from fixed column names and numbered parameters: each assignment is
// "column = ?N" with its value bound as parameter N, so no value ever becomes part of the SQL.
// Table, column and condition texts come from the program, never from input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "db/record_columns.hpp"
#include "db/sqlite.hpp"

namespace pos::db {

class PartialUpdate {
  public:
    // Adds a parameter without an assignment (for the condition); its number.
    std::size_t bind(Param value) {
        params_.push_back(std::move(value));
        return params_.size();
    }
    // Adds "column = ?N" with the value as parameter N.
    void set(std::string_view column, Param value) {
        sets_.push_back(std::string(column) + " = ?" + std::to_string(bind(std::move(value))));
    }
    template <class T>
    void set_given(std::string_view column, const std::optional<T>& value) {
        if (value) set(column, *value);
    }
    // Sets the record's given fields in declared order: an optional member when it holds a
    // value, any other member always. The fields `columns` sets apart are the caller's.
    template <HasFields R>
    void given(const R& record, const RecordColumns<R>& columns = {}) {
        for_each_column(record, columns,
                        [&](std::string_view, std::string_view column, std::optional<Param> value) {
                            if (value) set(column, std::move(*value));
                        });
    }
    // Sets the fields `sent(name)` answers true for (the keys a request carried), whatever
    // they hold: an optional member without a value writes NULL.
    template <HasFields R, class Sent>
    requires std::is_invocable_r_v<bool, Sent, std::string_view>
    void given(const R& record, Sent&& sent, const RecordColumns<R>& columns = {}) {
        for_each_column(record, columns,
                        [&](std::string_view name, std::string_view column,
                            std::optional<Param> value) {
                            if (sent(name)) set(column, value ? std::move(*value) : Param(nullptr));
                        });
    }
    // "UPDATE {table} SET {assignments joined by ", "} WHERE {condition}".
    std::string sql(std::string_view table, std::string_view condition) const;
    // Runs it; the number of rows changed.
    Result<std::int64_t> run(Connection& conn, std::string_view table,
                             std::string_view condition) const {
        return conn.execute(sql(table, condition), params_);
    }
    // Runs it on the one row of that id ("... WHERE id = ?N"); the number of rows changed.
    Result<std::int64_t> run_by_id(Connection& conn, std::string_view table, Param id) {
        const std::size_t n = bind(std::move(id));
        return run(conn, table, "id = ?" + std::to_string(n));
    }

  private:
    std::vector<std::string> sets_;
    Params params_;
};

}  // namespace pos::db
