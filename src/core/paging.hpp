// The paged list envelope {data, total, page, per_page, total_pages}, members in that order.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/json.hpp"
#include "core/record_json.hpp"

namespace pos {

struct Paging {
    std::int64_t page = 1;
    std::int64_t per_page = 20;
    // A page number far beyond the last page saturates instead of overflowing; that page is
    // simply empty.
    std::int64_t offset() const {
        if (page - 1 > std::numeric_limits<std::int64_t>::max() / per_page)
            return std::numeric_limits<std::int64_t>::max();
        return (page - 1) * per_page;
    }
};

// page below 1 becomes 1; per_page defaults to 20 and is clamped to 1..max_per_page (100
// unless a list allows longer pages).
inline Paging make_paging(std::optional<std::int64_t> page, std::optional<std::int64_t> per_page,
                          std::int64_t max_per_page = 100) {
    Paging p;
    p.page = page && *page >= 1 ? *page : 1;
    std::int64_t pp = per_page.value_or(20);
    p.per_page = pp < 1 ? 1 : (pp > max_per_page ? max_per_page : pp);
    return p;
}

inline std::int64_t total_pages(std::int64_t total, std::int64_t per_page) {
    if (per_page <= 0) return 0;
    return total <= 0 ? 0 : (total + per_page - 1) / per_page;
}

template <class T>
struct PaginatedResponse {
    std::vector<T> data;
    std::int64_t total = 0;
    std::int64_t page = 1;
    std::int64_t per_page = 20;
    std::int64_t total_pages = 0;

    static PaginatedResponse make(std::vector<T> rows, std::int64_t total, const Paging& p) {
        return {std::move(rows), total, p.page, p.per_page, pos::total_pages(total, p.per_page)};
    }
};

template <class T>
void to_json(OJson& j, const PaginatedResponse<T>& r) {
    j = OJson::object();
    j["data"] = r.data;
    j["total"] = r.total;
    j["page"] = r.page;
    j["per_page"] = r.per_page;
    j["total_pages"] = r.total_pages;
}

// The same page written as its rows are read, with no records kept: the bytes of to_json's.
// `total` is the count, or a call giving it (Result<std::int64_t>) made once the rows are read.
template <class Rows, class Map, class Total>
Result<std::string> write_paginated(Rows& rows, Map&& map, std::string_view failed, Total&& total,
                                    const Paging& p) {
    JsonWriter w;
    w.begin_object();
    w.plain_key("data");
    POS_TRY(write_record_array(w, rows, std::forward<Map>(map), failed));
    std::int64_t count = 0;
    if constexpr (std::is_invocable_v<Total>)
        count = POS_TRY(total());
    else
        count = total;
    w.plain_key("total");
    w.integer(count);
    w.plain_key("page");
    w.integer(p.page);
    w.plain_key("per_page");
    w.integer(p.per_page);
    w.plain_key("total_pages");
    w.integer(pos::total_pages(count, p.per_page));
    w.end_object();
    return std::move(w).take();
}

}  // namespace pos
