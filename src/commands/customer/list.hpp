// The one customer list every road reads: the desktop's page, the LAN bridge's page, the
// phone's short list and the LAN's lookups of one customer all select their rows here. A road
// keeps only its projection (the columns it reads and how it writes them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "db/sqlite.hpp"
#include "db/where.hpp"
#include "dispatch/caller.hpp"

namespace pos::commands::customer {

// Which customers a caller sees: every one, those a technician served (an appointment with
// them or an order line by them), or none.
struct CustomerScope {
    enum class Kind { all, served, none };
    Kind kind = Kind::all;
    std::string technician_id{};  // for `served`
};

// The customers a caller's "customer_scope" lets it see. The desktop window sees every one; a
// device's account: "all" every customer, "none" none, and "served" (the default for an empty
// or unknown value) those its employee served, none without an employee.
CustomerScope customer_scope(const dispatch::Caller& c);

enum class CustomerOrder {
    // Newest first; equal created_at texts in rowid order, as the descending index holds them.
    newest,
    // Latest visit first, customers never seen last.
    last_visit,
};

// Empty texts filter nothing, as an absent one.
struct CustomerFilter {
    CustomerScope scope{};
    std::optional<std::string> id{};
    // Name or phone contains the term ("%" and "_" match themselves); the name alone when the
    // caller may not see phones, so that a masked phone cannot be probed digit by digit.
    std::optional<std::string> search{};
    bool search_phones = true;
    std::optional<std::string> member_level{};
    // Customers carrying the tag of that name.
    std::optional<std::string> tag{};
    CustomerOrder order = CustomerOrder::newest;
    db::RowLimit limit{};
};

// The filter's conditions on `customers c`, worked out once: its count and its rows select the
// same customers. Errors carry the desktop list's texts.
class CustomerQuery {
  public:
    explicit CustomerQuery(const CustomerFilter& filter);

    Result<std::int64_t> count(db::Connection& conn) const;
    // The rows in the filter's order, bound and ready to step; `columns` is the road's select
    // list over `customers c`. A newest-first search chooses by the number of matches how to
    // read the page: pass the count when the road has it, else the query counts.
    Result<db::Statement> rows(db::Connection& conn, std::string_view columns,
                               std::optional<std::int64_t> total = std::nullopt) const;

  private:
    CustomerFilter filter_;
    db::Where where_;
    // The search as a trigram phrase (three characters or more), which the customers_search
    // index finds.
    std::optional<std::string> trigrams_{};
};

// Whether a customer with that id exists in the scope (false when unreadable or unknown).
bool customer_visible(db::Connection& conn, const CustomerScope& scope, const std::string& id);

// The ids of the customers a technician served, in no particular order.
Result<std::vector<std::string>> served_customer_ids(db::Connection& conn,
                                                     const std::string& technician_id);

}  // namespace pos::commands::customer
