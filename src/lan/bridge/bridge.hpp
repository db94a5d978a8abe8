// The LAN command bridge: POST /api/bridge {"command", "args"} runs a command by name for the
// device's own session.
//
// How a command reaches the bridge. One command, one row: the family's entries.cpp
// (src/commands/<family>/) declares the row once, with its desktop readers, and its face on
// the LAN as a suffix (dispatch/registry.hpp):
//
//   r.add("delete_customer", &delete_customer, text("id")).lan(LanReply::ok);
//   r.add("get_appointment", &get_appointment, text("id"))
//       .lan(LanReply::value_fail).mask({"customer_phone"}).rule("appointment");
//   r.add("get_customers", ...).lan_query();       // answered by the bridge's own query
//   r.add_lan("get_my_attendance_record", ...);    // a name only the LAN runs
//
// The permission keys of every name are said on its row (.key(...) and the like, checked by
// src/lan/access/permissions.hpp); the LAN service does not start while a row says none
// (check_bridge_rows below).
// The bridge's own queries live beside the frame, one file per family named after the family's
// folder (src/lan/bridge/<family>.cpp), which defines
//
//   namespace pos::lan::bridge::<family> { void register_queries(Queries& q); }
//
// CMake calls every such function, as it does for the families' entries, so no frame file is
// edited per family. In it, q.query(name, fn) answers a row marked .lan_query() (or a name the
// desktop does not have, such as guest_login), q.written_query(name, fn) does the same with a
// reply written as its rows are read (core/json_writer.hpp), and q.rule({name, before, after})
// adds a rule of the family's own. Every step around a row is one of the named rules
// (src/lan/access/rules.hpp, or a family's) that the row lists with .rule(name), in that
// order: before the run a rule may answer in the row's place or store what it checked in the
// Caller's checked values, after it a rule shapes the value. .mask(members) masks those members of
// the value unless the caller holds customer.view_sensitive; .lan_slow() runs the row on the slow
// pool.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "db/sqlite.hpp"
#include "dispatch/registry.hpp"
#include "lan/access/rules.hpp"
#include "lan/router.hpp"

namespace pos::lan::bridge {

// The access rules (src/lan/access/) by their own names: the bridge runs them around its rows
// and its queries keep to the same scopes and fields.
using namespace access;

// A reply of the bridge's own: a JSON value sent with 200, or an ApiError.
using BridgeQuery = std::function<ApiResult<Json>(BridgeCtx&)>;
// The same reply written while the rows are read (a page of many rows): the text of one JSON
// value, its keys written sorted at every level as a Json value has them.
using BridgeWrittenQuery = std::function<ApiResult<std::string>(BridgeCtx&)>;

// One of the two forms of a query.
struct BridgeQueryFn {
    BridgeQuery value;
    BridgeWrittenQuery written;
};

// The bridge's own queries and the rules its rows name: the access rules (add_access_rules)
// from the start, and what each family registers beside its queries.
class Queries {
  public:
    Queries();

    void query(std::string_view name, BridgeQuery q);
    void written_query(std::string_view name, BridgeWrittenQuery q);
    // A family's rule, which shares its reads with the family's queries.
    void rule(const Rule& r) { rules_.add(r); }

    const BridgeQueryFn* find_query(std::string_view name) const;
    const std::map<std::string, BridgeQueryFn, std::less<>>& queries() const { return queries_; }
    const RuleTable& rules() const { return rules_; }

  private:
    std::map<std::string, BridgeQueryFn, std::less<>> queries_;
    RuleTable rules_;
};

// The bridge's own queries and rules of every family, registered once.
const Queries& bridge_queries();

// The start-up check: every LAN row says its permission keys and every query's name has them
// (its row's, or the guest login's own), every row says .reads() or .writes(), every row marked
// .lan_query() has its query, every query answers a marked row or a name the desktop does not have,
// every rule a row names exists (and no rule's name is registered twice), a row that takes an
// employee id ("employee_id" or "employeeId") or reads the checked one names an employee rule when
// its name needs no key (a session alone would reach every employee), and a row not answered by a
// query of the bridge's own keeps to the data scopes by key and by answer (rules.hpp: every
// customer, appointment or order id key it reads is checked by a rule it names, every such id its
// answer holds is kept by one, and an answer rule it names filters the shape its answer has), or
// says for which family it needs none and why
// (.unscoped). The problems found, empty when none.
std::vector<std::string> check_bridge_rows(const dispatch::Registry& rows, const Queries& queries);

// The problems of the service's own tables (check_bridge_rows on the registry), found once;
// the LAN service does not start while there are any.
const std::vector<std::string>& bridge_table_problems();

// The route's handler: the steps of the request, its permission check and the dispatch; a row
// that waits minutes on the network is handed to the slow pool.
RouteAnswer handle_bridge(RouteCtx& ctx);
// POST /api/bridge: the row of the route table that runs handle_bridge.
Route bridge_route();

// ---- shared by the families' own queries ----

// The database failures of the bridge's own statements: 500 "操作失败" (the database's text is
// dropped); a failed connection is 500 "服务暂时不可用".
ApiError query_failed();
ApiError connection_failed();

// The paging of the bridge's own lists: "page" and "perPage" as non-negative JSON integers,
// 1 and 50 when not given, the page size held to at most 200.
struct PageArgs {
    std::int64_t page = 1;
    std::int64_t per_page = 50;
    // (page - 1) x page size, saturated; a page of 0 gives a negative offset (the first page).
    std::int64_t offset() const;
};
PageArgs read_page_args(const Json& args);

}  // namespace pos::lan::bridge
