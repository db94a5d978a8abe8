// The LAN's access rules around a bridge row: the data scopes of a device's reads (which
// customers, appointments and orders the session's account may see) as the named rules that a
// row's .rule(name) applies around its run, the employee rules and the fields shown by key.
//
// An account's scopes come with its Caller ("customer_scope" -> "all"); each family translates
// them beside its list, which holds its SQL (customer_scope, appointment_scope and order_scope
// in commands/<family>/list.hpp), so that a family's own query keeps to them on either road:
// - customer_scope: "all" every customer; "served" those with an appointment or an order line
//   whose technician is the session's employee (none without an employee); "none" no customer.
// - appointment_scope "own": the appointments whose technician is the session's employee.
// - order_scope "own": the orders created by the session's employee id or account id.
// An empty or unknown value counts as the default ("served" for customers, "own" for the others).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/appointment/list.hpp"
#include "commands/customer/list.hpp"
#include "commands/order/list.hpp"
#include "core/json.hpp"
#include "db/sqlite.hpp"
#include "dispatch/registry.hpp"
#include "lan/auth.hpp"
#include "lan/http_types.hpp"
#include "lan/state.hpp"

namespace pos::lan::access {

// What a rule, and a query of the bridge, sees of one bridge request.
struct BridgeCtx {
    LanState& state;
    const Request& req;
    db::Connection& conn;  // the command's connection
    // The name, the argument object ({} unless args was an object) and the device's Caller
    // (its account, effective keys, data scopes and peer; empty for the names that need no
    // session). A rule reads the arguments as sent: it never rewrites them.
    const dispatch::Call& call;
    // The Caller's checked values, which only the rules write and the row then reads.
    dispatch::Caller::Checked& checked;
    const Json& sent;               // args as the request sent it (null when absent)
    const SessionAccount* session;  // none for the names that need no session
    bool sensitive = false;         // the keys grant customer.view_sensitive

    const Json& args() const { return *call.args; }
    const dispatch::Caller& caller() const { return call.caller; }
};

// The caller's scopes as the families translate them, by the names the rules use.
using commands::appointment::appointment_scope;
using commands::customer::customer_scope;
using commands::order::order_scope;

// Whether one customer, appointment or order is in the caller's scope (false when unreadable
// or unknown).
bool customer_in_scope(db::Connection& conn, const dispatch::Caller& c, const std::string& id);
bool appointment_in_scope(db::Connection& conn, const dispatch::Caller& c, const std::string& id);
bool order_in_scope(db::Connection& conn, const dispatch::Caller& c, const std::string& id);

// A rule a row names with .rule(name), the one kind of step the bridge runs around a row, in
// the order the row names them. Before the row runs it may answer in the row's place (a JSON
// value sent with 200, or an ApiError) or store a value it has checked in the Caller's checked
// values (an out-of-scope record's id among them, so that the implementation answers as for an
// unknown one); after a successful run it shapes the value (a list keeps its in-scope
// elements). No rule rewrites the request's arguments.
//   "customer"          one customer by "id", "customer_id" or "customerId", or each of a
//                       list by "customer_ids" or "customerIds"
//   "customer_list"     a list of customers (the answer itself), by their "id"
//   "appointment"       one appointment by "id"
//   "appointment_list"  a list of appointments (the answer itself), by their "technician_id"
//                       (of the nested "appointment" for appointments with details)
//   "appointment_write" a write of one appointment by "id": in scope, and under "own" not
//                       handed to another technician
//   "appointment_create" a new booking: under "own" only for the caller's own employee, so
//                       that the booking it answers is in the caller's scope
//   "customer_of_write" a write naming a customer ("customer_id", "customerId", or the
//                       "customer_id" in "data"): one
//                       outside the customer scope is refused as unknown ("客户不存在")
//   "appointment_of_write" a write naming a booking ("appointment_id" or "appointmentId"):
//                       one outside the appointment scope is refused as unknown ("预约不存在")
//   "customer_write"    a write of one customer by "id": one outside the customer scope is
//                       refused as unknown ("客户不存在")
//   "photo_customer"    a photo by "photoId", "photo_id" or "id": one of a customer outside
//                       the scope (or no photo) is out of scope (unknown)
//   "order"             one order by "id", "orderId" or "order_id"
//   "order_signature"   an order's signature by "orderId" or "order_id": null for an order
//                       out of scope
//   "catalogue_prices"  a checkout's lines: known types, and catalogue prices unless the caller
//                       may change them
//   "order_technicians" a checkout's technicians: known employees
//   "stock_records"     a page of stock movements: "reference_id" null under order scope "own"
//   "stock_operator"    a stock movement is booked under the session's account: its name goes
//                       to checked.stock_operator, which the rows read (.lan_checked(...)) for
//                       the operator and a stock out's employee
//   "consumables_list"  a service's consumables list that reads, else refused
//   "customer_photo"    a photo that is a PNG or JPEG of at most 5 MiB
//   "masked_phone"      a masked phone sent back unchanged keeps the stored one: the checked
//                       mask goes to checked.masked_phone, which the row reads (checked(...))
//   "customer_holdings" a customer's balance or points set to other values than the stored
//                       ones (a new customer's other than 0) need customer.adjust_balance, else
//                       403 "无权调整余额或积分"; the stored ones sent back without the key set
//                       checked.holdings_kept, which the row reads (checked(...))
//   "own_employee_attendance", "own_employee_salary": the employee rules (employee_rule.hpp);
//                       the checked id goes to checked.employee_id, which the row reads
//                       (.lan_checked(...)).
// and the field rules of fields.hpp, which shape members by key. "appointment_write",
// "appointment_create", "order_signature", "catalogue_prices", "order_technicians",
// "stock_operator", "consumables_list", "customer_photo", "masked_phone" and
// "customer_holdings" are the families' own, added by the bridge (RuleTable below).
//
// A data-scope rule says what it holds to the scope, and the bridge's start-up check holds
// every row to it: each id key of the family's that the row reads is one of the keys of a rule
// it names, and each id of the family's that its answer holds (dispatch::HeldId) is at a path
// a rule it names keeps, or the row reads one id of the family's, checked, and the answer is
// that record's (any but a list of the family's own records). A row that needs neither says why
// (.unscoped).
using RuleStop = std::optional<ApiResult<Json>>;
// The paths of the keys or of the answer's ids that a rule holds to the scope.
using ScopedPaths = std::span<const std::string_view>;
struct Rule {
    std::string_view name;
    RuleStop (*before)(BridgeCtx& ctx) = nullptr;
    void (*after)(BridgeCtx& ctx, Json& value) = nullptr;
    // An employee rule: it checks the employee a row acts on and stores it in the Caller.
    bool checks_employee = false;
    // A data-scope rule: the records it keeps to the caller's scopes (Scoped, core/fields.hpp).
    Scoped scopes = Scoped::nothing;
    // The argument keys it checks, exactly those its code reads ("data.customer_id": the
    // member of the record sent under "data").
    ScopedPaths keys{};
    // The ids of the answer it keeps in scope, as dispatch::HeldId's paths ("[].id": the id of
    // each element of the answer, a list); a row naming it whose answer holds none of them is
    // refused, as this rule could not filter it.
    ScopedPaths answers{};
};

// The rules by name. This folder adds its own (add_access_rules); the bridge adds each family's
// rule beside the family's own queries, which share its reads (src/lan/bridge/<family>.cpp), so
// that nothing here names the bridge.
class RuleTable {
  public:
    // A name added twice keeps its first rule and is listed by repeated().
    void add(const Rule& rule);
    const Rule* find(std::string_view name) const;
    const std::vector<Rule>& rules() const { return rules_; }
    const std::vector<std::string>& repeated() const { return repeated_; }

  private:
    std::vector<Rule> rules_;
    std::vector<std::string> repeated_;
};

// The rules of this folder: the data scopes, the employee rules and the fields shown by key.
void add_access_rules(RuleTable& table);

// A rule's refusal in the row's own failure form, as its implementation would answer.
RuleStop row_refusal(BridgeCtx& ctx, std::string_view message);

}  // namespace pos::lan::access
