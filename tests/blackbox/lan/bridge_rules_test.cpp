// The bridge's pure rules: the keys the rows say and the argument rules, the employee scope, the
// LAN argument readers, and the start-up check of the rows and their key statements.
#include <gtest/gtest.h>

#include <set>

#include "commands/appointment/list.hpp"
#include "commands/customer/list.hpp"
#include "commands/customer/records.hpp"
#include "commands/order/list.hpp"
#include "commands/order/records.hpp"
#include "dispatch/dispatcher.hpp"
#include "lan/access/employee_rule.hpp"
#include "lan/access/permissions.hpp"
#include "lan/bridge/bridge.hpp"

namespace pos::lan::bridge {
namespace {

using Req = PermissionRequirement;
using Keys = std::vector<std::string>;

// Malformed text makes the parse throw, so a typo in a case's arguments fails that test with an
// exception instead of passing as some other value. The text null is valid and gives a JSON null,
// which several cases use as the whole argument value.
Json parse(const char* text) {
    return Json::parse(text);
}

// Builds the expected names from the two places that can answer a call, the registry's LAN entries
// and the bridge's own queries, and compares them with bridge_command_names(). A row without a
// name in that list fails here, and so does a listed name that nothing answers.
TEST(BridgeRules, EveryAnsweredNameHasKeys) {
    // Exactly the names the bridge answers, by a row or by a query of its own; of them only the
    // guest's login has no row.
    std::set<std::string> answered;
    for (const dispatch::Entry* e : dispatch::registry().lan_entries()) answered.insert(e->name);
    for (const auto& [name, _] : bridge_queries().queries()) answered.insert(name);
    // The right side comes out of a std::set, so it is in byte order and a name with both a row
    // and a query appears once. The vectors compare element by element, which means
    // bridge_command_names() must itself be sorted and hold no duplicate.
    EXPECT_EQ(
        std::vector<std::string>(bridge_command_names().begin(), bridge_command_names().end()),
        std::vector<std::string>(answered.begin(), answered.end()));
    for (const char* n : {"pc_login", "guest_login", "check_in", "submit_feedback", "get_orders",
                          "backup_database", "get_my_attendance_record"})
        EXPECT_TRUE(is_bridge_command(n)) << n;
    EXPECT_TRUE(is_rowless_bridge_command("guest_login"));
    // With no LAN row, guest_login can have entered the set above only through bridge_queries().
    // pc_login is the contrast: it is a bridge command too, but it has a row.
    EXPECT_FALSE(dispatch::registry().find_lan("guest_login"));
    EXPECT_FALSE(is_rowless_bridge_command("pc_login"));
    // Byte for byte: other letter case and trailing blanks are other names.
    for (const char* n : {"login", "Get_customers", "get_customers ", ""})
        EXPECT_FALSE(is_bridge_command(n)) << n;
    // A name no row gives keys runs for nobody.
    Req nobody{{}, {}, true};
    // The trailing blank makes this a name the bridge does not know. The result must carry the
    // nobody flag, because two empty key lists without it are what a session alone satisfies, as
    // the first case of RequirementTest shows.
    EXPECT_EQ(bridge_required_permissions("get_customers ", nullptr), nobody);
    // Not even the wildcard that matches every key gets past the nobody flag.
    EXPECT_FALSE(check_permission_sets({"*"}, nobody));
}

// Looks up the requirement for a command name together with its arguments. The arguments matter
// because for update_setting, the product commands and create_order the needed keys depend on what
// the call carries. A brace pair in the table is all_of followed by any_of: each key of the first
// list is needed, and one of the second is enough.
TEST(BridgeRules, KeyShapes) {
    struct Case {
        const char* name;
        // JSON text for parse(). "null" is a call whose arguments are no object at all and "{}" is
        // an object without members; the rules have to cope with both.
        const char* args;
        // For products the type inside data wins over the one at the top: data.type "product"
        // beside type "service" gives the wider product list. An empty data falls back to the
        // top-level productType, and a type that is not a string, such as 3, is passed over for
        // product_type. When update_product gives no type, either managing key will do.
        Req want;
    };
    // The setting's key is compared byte for byte: store_name needs settings.store_info, while
    // Store_Name, the number 5 and a null argument fall back to settings.access. That fallback
    // decides just who may call; a setting outside the allow-list is refused by the command
    // itself, as the BridgeRows test shows with evil_key.
    const std::vector<Case> cases{
        {"get_customers", "null", single_permission("customer.view")},
        {"set_service_commission_rate", "{}", single_permission("settings.services")},
        {"get_service_commission_rates", "{}", {{}, {"settings.services", "employee.view_salary"}}},
        {"get_schedule",
         "{}",
         {{}, {"appointment.manage_schedule", "employee.manage_attendance", "employee.view"}}},
        {"get_employees", "{}", {{}, {"employee.view", "appointment.create", "billing.create"}}},
        {"pc_logout", "{}", {}},
        {"update_setting", R"({"key":"cloud_backup_password"})",
         single_permission("settings.backup")},
        {"update_setting", R"({"key":"mobile_theme"})",
         single_permission("settings.mobile_access")},
        {"update_setting", R"({"key":"api_port"})", single_permission("settings.system")},
        {"update_setting", R"({"key":"points_rate"})", single_permission("settings.member_levels")},
        {"update_setting", R"({"key":"store_name"})", single_permission("settings.store_info")},
        {"update_setting", R"({"key":"Store_Name"})", single_permission("settings.access")},
        {"update_setting", R"({"key":5})", single_permission("settings.access")},
        {"update_setting", "null", single_permission("settings.access")},
        {"get_products",
         R"({"type":"service"})",
         {{}, {"settings.services", "appointment.create", "billing.create"}}},
        {"get_products",
         R"({"data":{"type":"product"},"type":"service"})",
         {{},
          {"inventory.view", "settings.services", "billing.view", "billing.create",
           "appointment.view", "appointment.create"}}},
        {"get_products",
         R"({"data":{},"productType":"service"})",
         {{}, {"settings.services", "appointment.create", "billing.create"}}},
        {"create_product", R"({"data":{"type":3,"product_type":"service"}})",
         single_permission("settings.services")},
        {"update_product", "null", {{}, {"inventory.manage", "settings.services"}}},
        {"create_order", "null", {{"billing.create", "billing.collect"}, {}}},
        {"create_order",
         R"({"data":{"discount_amount":0,"coupon_id":""}})",
         {{"billing.create", "billing.collect"}, {}}},
        {"create_order",
         R"({"data":{"discount_amount":"5"}})",
         {{"billing.create", "billing.collect"}, {}}},
        {"create_order", R"({"discount_amount":-3})", {{"billing.create", "billing.collect"}, {}}},
        {"create_order",
         R"({"data":{"discount_amount":0.01}})",
         {{"billing.create", "billing.collect", "billing.apply_discount"}, {}}},
        {"create_order",
         R"({"coupon_id":"c1"})",
         {{"billing.create", "billing.collect", "billing.apply_discount"}, {}}},
        {"create_order",
         R"({"data":{"points_used":10}})",
         {{"billing.create", "billing.collect", "billing.apply_discount"}, {}}},
        {"create_order",
         R"({"data":{"items":[{"discount_rate":1},{"discount_rate":0.8}]}})",
         {{"billing.create", "billing.collect", "billing.apply_discount"}, {}}},
        {"create_order",
         R"({"data":{"items":[{"discount_rate":1}],"points_used":0}})",
         {{"billing.create", "billing.collect"}, {}}},
    };
    // For create_order the discount key joins the two base keys when the order really lowers the
    // price: an amount of 0.01, a coupon c1, 10 points, or one item at rate 0.8 among others at 1.
    // An amount of 0 or -3, the string "5", an empty coupon and a rate of 1 leave the two base
    // keys.
    for (const auto& c : cases)
        EXPECT_EQ(bridge_required_permissions(c.name, parse(c.args)), c.want)
            << c.name << " " << c.args;
}

// What a row's key statement gives, and the statements the start-up check refuses: none (deny
// by default), a rule of the arguments there is not, and keys said in two ways at once. Each
// refused one runs for nobody, whatever the caller holds.
TEST(BridgeRules, ARowSaysItsKeysOrRunsForNobody) {
    using namespace dispatch;
    // The members are, in order, all_of, any_of and nobody. The flag has to be set explicitly,
    // since a requirement left at its defaults is the one a plain session meets.
    const Req nobody{{}, {}, true};
    // Staff is a flag of its own with both key lists empty. That keeps it distinct from
    // session_only(), whose expected requirement in the table is the default {}.
    const Req staff{.all_of = {}, .any_of = {}, .nobody = false, .staff = true};
    struct Case {
        const char* name;
        // Applied to a row that already has a LAN face and an effect, so that what the case says
        // about keys is the one thing left for the check to find fault with.
        std::function<void(Row&)> say;
        const char* args;
        Req want;
        const char* problem;  // the end of the start-up check's one problem, or nullptr
    };
    // Saying keys in two ways does not merge them and does not let the last call win: the
    // requirement becomes nobody. keys_by("order") with key("a.x") therefore opens the row to no
    // caller, not to a holder of a.x. The plain argument rule gets a coupon in its arguments to
    // show that the rule reads them and adds the discount key.
    const std::vector<Case> cases{
        {"no keys", [](Row&) {}, "{}", nobody, " has a LAN face but no permission rule"},
        {"one key", [](Row& r) { r.key("a.x"); }, "{}", single_permission("a.x"), nullptr},
        {"two keys, both needed",
         [](Row& r) { r.key("a.x").key("b.y"); },
         "{}",
         {{"a.x", "b.y"}, {}},
         nullptr},
        {"one of several beside one needed",
         [](Row& r) {
             // The needed key and the group are two separate conditions. Holding c.z does not
             // stand in for one of a.x or b.y, nor the other way round.
             r.key("c.z").any_key({"a.x", "b.y"});
         },
         "{}",
         {{"c.z"}, {"a.x", "b.y"}},
         nullptr},
        {"a session alone", [](Row& r) { r.session_only(); }, "{}", {}, nullptr},
        {"the staff alone", [](Row& r) { r.staff_only(); }, "{}", staff, nullptr},
        {"an argument rule",
         [](Row& r) { r.keys_by("order"); },
         R"({"coupon_id":"c1"})",
         {{"billing.create", "billing.collect", "billing.apply_discount"}, {}},
         nullptr},
        {"an argument rule there is not", [](Row& r) { r.keys_by("no_such_rule"); }, "{}", nobody,
         " names the unknown key rule no_such_rule"},
        {"an argument rule beside a key", [](Row& r) { r.keys_by("order").key("a.x"); }, "{}",
         nobody, " says its keys in more than one way"},
        {"a session alone beside a key", [](Row& r) { r.session_only().any_key({"a.x"}); }, "{}",
         nobody, " says its keys in more than one way"},
        {"the staff beside a session alone", [](Row& r) { r.staff_only().session_only(); }, "{}",
         nobody, " says its keys in more than one way"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Registry reg;
        // The row is a handle on the registry's entry: what is said through it below is what
        // find_lan returns afterwards.
        Row row = reg.add_lan("a_row", [] { return ok(); });
        // Without reads() the check would add its complaint that the row says neither .reads() nor
        // .writes(), and the comparison with exactly one problem below would fail.
        row.lan().reads();
        c.say(row);
        const Entry* e = reg.find_lan("a_row");
        // Works on the row's key statement directly, without the lookup by name, so a_row does not
        // have to be a command the bridge knows.
        EXPECT_EQ(row_permissions(e->lan->keys, parse(c.args)), c.want);
        auto found = check_bridge_rows(reg, Queries{});
        if (!c.problem) {
            EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
            continue;
        }
        // Compares the whole list, so a second problem for the same row fails the case as much as
        // a wrong text does. The message is the row's name followed by the suffix from the table.
        EXPECT_EQ(found, std::vector<std::string>{std::string("a_row") + c.problem});
        // A row the start-up check refuses must also turn callers away at run time, even one who
        // holds the wildcard.
        EXPECT_FALSE(check_permission_sets({"*"}, row_permissions(e->lan->keys, parse(c.args))));
    }
}

TEST(BridgeRules, RequirementTest) {
    const Req any = {{}, {"a.x", "b.y"}};
    const Req all = {{"a.x", "b.y"}, {}};
    struct Case {
        Keys keys;
        Req req;
        bool want;
    };
    // The first case is the session-only one: an empty requirement passes with no keys held.
    // Traced for the rest: "a.*" with "b.y" meets both keys of all, "a.x" alone leaves b.y
    // missing, "b.y" alone is enough for any, and an empty set of keys does not meet any.
    const std::vector<Case> cases{
        {{}, {}, true},
        {{"*"}, all, true},
        {{"a.*", "b.y"}, all, true},
        {{"a.x"}, all, false},
        {{"b.y"}, any, true},
        {{"c.z"}, any, false},
        {{}, any, false},
        {{"settings.*"}, single_permission("settings.backup"), true},
        {{"settings"}, single_permission("settings.backup"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(check_permission_sets(c.keys, c.req), c.want);
}

// check_employee_scope gives back the employee id to act on, or an error with a status. It takes
// the account's own employee, the keys it holds, and the one key that opens other employees' data
// for this kind of call.
TEST(BridgeRules, EmployeeScope) {
    const std::optional<std::string> me = "e1";
    const Keys none;
    const Keys attendance = {"employee.manage_attendance"};
    // The id comes back trimmed, and the trimming includes the ideographic space U+3000 that
    // Chinese input methods produce. The trimmed e1 is what gets compared with the account's own
    // employee and returned; untrimmed, the caller's own id would look like somebody else's.
    auto id = check_employee_scope(parse(R"({"employee_id":"  e1\u3000"})"), me, none,
                                   "employee.manage_attendance");
    // An ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, "e1");
    struct Case {
        const char* args;
        // Empty for an account that belongs to no employee; no id can then count as its own.
        std::optional<std::string> own;
        Keys keys;
        int status;  // 0: allowed
    };
    // A missing or unusable id gives 400 before keys are looked at, so {} is 400 even with the
    // attendance key. The number 5 under employee_id is not skipped in favour of a good
    // employeeId. For another employee the key named in the call decides: manage_attendance opens
    // e2, while view_salary leaves it at 403.
    const std::vector<Case> cases{
        {R"({"employee_id":5,"employeeId":"e1"})", me, none, 400},
        {R"({"employeeId":"  "})", me, none, 400},
        {"{}", me, attendance, 400},
        {R"({"employeeId":"e2"})", std::nullopt, none, 403},
        {R"({"employeeId":"e2"})", me, attendance, 0},
        {R"({"employee_id":"e2"})", me, {"employee.view_salary"}, 403},
    };
    for (const auto& c : cases) {
        auto r = check_employee_scope(parse(c.args), c.own, c.keys, "employee.manage_attendance");
        if (c.status == 0) {
            EXPECT_TRUE(r) << c.args;
        } else {
            // An ASSERT again: the lines below read error(), which a successful result does not
            // have.
            ASSERT_FALSE(r) << c.args;
            EXPECT_EQ(r.error().status, c.status) << c.args;
            // The two texts go with the two statuses, so a case that gets the right number for the
            // wrong reason still fails.
            EXPECT_EQ(r.error().message, c.status == 400 ? "缺少员工ID" : "没有权限访问该员工数据");
        }
    }
}

// The LAN readers do not convert between types: a value of the wrong type reads as absent. The
// handler then takes its default or reports the argument missing, instead of working with a
// guessed value.
TEST(BridgeRules, Readers) {
    using namespace dispatch::lan_read;
    // The value of "big" is 2 to the power 64 minus 1, which does not fit a signed 64-bit integer.
    // It must read as absent and not wrap round to -1, which the separate "neg" member shows to be
    // a valid value.
    Json a = parse(R"({"page":2,"p2":2.0,"p3":"2","big":18446744073709551615,"neg":-1,
                      "rate":5,"srate":"5",
                      "data_scopes":{"customer_scope":"all","order_scope":1},"ds":"all"})");
    EXPECT_EQ(arg_i64(member(a, "page")), 2);
    // 2.0 is a floating-point number in JSON, so the integer reader refuses it although its value
    // is whole. The string "2" is refused on the next line for the same reason.
    EXPECT_EQ(arg_i64(member(a, "p2")), std::nullopt);
    EXPECT_EQ(arg_i64(member(a, "p3")), std::nullopt);
    EXPECT_EQ(arg_i64(member(a, "big")), std::nullopt);
    EXPECT_EQ(arg_i64(member(a, "neg")), -1);
    EXPECT_EQ(arg_i64(member(a, "none")), std::nullopt);
    // The other direction is allowed: an integer such as 5 is a valid number for the
    // floating-point reader. A string is still refused.
    EXPECT_EQ(arg_f64(member(a, "rate")), 5.0);
    EXPECT_EQ(arg_f64(member(a, "srate")), std::nullopt);
    // An entry whose value is not a string is dropped and the others are kept, so order_scope with
    // the number 1 vanishes and customer_scope stays. A value that is no object at all gives no
    // map, which a caller can tell from an empty one.
    EXPECT_EQ(arg_string_map(member(a, "data_scopes")),
              (std::map<std::string, std::string>{{"customer_scope", "all"}}));
    EXPECT_EQ(arg_string_map(member(a, "ds")), std::nullopt);
    // The operation log splits its range at a comma.
    EXPECT_EQ(arg_date_fallback(parse(R"({"start_date":"2024-01-01","end_date":"2024-01-31"})")),
              "2024-01-01,2024-01-31");
    // A missing start still leaves its comma, so the lone date stays in the end position. Without
    // the comma it could not be told from a start date.
    EXPECT_EQ(arg_date_fallback(parse(R"({"end_date":"2024-01-31"})")), ",2024-01-31");
    // A start that is not a string counts as missing, and with neither end left there is no range
    // at all.
    EXPECT_EQ(arg_date_fallback(parse(R"({"start_date":3})")), std::nullopt);

    // Here perPage is cut from 500 to 200 before the offset is worked out: page 2 starts at (2 -
    // 1) * 200 = 200. With the uncut size the second page would skip 300 rows.
    PageArgs p = read_page_args(parse(R"({"page":2,"perPage":500})"));
    EXPECT_EQ(p.page, 2);
    EXPECT_EQ(p.per_page, 200);
    EXPECT_EQ(p.offset(), 200);
    // The fractional page falls back to 1 and the negative size to 50. The 10 under per_page does
    // not step in for the bad perPage.
    p = read_page_args(parse(R"({"page":1.5,"perPage":-5,"per_page":10})"));
    EXPECT_EQ(p.page, 1);
    EXPECT_EQ(p.per_page, 50);
    // The page number is not raised to 1: page 0 with the default size gives (0 - 1) * 50 = -50.
    // Code that uses offset() has to expect a negative value.
    EXPECT_EQ(read_page_args(parse(R"({"page":0})")).offset(), -50);
    // The product of this page and 50 is far beyond 64 bits. The offset stops at the largest value
    // instead of overflowing, which for signed integers would be undefined behaviour.
    EXPECT_EQ(read_page_args(parse(R"({"page":9223372036854775807})")).offset(),
              std::numeric_limits<std::int64_t>::max());
}

// No row reaches the LAN without its keys, and every marked row has its query.
TEST(BridgeRules, EveryLanRowSaysItsKeys) {
    // Runs the start-up check on the service's real registry and queries, so a row added without
    // its keys, effect or query fails here before the service refuses to start.
    auto problems = check_bridge_rows(dispatch::registry(), bridge_queries());
    EXPECT_TRUE(problems.empty()) << testing::PrintToString(problems);
    // An empty registry would pass the check with no problems, so the line above proves something
    // only if there are rows.
    EXPECT_FALSE(dispatch::registry().lan_entries().empty());

    // Three rows checked against an empty set of queries. The first is complete: it has a LAN
    // face, a key and an effect, and its handler takes no arguments, so there is no record id to
    // scope.
    dispatch::Registry stray;
    stray.add("get_customer_orders", [] { return ok(); })
        .lan(dispatch::LanReply::ok)
        .key("billing.view")
        .reads();
    // Marked as answered by the bridge's own query, but Queries{} has none under this name: the
    // first of the two expected problems.
    stray.add("get_customer", [] { return ok(); }).lan_query().key("customer.view").reads();
    // Names a scope rule that is not registered: the second expected problem.
    stray.add("get_appointment", [] { return ok(); })
        .lan()
        .key("appointment.view")
        .reads()
        .rule("no_such_scope");
    auto found = check_bridge_rows(stray, Queries{});
    EXPECT_EQ(found.size(), 2u) << testing::PrintToString(found);  // the first is sound

    // And the other way: every name of the table is answered, by a row or by the bridge's own
    // query, now that every family has landed.
    std::vector<std::string> unanswered;
    // Gathers the unanswered names before the assertion, so one failing run lists them together
    // instead of stopping at the first.
    for (const auto& name : bridge_command_names())
        if (!dispatch::registry().find_lan(name) && !bridge_queries().find_query(name))
            unanswered.push_back(std::string(name));
    EXPECT_TRUE(unanswered.empty()) << testing::PrintToString(unanswered);

    dispatch::Registry lan_only;
    // The one problem expected here is the missing key statement. A name the bridge's table does
    // not hold is no problem by itself: a_row above passes once it says a key.
    lan_only.add_lan("not_in_table", [] { return ok(); }).lan().reads();
    EXPECT_EQ(check_bridge_rows(lan_only, Queries{}).size(), 1u);
    EXPECT_EQ(lan_only.find("not_in_table"), nullptr);  // the desktop never finds it
    EXPECT_NE(lan_only.find_lan("not_in_table"), nullptr);
}

// The access rules are there from the start; each family's rule comes with the family's bridge
// file, and a row naming one that nobody registered does not start.
TEST(BridgeRules, FamiliesRegisterTheirRulesBesideTheirQueries) {
    // A default-constructed Queries already carries the access rules. The second list of names
    // must be missing from it and present in bridge_queries(), which shows that those come from
    // the families' registration.
    Queries bare;
    for (const char* n : {"customer", "order", "appointment_list", "own_employee_attendance",
                          "cost_fields", "stock_records"})
        EXPECT_NE(bare.rules().find(n), nullptr) << n;
    for (const char* n :
         {"appointment_write", "appointment_create", "catalogue_prices", "order_technicians",
          "order_signature", "stock_operator", "consumables_list", "customer_photo", "masked_phone",
          "customer_holdings"}) {
        EXPECT_EQ(bare.rules().find(n), nullptr) << n;
        EXPECT_NE(bridge_queries().rules().find(n), nullptr) << n;
    }
    // A family's scope rule keeps its record to the scope check.
    EXPECT_EQ(bridge_queries().rules().find("order_signature")->scopes, Scoped::orders);

    dispatch::Registry reg;
    // The row says its access and its effect, so the unregistered rule name is the one problem
    // left.
    reg.add("pc_logout", [] { return ok(); }).lan().session_only().reads().rule("masked_phone");
    EXPECT_EQ(check_bridge_rows(reg, bare),
              std::vector<std::string>{"pc_logout names the unknown rule masked_phone"});
    Queries family;
    // Registering the name is enough for the start-up check; this function returns no stop and
    // holds nothing else.
    family.rule({"masked_phone", [](BridgeCtx&) -> RuleStop { return std::nullopt; }, nullptr});
    EXPECT_EQ(check_bridge_rows(reg, family), std::vector<std::string>{});

    // A name registered twice keeps its first rule and stops the service.
    family.rule({"customer", nullptr, nullptr});
    EXPECT_EQ(family.rules().find("customer")->scopes, Scoped::customers);
    // The duplicate is reported although no row in reg names the customer rule: the check looks at
    // the rule table itself as well as at the rows.
    EXPECT_EQ(check_bridge_rows(reg, family),
              std::vector<std::string>{"the rule customer is registered twice"});
}

// A row that a session alone reaches and that takes an employee id must name an employee rule,
// whichever form of the key it reads; a row behind a key, or naming the rule, passes.
TEST(BridgeRules, SessionOnlyRowsTakingAnEmployeeNameAnEmployeeRule) {
    using namespace dispatch;
    // The handler's parameters must match the argument readers given to add() in number: id goes
    // with one reader, two with a required and an optional one. The cases capture these lambdas by
    // reference, so they have to stay alive until the loop below has run.
    auto id = [](std::string) { return ok(); };
    auto two = [](std::string, std::optional<std::string>) { return ok(); };
    struct Case {
        const char* name;
        std::function<void(Registry&)> add;
        bool refused;
    };
    // A plain text("employeeId") is read from the LAN under employee_id as well as employeeId,
    // while lan_keys() replaces that pair with the names it lists. The cases take both spellings
    // together and each one alone, so that a row cannot avoid the check by the form it reads.
    const std::vector<Case> cases{
        {"plain key",
         [&](Registry& r) {
             r.add("check_in", id, text("employeeId")).lan().session_only().reads();
         },
         true},
        {"snake key only",
         [&](Registry& r) {
             r.add("check_out", id, text("employeeId").lan_keys("employee_id"))
                 .lan()
                 .session_only()
                 .reads();
         },
         true},
        {"camel key only",
         [&](Registry& r) {
             // The reader's own name is "x", so the check has to go by the LAN keys and not by
             // that name.
             r.add("get_employee_commissions", id, text("x").lan_keys("employeeId"))
                 .lan()
                 .session_only()
                 .reads();
         },
         true},
        {"checked, but no rule names it",
         [&](Registry& r) {
             // lan_checked() says where the handler takes its checked id from, but it does not
             // name a rule that does the checking. The row is refused until one is named, as in
             // the "named rule" case.
             r.add("check_in", id, text("employeeId").lan_checked(&Caller::Checked::employee_id))
                 .lan()
                 .session_only()
                 .reads();
         },
         true},
        {"a scope rule that checks no employee",
         [&](Registry& r) {
             // Naming some rule is not enough: this one scopes customers and leaves the employee
             // id unchecked.
             r.add("check_in", id, text("employeeId"))
                 .lan()
                 .session_only()
                 .reads()
                 .rule("customer");
         },
         true},
        {"named rule",
         [&](Registry& r) {
             r.add("check_in", id, text("employeeId").lan_checked(&Caller::Checked::employee_id))
                 .lan()
                 .session_only()
                 .reads()
                 .rule("own_employee_attendance");
         },
         false},
        {"behind a key",
         [&](Registry& r) {
             // Here the key protects the row, so the optional employee id beside it needs no
             // employee rule.
             r.add("set_service_commission_rate", two, text("serviceId"), opt_text("employeeId"))
                 .lan()
                 .key("settings.services")
                 .reads();
         },
         false},
        {"session only, no employee",
         [&](Registry& r) {
             r.add("mark_notification_read", id, text("id")).lan().session_only().reads();
         },
         false},
    };
    for (const auto& c : cases) {
        Registry reg;
        c.add(reg);
        auto found = check_bridge_rows(reg, Queries{});
        EXPECT_EQ(found.size(), c.refused ? 1u : 0u) << c.name << testing::PrintToString(found);
        // The count above is an EXPECT and lets the test go on, so the emptiness is tested again
        // before found[0] is read.
        if (c.refused && !found.empty()) {
            EXPECT_NE(found[0].find("names no employee rule"), std::string::npos) << found[0];
        }
    }
}

// The start-up check's problems of the rows `add` registers (get_customer_orders with the
// bridge's own query), but for the rows' missing keys, which EveryLanRowSaysItsKeys checks.
std::vector<std::string> problems_of(const std::function<void(dispatch::Registry&)>& add) {
    // Starts from a fresh registry each time, so cases that add the same name do not disturb one
    // another.
    dispatch::Registry reg;
    add(reg);
    Queries queries;
    if (reg.find_lan("get_customer_orders"))
        queries.query("get_customer_orders", [](BridgeCtx&) { return ApiResult<Json>(); });
    std::vector<std::string> found;
    for (auto& p : check_bridge_rows(reg, queries))
        if (!p.ends_with(" no permission rule")) found.push_back(p);
    return found;
}

// Data scopes are deny by default: a row whose LAN arguments name a customer, appointment or
// order id (any key it tries, in records and lists too, or an "id" of the record its name is
// about) names a rule that scopes that record, or says why it needs none.
TEST(BridgeRules, RowsNamingARecordIdNameItsScopeRuleOrSayTheyNeedNone) {
    using namespace dispatch;
    auto id = [](std::string) { return ok(); };
    auto ids = [](std::vector<std::string>) { return ok(); };
    struct Case {
        const char* name;
        std::function<void(Registry&)> add;
        // Compared as a prefix, so the case fixes the row, the keys it reads and the family of the
        // missing rule, but not the whole sentence.
        const char* refusal;  // the start of the one problem, or nullptr for none
    };
    // The message lists the keys in the order the row tries them. A plain "id" counts when the
    // row's name is about a scoped record: void_order is refused for it, mark_notification_read is
    // not.
    const std::vector<Case> cases{
        {"customerId, no rule",
         [&](Registry& r) { r.add("ai_upsell_recommend", id, text("customerId")).lan().reads(); },
         "ai_upsell_recommend reads customer_id, customerId but names no customer scope rule"},
        {"only the desktop's spelling tried",
         [&](Registry& r) {
             // lan_keys() lists x and customerId, and the message names just the second, the one
             // that identifies a customer. The snake form is absent because this row does not try
             // it.
             r.add("ai_upsell_recommend", id, text("x").lan_keys("x", "customerId")).lan().reads();
         },
         "ai_upsell_recommend reads customerId but names no customer scope rule"},
        {"a list of ids",
         [&](Registry& r) { r.add("ai_dormant_wakeup", ids, texts("customerIds")).lan().reads(); },
         "ai_dormant_wakeup reads customer_ids, customerIds but names no customer scope rule"},
        {"inside a record",
         [&](Registry& r) {
             // A record is read from data and also from the top level of the arguments, so the
             // customer id inside it can arrive at two places. Both appear in the message.
             r.add(
                  "create_order", [](commands::order::CreateOrderData) { return ok(); },
                  record<commands::order::CreateOrderData>("data"))
                 .lan()
                 .reads();
         },
         "create_order reads data.customer_id, customer_id but names no customer scope rule"},
        {"the id of the row's record",
         [&](Registry& r) { r.add("void_order", id, text("id")).lan().reads(); },
         "void_order reads id but names no order scope rule"},
        {"a rule of another record",
         [&](Registry& r) {
             // The rule must belong to the family of the id: the appointment rule does not cover a
             // customer id, even on a row about appointments.
             r.add("get_customer_appointments", id, text("customerId"))
                 .lan()
                 .reads()
                 .rule("appointment");
         },
         "get_customer_appointments reads customer_id, customerId but names no customer scope "
         "rule"},
        {"an employee rule scopes no customer",
         [&](Registry& r) {
             r.add("check_in", id, text("customerId"))
                 .lan()
                 .reads()
                 .rule("own_employee_attendance");
         },
         "check_in reads customer_id, customerId but names no customer scope rule"},
        {"needs none, but names no id",
         [&](Registry& r) {
             // An excuse with nothing to excuse is a problem of its own. Otherwise a leftover
             // unscoped() would silently cover a customer id that the row starts to read later.
             r.add("mark_notification_read", id, text("id"))
                 .lan()
                 .reads()
                 .unscoped(Scoped::customers, "a notification");
         },
         "mark_notification_read says it needs no customer scope rule but neither reads nor "
         "answers"},
        {"the customer rule",
         [&](Registry& r) {
             r.add("ai_dormant_wakeup", ids, texts("customerIds")).lan().reads().rule("customer");
         },
         nullptr},
        {"the order rule",
         [&](Registry& r) { r.add("void_order", id, text("id")).lan().reads().rule("order"); },
         nullptr},
        {"says it needs none",
         [&](Registry& r) {
             // With a stated reason the same row that was refused in the first case passes,
             // although it still reads the customer id.
             r.add("ai_upsell_recommend", id, text("customerId"))
                 .lan()
                 .reads()
                 .unscoped(Scoped::customers, "for the test");
         },
         nullptr},
        {"an id of another record",
         [&](Registry& r) { r.add("mark_notification_read", id, text("id")).lan().reads(); },
         nullptr},
        {"the bridge's own query scopes its reads",
         [&](Registry& r) {
             // The row's own reader still names a customer, but the bridge's query answers in its
             // place and is responsible for the scope.
             r.add("get_customer_orders", id, text("customerId")).lan_query().reads();
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = problems_of(c.add);
        if (!c.refusal) {
            EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
            continue;
        }
        // An ASSERT, since the next line reads found[0].
        ASSERT_EQ(found.size(), 1u) << testing::PrintToString(found);
        EXPECT_TRUE(found[0].starts_with(c.refusal)) << found[0];
    }
}

// A page of customers under "data", and a record about one customer: two answer shapes the
// list rule cannot filter.
struct CustomerPage {
    std::vector<commands::customer::Customer> data;
    // The field names are what the check builds its answer paths from. Here the path is data[].id:
    // the data member, its elements, and the id of each customer.
    static constexpr auto fields() { return std::tuple{field("data", &CustomerPage::data)}; }
};
struct CustomerNote {
    std::string customer_id;
    static constexpr auto fields() {
        // In a list these records give the path [].customer_id, which the list rule, keeping
        // [].id, does not reach.
        return std::tuple{field("customer_id", &CustomerNote::customer_id)};
    }
};

// A scope is checked by key and by answer: a rule names the keys it checks and the answer it
// keeps, and the start refuses a row that reads a key no rule it names checks, answers scoped
// records no rule it names keeps, or names an answer rule for a shape it cannot filter.
TEST(BridgeRules, ScopesAreCheckedByKeyAndByAnswer) {
    using namespace dispatch;
    using commands::customer::Customer;
    using commands::order::OrderDetail;
    // These handlers return empty results on purpose: the check reads the declared type of the
    // answer, so a path such as [].id is found without a single record.
    auto customers = [] { return Result<std::vector<Customer>>(); };
    auto page = [] { return Result<CustomerPage>(); };
    auto notes = [](std::string) { return Result<std::vector<CustomerNote>>(); };
    auto listed = [](std::string) { return Result<std::vector<Customer>>(); };
    auto detail = [](std::string) { return Result<OrderDetail>(); };
    struct Case {
        const char* name;
        std::function<void(Registry&)> add;
        // Matched by position, so the order in which the check reports its problems is part of
        // what the cases fix. An empty list means that the row passes.
        std::vector<std::string> refusals;  // the start of each problem, in order
    };
    const std::vector<Case> cases{
        // The appointment rule checks "id" only: the key it never reads stays unchecked.
        {"an id key the named rule does not check",
         [&](Registry& r) {
             // The row reads appointment_id or appointmentId while the appointment rule checks the
             // key id, as asserted at the end of this test. The family is right, but the value
             // would go through unchecked.
             r.add(
                  "get_appointment_notes", [](std::string) { return ok(); }, text("appointmentId"))
                 .lan()
                 .reads()
                 .rule("appointment");
         },
         {"get_appointment_notes reads appointment_id, appointmentId but names no appointment "
          "scope rule that checks it"}},
        // The list rule filters a bare list by "id": a page under "data" it leaves whole.
        {"a list rule on a shape it cannot filter",
         [&](Registry& r) { r.add("get_customer_page", page).lan().reads().rule("customer_list"); },
         {"get_customer_page answers customer ids at data[].id but names no customer scope rule",
          "get_customer_page names customer_list, which keeps customer ids at [].id, but its "
          "answer holds none there"}},
        {"a list rule on records naming a customer by another key",
         [&](Registry& r) {
             // Two problems for one row: the answered customer ids have no rule that keeps them,
             // and the named list rule finds nothing at the path it filters.
             r.add("get_notes", [] { return Result<std::vector<CustomerNote>>(); })
                 .lan()
                 .reads()
                 .rule("customer_list");
         },
         {"get_notes answers customer ids at [].customer_id but names no customer scope rule",
          "get_notes names customer_list"}},
        // A new report of customers that takes no id names no rule at all.
        {"customers answered, no id and no rule",
         [&](Registry& r) { r.add("get_top_customers", customers).lan().reads(); },
         {"get_top_customers answers customer ids at [].id but names no customer scope rule"}},
        {"the list rule on a list of customers",
         [&](Registry& r) {
             r.add("get_top_customers", customers).lan().reads().rule("customer_list");
         },
         {}},
        // The one customer read by a checked key: what names it is that customer's.
        {"records of the checked customer",
         [&](Registry& r) {
             // Each note names its customer in customer_id. Once the customerId argument has been
             // checked by the customer rule, those are taken to be the same customer's records.
             r.add("get_customer_notes", notes, text("customerId")).lan().reads().rule("customer");
         },
         {}},
        {"a list of customers beside a checked customer",
         [&](Registry& r) {
             // The argument is checked as in the case before, but the answer is a list of whole
             // customers with ids of their own. Checking the one asked about says nothing about
             // the others, so the list is still refused.
             r.add("get_similar_customers", listed, text("customerId"))
                 .lan()
                 .reads()
                 .rule("customer");
         },
         {"get_similar_customers answers customer ids at [].id"}},
        // The order checked by its id; the customer it names is said to need no rule.
        {"an order and its customer",
         [&](Registry& r) { r.add("get_order", detail, text("id")).lan().reads().rule("order"); },
         {"get_order answers customer ids at order.customer_id"}},
        {"an order, its customer said to need none",
         [&](Registry& r) {
             // The reason is tied to the customers family and sits beside the order rule, which
             // goes on checking the id argument.
             r.add("get_order", detail, text("id"))
                 .lan()
                 .reads()
                 .rule("order")
                 .unscoped(Scoped::customers, "an order in scope names its customer");
         },
         {}},
        {"said for another family, it excuses nothing",
         [&](Registry& r) {
             // The excuse is for the wrong family and so fails twice: the customer ids stay
             // unscoped, and the orders it speaks of occur neither in what the row reads nor in
             // what it answers.
             r.add("get_top_customers", customers)
                 .lan()
                 .reads()
                 .unscoped(Scoped::orders, "for the test");
         },
         {"get_top_customers answers customer ids at [].id",
          "get_top_customers says it needs no order scope rule but neither reads nor answers"}},
        // The bridge's own query answers, not the row's implementation.
        {"the bridge's own query",
         [&](Registry& r) { r.add("get_customer_orders", customers).lan_query().reads(); },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = problems_of(c.add);
        // An ASSERT, because the loop below uses the same index for both lists.
        ASSERT_EQ(found.size(), c.refusals.size()) << testing::PrintToString(found);
        for (std::size_t i = 0; i < found.size(); ++i)
            EXPECT_TRUE(found[i].starts_with(c.refusals[i])) << found[i];
    }
    // The service's own rows pass, and the rules name what their code reads.
    EXPECT_EQ(check_bridge_rows(dispatch::registry(), bridge_queries()),
              std::vector<std::string>{});
    // Ties the cases above to the real rules: the appointment rule checks id and nothing else, and
    // the list rule keeps [].id and nothing else. A key added to either changes which rows the
    // start-up check accepts.
    const RuleTable& rules = bridge_queries().rules();
    EXPECT_EQ(std::vector<std::string_view>(rules.find("appointment")->keys.begin(),
                                            rules.find("appointment")->keys.end()),
              std::vector<std::string_view>{"id"});
    EXPECT_EQ(std::vector<std::string_view>(rules.find("customer_list")->answers.begin(),
                                            rules.find("customer_list")->answers.end()),
              std::vector<std::string_view>{"[].id"});
}

// Each family translates the Caller's scopes beside its list: the desktop sees every record,
// a device's account its scopes, the defaults for an empty or unknown value.
TEST(BridgeRules, FamiliesTranslateTheCallersScopes) {
    using Kind = commands::customer::CustomerScope::Kind;
    // A default Caller counts as the desktop. Its stored customer_scope of "none" is ignored,
    // because scopes apply to devices on the LAN.
    dispatch::Caller desktop;
    desktop.employee_id = "e1";
    desktop.scopes = {{"customer_scope", "none"}};
    EXPECT_EQ(commands::customer::customer_scope(desktop).kind, Kind::all);
    EXPECT_TRUE(commands::appointment::appointment_scope(desktop).all);
    EXPECT_TRUE(commands::order::order_scope(desktop).all);
    dispatch::Caller device;
    // This is the switch that turns scopes on; the steps below change the same Caller one piece at
    // a time, so their order matters.
    device.road = dispatch::Road::lan;
    device.account_id = "a1";
    device.employee_id = "e1";
    // With no scopes stored the defaults apply: customers served by e1, appointments of e1, and
    // orders created under either the employee id e1 or the account id a1.
    EXPECT_EQ(commands::customer::customer_scope(device).kind, Kind::served);
    EXPECT_EQ(commands::customer::customer_scope(device).technician_id, "e1");
    EXPECT_EQ(commands::appointment::appointment_scope(device).technician_id, "e1");
    EXPECT_EQ(commands::order::order_scope(device).creators,
              (std::vector<std::string>{"e1", "a1"}));
    // An unknown value falls back to the default and not to full access. The two known families
    // are independent too: "all" for orders leaves appointments, which have no entry, at their own
    // scope.
    device.scopes = {{"customer_scope", "bogus"}, {"order_scope", "all"}};
    EXPECT_EQ(commands::customer::customer_scope(device).kind, Kind::served);
    EXPECT_TRUE(commands::order::order_scope(device).all);
    EXPECT_FALSE(commands::appointment::appointment_scope(device).all);
    // The scope would still be "served", but without an employee there is no technician to match,
    // so the result is no customers rather than all of them.
    device.employee_id.reset();  // "served" by nobody
    EXPECT_EQ(commands::customer::customer_scope(device).kind, Kind::none);
}

// Every row says whether it writes, and a row that says neither keeps the service down: a
// device's request key is kept only for a write.
TEST(BridgeRules, EveryRowSaysWhetherItWrites) {
    using namespace dispatch;
    Registry reg;
    // The one row of the first three that has a LAN face and does not state its effect, and so the
    // one the check must name.
    reg.add("get_notifications", [] { return ok(); }).lan().session_only();
    reg.add("pc_get_current_user", [] { return ok(); }).lan().session_only().reads();
    reg.add("mark_all_notifications_read", [] { return ok(); }).lan().staff_only().writes();
    // The desktop's rows need not say.
    reg.add("list_printers", [] { return ok(); });
    // The whole list is compared, which also proves that list_printers, without LAN face, keys or
    // effect, causes no problem.
    EXPECT_EQ(check_bridge_rows(reg, Queries{}),
              std::vector<std::string>{"get_notifications says neither .reads() nor .writes()"});
    // Said on a row that has no LAN face, it gives the row none.
    reg.add("get_payrolls", [] { return ok(); }).writes();
    EXPECT_EQ(reg.find_lan("get_payrolls"), nullptr);
}

// The rows that write, and so keep a device's request key with their answer: one more is added
// here knowingly. Every other row is a read, which LanProbes runs against the store.
TEST(BridgeRules, TheRowsThatWrite) {
    // Collected from the rows themselves, so a name without a LAN row, such as guest_login, cannot
    // appear here.
    std::vector<std::string> writes;
    for (const dispatch::Entry* e : dispatch::registry().lan_entries()) {
        // Checked for each entry, because a row with no stated effect would otherwise just be
        // missing from the list below and pass for a read.
        EXPECT_NE(e->effect, dispatch::Effect::unsaid) << e->name;
        if (e->effect == dispatch::Effect::writes) writes.push_back(e->name);
    }
    // The comparison depends on order: lan_entries() has to deliver the rows sorted by name, and a
    // new writing row goes to its alphabetical place in this list.
    EXPECT_EQ(writes, (std::vector<std::string>{"admin_apply_role_template",
                                                "admin_create_role",
                                                "admin_create_user_account",
                                                "admin_delete_role",
                                                "admin_reset_password",
                                                "admin_set_account_permissions",
                                                "admin_set_employee_overrides",
                                                "admin_set_role_permissions",
                                                "admin_set_role_template_permissions",
                                                "admin_update_role",
                                                "admin_update_user_account",
                                                "ai_compass_analysis",
                                                "ai_compass_scenario",
                                                "ai_memory_analyze",
                                                "ai_service_extract",
                                                "apply_industry_template",
                                                "auto_mark_absent",
                                                "batch_stock_adjust",
                                                "check_in",
                                                "check_out",
                                                "clear_notifications",
                                                "complete_onboarding",
                                                "create_appointment",
                                                "create_backup",
                                                "create_category",
                                                "create_coupon",
                                                "create_customer",
                                                "create_customer_tag",
                                                "create_employee",
                                                "create_notification",
                                                "create_order",
                                                "create_package_card",
                                                "create_product",
                                                "delete_ai_conversation",
                                                "delete_appointment",
                                                "delete_backup",
                                                "delete_category",
                                                "delete_coupon",
                                                "delete_customer",
                                                "delete_customer_photo",
                                                "delete_employee",
                                                "delete_notification",
                                                "delete_package_card",
                                                "delete_product",
                                                "delete_schedule",
                                                "disconnect_device",
                                                "download_cloud_backup",
                                                "mark_all_notifications_read",
                                                "mark_notification_read",
                                                "onboarding_change_password",
                                                "pc_change_password",
                                                "pc_login",
                                                "pc_logout",
                                                "refresh_customer_insight",
                                                "reset_admin_password",
                                                "restore_backup",
                                                "save_compass_result",
                                                "save_report_csv",
                                                "save_schedule",
                                                "save_test_print",
                                                "send_ai_message",
                                                "set_service_commission_rate",
                                                "set_service_consumables",
                                                "stock_adjust",
                                                "stock_in",
                                                "stock_out",
                                                "submit_feedback",
                                                "test_print",
                                                "update_appointment",
                                                "update_appointment_status",
                                                "update_category",
                                                "update_coupon",
                                                "update_customer",
                                                "update_employee",
                                                "update_industry_ai_config",
                                                "update_member_level",
                                                "update_mobile_config",
                                                "update_modules",
                                                "update_package_card",
                                                "update_product",
                                                "update_setting",
                                                "upload_backup_to_cloud",
                                                "upload_customer_photo",
                                                "void_order"}))
        << testing::PrintToString(writes);
}

// The rows that say they need no data-scope rule for a family, each on purpose: one more is
// added here knowingly, with its reason in its row.
TEST(BridgeRules, TheRowsThatNeedNoDataScopeRule) {
    // Each entry is the row's name and the family it is excused from, so a row with excuses for
    // two families would give two entries. Families other than customers and orders are printed as
    // "other".
    std::vector<std::string> unscoped;
    for (const dispatch::Entry* e : dispatch::registry().lan_entries())
        for (const auto& u : e->lan->unscoped)
            unscoped.push_back(e->name + " " +
                               (u.family == Scoped::customers ? "customers"
                                : u.family == Scoped::orders  ? "orders"
                                                              : "other"));
    // Sorted by row name like the list of writing rows. A new excuse, or one moved to another
    // family, fails here until this list is changed as well.
    EXPECT_EQ(unscoped, (std::vector<std::string>{
                            "create_customer customers",        // what it created
                            "create_order orders",              // created by the caller
                            "get_appointment customers",        // the appointment's customer
                            "get_employee_commissions orders",  // the orders earned in
                            "get_order customers",              // the order's customer
                        }))
        << testing::PrintToString(unscoped);
}

}  // namespace
}  // namespace pos::lan::bridge
