// The bridge's pure rules: the permission table and its rules, the employee scope, the LAN
// argument readers, and the start-up check of the rows against the table.
#include <gtest/gtest.h>

#include "commands/order/records.hpp"
#include "dispatch/dispatcher.hpp"
#include "lan/access/employee_rule.hpp"
#include "lan/access/permissions.hpp"
#include "lan/bridge/bridge.hpp"

namespace pos::lan::bridge {
namespace {

using Req = PermissionRequirement;
using Keys = std::vector<std::string>;

Json parse(const char* text) {
    return Json::parse(text);
}

TEST(BridgeRules, TableListsEveryNameOnce) {
    EXPECT_EQ(bridge_command_names().size(), 172u);
    for (const char* n : {"pc_login", "guest_login", "check_in", "submit_feedback", "get_orders",
                          "backup_database", "get_my_attendance_record"})
        EXPECT_TRUE(is_bridge_command(n)) << n;
    // Byte for byte: other letter case and trailing blanks are other names.
    for (const char* n : {"login", "Get_customers", "get_customers ", ""})
        EXPECT_FALSE(is_bridge_command(n)) << n;
    // A name the table does not list runs for nobody.
    Req nobody{{}, {}, true};
    EXPECT_EQ(bridge_required_permissions("get_customers ", nullptr), nobody);
    EXPECT_FALSE(check_permission_sets({"*"}, nobody));
}

TEST(BridgeRules, TableShapes) {
    struct Case {
        const char* name;
        const char* args;
        Req want;
    };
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
    for (const auto& c : cases)
        EXPECT_EQ(bridge_required_permissions(c.name, parse(c.args)), c.want)
            << c.name << " " << c.args;
}

TEST(BridgeRules, RequirementTest) {
    const Req any = {{}, {"a.x", "b.y"}};
    const Req all = {{"a.x", "b.y"}, {}};
    struct Case {
        Keys keys;
        Req req;
        bool want;
    };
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

TEST(BridgeRules, EmployeeScope) {
    const std::optional<std::string> me = "e1";
    const Keys none;
    const Keys attendance = {"employee.manage_attendance"};
    auto id = check_employee_scope(parse(R"({"employee_id":"  e1\u3000"})"), me, none,
                                   "employee.manage_attendance");
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, "e1");
    struct Case {
        const char* args;
        std::optional<std::string> own;
        Keys keys;
        int status;  // 0: allowed
    };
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
            ASSERT_FALSE(r) << c.args;
            EXPECT_EQ(r.error().status, c.status) << c.args;
            EXPECT_EQ(r.error().message, c.status == 400 ? "缺少员工ID" : "没有权限访问该员工数据");
        }
    }
}

TEST(BridgeRules, Readers) {
    using namespace dispatch::lan_read;
    Json a = parse(R"({"page":2,"p2":2.0,"p3":"2","big":18446744073709551615,"neg":-1,
                      "rate":5,"srate":"5",
                      "data_scopes":{"customer_scope":"all","order_scope":1},"ds":"all"})");
    EXPECT_EQ(arg_i64(member(a, "page")), 2);
    EXPECT_EQ(arg_i64(member(a, "p2")), std::nullopt);
    EXPECT_EQ(arg_i64(member(a, "p3")), std::nullopt);
    EXPECT_EQ(arg_i64(member(a, "big")), std::nullopt);
    EXPECT_EQ(arg_i64(member(a, "neg")), -1);
    EXPECT_EQ(arg_i64(member(a, "none")), std::nullopt);
    EXPECT_EQ(arg_f64(member(a, "rate")), 5.0);
    EXPECT_EQ(arg_f64(member(a, "srate")), std::nullopt);
    EXPECT_EQ(arg_string_map(member(a, "data_scopes")),
              (std::map<std::string, std::string>{{"customer_scope", "all"}}));
    EXPECT_EQ(arg_string_map(member(a, "ds")), std::nullopt);
    // The operation log splits its range at a comma.
    EXPECT_EQ(arg_date_fallback(parse(R"({"start_date":"2024-01-01","end_date":"2024-01-31"})")),
              "2024-01-01,2024-01-31");
    EXPECT_EQ(arg_date_fallback(parse(R"({"end_date":"2024-01-31"})")), ",2024-01-31");
    EXPECT_EQ(arg_date_fallback(parse(R"({"start_date":3})")), std::nullopt);

    PageArgs p = read_page_args(parse(R"({"page":2,"perPage":500})"));
    EXPECT_EQ(p.page, 2);
    EXPECT_EQ(p.per_page, 200);
    EXPECT_EQ(p.offset(), 200);
    p = read_page_args(parse(R"({"page":1.5,"perPage":-5,"per_page":10})"));
    EXPECT_EQ(p.page, 1);
    EXPECT_EQ(p.per_page, 50);
    EXPECT_EQ(read_page_args(parse(R"({"page":0})")).offset(), -50);
    EXPECT_EQ(read_page_args(parse(R"({"page":9223372036854775807})")).offset(),
              std::numeric_limits<std::int64_t>::max());
}

// No row reaches the LAN without a permission rule, and every marked row has its query.
TEST(BridgeRules, EveryLanRowIsInTheTable) {
    auto problems = check_bridge_rows(dispatch::registry(), bridge_queries());
    EXPECT_TRUE(problems.empty()) << testing::PrintToString(problems);
    EXPECT_FALSE(dispatch::registry().lan_entries().empty());

    dispatch::Registry stray;
    stray.add("get_customer_orders", [] { return ok(); }).lan(dispatch::LanReply::ok);
    stray.add("get_customer", [] { return ok(); }).lan_query();
    stray.add("get_appointment", [] { return ok(); }).lan().rule("no_such_scope");
    auto found = check_bridge_rows(stray, Queries{});
    EXPECT_EQ(found.size(), 2u) << testing::PrintToString(found);  // the table lists the first

    // And the other way: every name of the table is answered, by a row or by the bridge's own
    // query, now that every family has landed.
    std::vector<std::string> unanswered;
    for (const auto& name : bridge_command_names())
        if (!dispatch::registry().find_lan(name) && !bridge_queries().find_query(name))
            unanswered.push_back(std::string(name));
    EXPECT_TRUE(unanswered.empty()) << testing::PrintToString(unanswered);

    dispatch::Registry lan_only;
    lan_only.add_lan("not_in_table", [] { return ok(); }).lan();
    EXPECT_EQ(check_bridge_rows(lan_only, Queries{}).size(), 1u);
    EXPECT_EQ(lan_only.find("not_in_table"), nullptr);  // the desktop never finds it
    EXPECT_NE(lan_only.find_lan("not_in_table"), nullptr);
}

// A row that a session alone reaches and that takes an employee id must name an employee rule,
// whichever form of the key it reads; a row behind a key, or naming the rule, passes.
TEST(BridgeRules, SessionOnlyRowsTakingAnEmployeeNameAnEmployeeRule) {
    using namespace dispatch;
    auto id = [](std::string) { return ok(); };
    auto two = [](std::string, std::optional<std::string>) { return ok(); };
    struct Case {
        const char* name;
        std::function<void(Registry&)> add;
        bool refused;
    };
    const std::vector<Case> cases{
        {"plain key", [&](Registry& r) { r.add("check_in", id, text("employeeId")).lan(); }, true},
        {"snake key only",
         [&](Registry& r) {
             r.add("check_out", id, text("employeeId").lan_keys("employee_id")).lan();
         },
         true},
        {"camel key only",
         [&](Registry& r) {
             r.add("get_employee_commissions", id, text("x").lan_keys("employeeId")).lan();
         },
         true},
        {"checked, but no rule names it",
         [&](Registry& r) {
             r.add("check_in", id, text("employeeId").lan_checked(&Caller::Checked::employee_id))
                 .lan();
         },
         true},
        {"a scope rule that checks no employee",
         [&](Registry& r) { r.add("check_in", id, text("employeeId")).lan().rule("customer"); },
         true},
        {"named rule",
         [&](Registry& r) {
             r.add("check_in", id, text("employeeId").lan_checked(&Caller::Checked::employee_id))
                 .lan()
                 .rule("own_employee_attendance");
         },
         false},
        {"behind a key",
         [&](Registry& r) {
             r.add("set_service_commission_rate", two, text("serviceId"), opt_text("employeeId"))
                 .lan();
         },
         false},
        {"session only, no employee",
         [&](Registry& r) { r.add("mark_notification_read", id, text("id")).lan(); }, false},
    };
    for (const auto& c : cases) {
        Registry reg;
        c.add(reg);
        auto found = check_bridge_rows(reg, Queries{});
        EXPECT_EQ(found.size(), c.refused ? 1u : 0u) << c.name << testing::PrintToString(found);
        if (c.refused && !found.empty()) {
            EXPECT_NE(found[0].find("names no employee rule"), std::string::npos) << found[0];
        }
    }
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
        const char* refusal;  // the start of the one problem, or nullptr for none
    };
    const std::vector<Case> cases{
        {"customerId, no rule",
         [&](Registry& r) { r.add("ai_upsell_recommend", id, text("customerId")).lan(); },
         "ai_upsell_recommend reads customer_id but names no customer scope rule"},
        {"only the desktop's spelling tried",
         [&](Registry& r) {
             r.add("ai_upsell_recommend", id, text("x").lan_keys("x", "customerId")).lan();
         },
         "ai_upsell_recommend reads customerId but names no customer scope rule"},
        {"a list of ids",
         [&](Registry& r) { r.add("ai_dormant_wakeup", ids, texts("customerIds")).lan(); },
         "ai_dormant_wakeup reads customer_ids but names no customer scope rule"},
        {"inside a record",
         [&](Registry& r) {
             r.add(
                  "create_order", [](commands::order::CreateOrderData) { return ok(); },
                  record<commands::order::CreateOrderData>("data"))
                 .lan();
         },
         "create_order reads customer_id but names no customer scope rule"},
        {"the id of the row's record",
         [&](Registry& r) { r.add("void_order", id, text("id")).lan(); },
         "void_order reads id but names no order scope rule"},
        {"a rule of another record",
         [&](Registry& r) {
             r.add("get_customer_appointments", id, text("customerId")).lan().rule("appointment");
         },
         "get_customer_appointments reads customer_id but names no customer scope rule"},
        {"an employee rule scopes no customer",
         [&](Registry& r) {
             r.add("check_in", id, text("customerId")).lan().rule("own_employee_attendance");
         },
         "check_in reads customer_id but names no customer scope rule"},
        {"needs none, but names no id",
         [&](Registry& r) {
             r.add("mark_notification_read", id, text("id")).lan().unscoped("a notification");
         },
         "mark_notification_read says it needs no data-scope rule but names no customer"},
        {"the customer rule",
         [&](Registry& r) {
             r.add("ai_dormant_wakeup", ids, texts("customerIds")).lan().rule("customer");
         },
         nullptr},
        {"the order rule",
         [&](Registry& r) { r.add("void_order", id, text("id")).lan().rule("order"); }, nullptr},
        {"says it needs none",
         [&](Registry& r) {
             r.add("ai_upsell_recommend", id, text("customerId")).lan().unscoped("for the test");
         },
         nullptr},
        {"an id of another record",
         [&](Registry& r) { r.add("mark_notification_read", id, text("id")).lan(); }, nullptr},
        {"the bridge's own query scopes its reads",
         [&](Registry& r) { r.add("get_customer_orders", id, text("customerId")).lan_query(); },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Registry reg;
        c.add(reg);
        Queries queries;
        if (reg.find_lan("get_customer_orders"))
            queries.query("get_customer_orders", [](BridgeCtx&) { return ApiResult<Json>(); });
        auto found = check_bridge_rows(reg, queries);
        if (!c.refusal) {
            EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << testing::PrintToString(found);
        EXPECT_TRUE(found[0].starts_with(c.refusal)) << found[0];
    }
}

// The rows that say they need no data-scope rule, each on purpose: one more is added here
// knowingly, with its reason in its row.
TEST(BridgeRules, TheRowsThatNeedNoDataScopeRule) {
    std::vector<std::string> unscoped;
    for (const dispatch::Entry* e : dispatch::registry().lan_entries())
        if (!e->lan->unscoped.empty()) unscoped.push_back(e->name);
    EXPECT_EQ(unscoped, (std::vector<std::string>{})) << testing::PrintToString(unscoped);
}

}  // namespace
}  // namespace pos::lan::bridge
