#include <gtest/gtest.h>

#include <filesystem>
#include <new>

#include "../customer/customer_fixture.hpp"
#include "commands/auth/operation_log.hpp"
#include "commands/customer/customer.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/registry.hpp"
#include "headless_app.hpp"
#include "reading_rows.hpp"

namespace pos::dispatch {
namespace {

using test::Pair;

Call on(Road road, std::string name, const char* args) {
    Call c;
    c.name = std::move(name);
    c.args = Json::parse(args);
    c.caller.road = road;
    return c;
}

std::string text_of(const Answer& a) {
    return a ? *reply_text(a) : "ERR " + a.error();
}

// One entry per reading rule, each echoing what it read.
class Roads : public ::testing::Test {
  protected:
    Roads() { test::add_reading_rows(reg); }
    std::string run(Road road, const char* name, const char* args) {
        return text_of(reg.find(name)->run(on(road, name, args)));
    }
    Registry reg;
};

constexpr const char* kDesktopBase =
    R"({"perPage":5,"customerId":"c1","permissionKeys":[],"dataScopes":{},"rate":1})";

TEST_F(Roads, KeySpellingsAndWrongTypesPerRoad) {
    struct Case {
        const char* args;
        const char* desktop;  // with kDesktopBase under it; "ERR ..." for a failure
        const char* lan;      // the args alone
    } cases[] = {
        {"{}", R"({"page":null,"per_page":5,"id":"c1","keys":[],"m":{},"flag":null,"rate":1.0})",
         R"({"page":1,"per_page":null,"id":"","keys":[],"m":{},"flag":null,"rate":2.5})"},
        // snake_case first, then camelCase; the desktop reads camelCase only.
        {R"({"per_page":7,"perPage":8})",
         R"({"page":null,"per_page":8,"id":"c1","keys":[],"m":{},"flag":null,"rate":1.0})",
         R"({"page":1,"per_page":7,"id":"","keys":[],"m":{},"flag":null,"rate":2.5})"},
        // The first key present wins, and a value of the wrong type refuses the call on either
        // road (the LAN's defaults are for absent keys only).
        {R"({"per_page":"7","perPage":8})",
         R"({"page":null,"per_page":8,"id":"c1","keys":[],"m":{},"flag":null,"rate":1.0})",
         "ERR 参数类型无效: per_page"},
        {R"({"page":"2"})",
         "ERR invalid args `page` for command `get_customers`: invalid type: string \"2\", "
         "expected i64",
         "ERR 参数类型无效: page"},
        {R"({"page":2.0})",
         "ERR invalid args `page` for command `get_customers`: invalid type: floating point "
         "`2.0`, expected i64",
         "ERR 参数类型无效: page"},
        {R"({"page":18446744073709551615})",
         "ERR invalid args `page` for command `get_customers`: invalid value: integer "
         "`18446744073709551615`, expected i64",
         "ERR 参数类型无效: page"},
        {R"({"page":-1,"rate":5})",
         R"({"page":-1,"per_page":5,"id":"c1","keys":[],"m":{},"flag":null,"rate":5.0})",
         R"({"page":-1,"per_page":null,"id":"","keys":[],"m":{},"flag":null,"rate":5.0})"},
        {R"({"rate":"5"})",
         "ERR invalid args `rate` for command `get_customers`: invalid type: string \"5\", "
         "expected f64",
         "ERR 参数类型无效: rate"},
        // An alias is tried after the key's own forms.
        {R"({"id":"a","customerId":"b"})",
         R"({"page":null,"per_page":5,"id":"b","keys":[],"m":{},"flag":null,"rate":1.0})",
         R"({"page":1,"per_page":null,"id":"b","keys":[],"m":{},"flag":null,"rate":2.5})"},
        {R"({"id":"a","customer_id":"c"})",
         R"({"page":null,"per_page":5,"id":"c1","keys":[],"m":{},"flag":null,"rate":1.0})",
         R"({"page":1,"per_page":null,"id":"c","keys":[],"m":{},"flag":null,"rate":2.5})"},
        {R"({"customerId":5})",
         "ERR invalid args `customerId` for command `get_customers`: invalid type: integer `5`, "
         "expected a string",
         "ERR 参数类型无效: customer_id"},
        // Null is none for an optional argument on both roads, and refused for any other.
        {R"({"per_page":null,"page":null,"rate":2})",
         R"({"page":null,"per_page":5,"id":"c1","keys":[],"m":{},"flag":null,"rate":2.0})",
         R"({"page":1,"per_page":null,"id":"","keys":[],"m":{},"flag":null,"rate":2.0})"},
        {R"({"customerId":null})",
         "ERR invalid args `customerId` for command `get_customers`: invalid type: null, "
         "expected a string",
         "ERR 参数类型无效: customer_id"},
        // A list or map with an element of the wrong type is refused whole.
        {R"({"permission_keys":["a",1,"b"],"data_scopes":{"customer_scope":"all","order_scope":1}})",
         R"({"page":null,"per_page":5,"id":"c1","keys":[],"m":{},"flag":null,"rate":1.0})",
         "ERR 参数类型无效: permission_keys"},
        {R"({"permission_keys":["a","b"],"data_scopes":{"customer_scope":"all","order_scope":1}})",
         R"({"page":null,"per_page":5,"id":"c1","keys":[],"m":{},"flag":null,"rate":1.0})",
         "ERR 参数类型无效: data_scopes"},
        {R"({"dataScopes":"all","permissionKeys":["a",1]})",
         "ERR invalid args `permissionKeys` for command `get_customers`: invalid type: integer "
         "`1`, expected a string",
         "ERR 参数类型无效: permission_keys"},
        {R"({"is_active":1,"isActive":true})",
         R"({"page":null,"per_page":5,"id":"c1","keys":[],"m":{},"flag":true,"rate":1.0})",
         "ERR 参数类型无效: is_active"},
    };
    for (const auto& c : cases) {
        Json desk = Json::parse(kDesktopBase);
        desk.update(Json::parse(c.args));
        EXPECT_EQ(run(Road::desktop, "get_customers", desk.dump().c_str()), c.desktop) << c.args;
        EXPECT_EQ(run(Road::lan, "get_customers", c.args), c.lan) << c.args;
    }
}

TEST_F(Roads, ExactLanKeysAndTheRecordRule) {
    const char* name = "delete_customer_photo";
    EXPECT_EQ(run(Road::lan, name, R"({"id":"i","photo_id":"p"})"), R"("p")");
    EXPECT_EQ(run(Road::lan, name, R"({"id":"i","photoId":"P"})"), R"("P")");
    EXPECT_EQ(run(Road::lan, name, R"({"id":"i"})"), R"("i")");
    EXPECT_EQ(run(Road::desktop, name, R"({"id":"i"})"),
              "ERR invalid args `photoId` for command `delete_customer_photo`: command "
              "delete_customer_photo missing required key photoId");

    // A record under its key, else the whole argument value.
    name = "create_customer";
    EXPECT_EQ(run(Road::lan, name, R"({"data":{"name":"a","n":1},"n":2})"),
              R"({"name":"a","n":1})");
    EXPECT_EQ(run(Road::lan, name, R"({"name":"b","n":3})"), R"({"name":"b","n":3})");
    EXPECT_EQ(run(Road::lan, name, R"([null,4])"), R"({"name":null,"n":4})");
    EXPECT_EQ(run(Road::desktop, name, R"({"name":"b","n":3})"),
              "ERR invalid args `data` for command `create_customer`: command create_customer "
              "missing required key data");

    // A conversion failure answers {"error": ...} whatever the row's failure form.
    auto lan = run_lan(*reg.find(name), on(Road::lan, name, R"({"data":{"name":5,"n":1}})"));
    ASSERT_TRUE(lan);
    EXPECT_EQ(lan->status, 200);
    EXPECT_EQ(lan->body.dump(),
              R"({"error":"参数解析失败: invalid type: integer `5`, expected a string"})");
    lan = run_lan(*reg.find(name), on(Road::lan, name, R"({"data":{"name":"x"}})"));
    EXPECT_EQ(lan->body.dump(), R"({"error":"参数解析失败: missing field `n`"})");
    // The bridge sorts the keys of a record.
    lan = run_lan(*reg.find(name), on(Road::lan, name, R"({"data":{"n":1,"name":"x"}})"));
    EXPECT_EQ(lan->body.dump(), R"({"n":1,"name":"x"})");
}

TEST(LanReplies, EveryFormOfSuccessAndFailure) {
    auto body = [](const LanReply& form, Answer a) {
        return lan_body(form, Outcome{std::move(a)}).body.dump();
    };
    OJson v = {{"z", 1}, {"a", {{"y", 2}, {"b", 3}}}};
    struct Case {
        LanReply form;
        const char* ok;
        const char* failed;
    } cases[] = {
        {LanReply::value, R"({"a":{"b":3,"y":2},"z":1})", R"({"error":"坏"})"},
        {LanReply::value_fail, R"({"a":{"b":3,"y":2},"z":1})", R"({"error":"坏","success":false})"},
        {LanReply::ok, R"({"success":true})", R"({"error":"坏","success":false})"},
        {LanReply::ok_err, R"({"success":true})", R"({"error":"坏"})"},
        {LanReply::with_data(), R"({"data":{"a":{"b":3,"y":2},"z":1},"success":true})",
         R"({"error":"坏","success":false})"},
        {LanReply::with_data("id", LanReply::Fail::message),
         R"({"id":{"a":{"b":3,"y":2},"z":1},"success":true})",
         R"({"message":"坏","success":false})"},
        {LanReply::data_only(), R"({"data":{"a":{"b":3,"y":2},"z":1}})", R"({"error":"坏"})"},
        {LanReply::shaped(
             [](Json j) {
                 return Json{{"content", j["z"]}};
             },
             LanReply::Fail::null),
         R"({"content":1})", "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(body(c.form, v), c.ok);
        EXPECT_EQ(body(c.form, fail("坏")), c.failed);
    }
}

TEST(LanFaces, HandlersCheckedValuesCallersAndTheWalk) {
    Registry reg;
    reg.add("pc_logout", []() -> Status { return ok(); });
    reg.add(
           "admin_delete_role",
           [](const Caller& who, std::string id) -> Result<std::string> {
               return who.account_id.value_or("desktop") + ":" + id;
           },
           caller(), text("id"))
        .lan(LanReply::value_fail)
        .rule("customer_scope")
        .mask({"phone"});
    reg.add(
           "get_customer", [](std::string) -> Result<std::string> { return fail("unused"); },
           text("id"))
        .lan_handler([](const Call& c) {
            return LanResult{200, Json{{"own", *read_arg(c, text("id"))}}};
        });
    // A checked value comes from the Caller on the LAN, whatever the request sends; the
    // desktop reads its key.
    reg.add(
           "check_in", [](std::string id) -> Result<std::string> { return id; },
           text("employeeId").lan_checked(&Caller::Checked::employee_id))
        .lan();

    std::vector<std::string> faces;
    for (const Entry* e : reg.lan_entries()) faces.push_back(e->name);
    EXPECT_EQ(faces, (std::vector<std::string>{"admin_delete_role", "check_in", "get_customer"}));
    EXPECT_FALSE(run_lan(*reg.find("pc_logout"), on(Road::lan, "pc_logout", "{}")));
    const LanFace& f = *reg.find("admin_delete_role")->lan;
    EXPECT_EQ(f.rules, (std::vector<std::string_view>{"customer_scope"}));
    EXPECT_EQ(f.masked, (std::vector<std::string_view>{"phone"}));

    Call c = on(Road::lan, "admin_delete_role", R"({"id":"r1"})");
    c.caller.account_id = "acc-7";
    EXPECT_EQ(run_lan(*reg.find("admin_delete_role"), c)->body.dump(), R"("acc-7:r1")");
    EXPECT_EQ(text_of(reg.find("admin_delete_role")
                          ->run(on(Road::desktop, "admin_delete_role", R"({"id":"r1"})"))),
              R"("desktop:r1")");

    Call g = on(Road::lan, "get_customer", R"({"id":"c9"})");
    EXPECT_EQ(run_lan(*reg.find("get_customer"), g)->body.dump(), R"({"own":"c9"})");
    // An id a rule found outside the caller's scope reads as empty (an unknown record), and
    // the request's arguments stay as sent.
    g.caller.checked.out_of_scope_ids = {"c9"};
    EXPECT_EQ(run_lan(*reg.find("get_customer"), g)->body.dump(), R"({"own":""})");
    EXPECT_EQ(g.args->dump(), R"({"id":"c9"})");
    g.caller.checked.out_of_scope_ids = {"c1"};
    EXPECT_EQ(run_lan(*reg.find("get_customer"), g)->body.dump(), R"({"own":"c9"})");

    const Entry& check_in = *reg.find("check_in");
    Call sent = on(Road::lan, "check_in", R"({"employee_id":"e-other","employeeId":"e-other"})");
    EXPECT_EQ(run_lan(check_in, sent)->body.dump(),
              R"({"error":"参数错误: 缺少 employee_id"})");  // nothing checked: refused
    sent.caller.checked.employee_id = "e-own";
    EXPECT_EQ(run_lan(check_in, sent)->body.dump(), R"("e-own")");
    EXPECT_EQ(text_of(check_in.run(on(Road::desktop, "check_in", R"({"employeeId":"e-9"})"))),
              R"("e-9")");
}

// An id a data-scope rule found outside the caller's scope reaches no reader as the id: a
// text reads as empty, an optional text as none, a list (optional or not) and a map without
// it, any value without the texts holding it (a member or an element dropped).
TEST(LanFaces, EveryReaderReadsAnOutOfScopeIdAsAbsent) {
    using Texts = std::vector<std::string>;
    Registry reg;
    reg.add(
           "get_customer",
           [](std::string id, std::optional<std::string> other, Texts ids,
              std::optional<Texts> maybe, std::map<std::string, std::string> m, Json any_value,
              std::optional<std::string> built) -> Result<Json> {
               Json o{{"id", id},
                      {"other", other ? Json(*other) : Json(nullptr)},
                      {"ids", ids},
                      {"maybe", maybe ? Json(*maybe) : Json(nullptr)},
                      {"m", m},
                      {"any", any_value},
                      {"built", built ? Json(*built) : Json(nullptr)}};
               return o;
           },
           text("id"), opt_text("customerId"), texts("customerIds"), opt_texts("orderIds"),
           text_map("scopes"), any("metrics"),
           opt_text("builtId").or_build(
               [](const Json& a) -> std::optional<std::optional<std::string>> {
                   return std::optional<std::string>(a.value("fallback", ""));
               }))
        .lan();
    const char* args =
        R"({"id":"c2","customer_id":"c2","customer_ids":["c1","c2","c3","c2"],)"
        R"("order_ids":["c2"],"scopes":{"a":"c2","b":"c1"},)"
        R"("metrics":{"who":"c2","list":["c2","c1",{"id":"c2","n":1}],"n":2},"fallback":"c2"})";
    const Json sent = Json::parse(args);
    const Json kept =
        Json::parse(R"({"id":"","other":null,"ids":["c1","c3"],"maybe":[],"m":{"b":"c1"},)"
                    R"("any":{"list":["c1",{"n":1}],"n":2},"built":null})");
    const Json whole = Json::parse(
        R"({"id":"c2","other":"c2","ids":["c1","c2","c3","c2"],"maybe":["c2"],)"
        R"("m":{"a":"c2","b":"c1"},"any":{"who":"c2","list":["c2","c1",{"id":"c2","n":1}],"n":2},)"
        R"("built":"c2"})");
    const Entry& e = *reg.find("get_customer");

    Call lan = on(Road::lan, "get_customer", args);
    EXPECT_EQ(run_lan(e, lan)->body, whole);  // nothing checked: every value as sent
    lan.caller.checked.out_of_scope_ids = {"c2"};
    EXPECT_EQ(run_lan(e, lan)->body, kept);
    EXPECT_EQ(*lan.args, sent);  // the request's arguments stay as sent
    // A whole any-value that is the id reads as null.
    Call bare = on(Road::lan, "get_customer", R"({"metrics":"c2"})");
    bare.caller.checked.out_of_scope_ids = {"c2"};
    EXPECT_EQ(run_lan(e, bare)->body["any"], nullptr);
}

// A record whose fields come flat beside the other arguments: each field is read as the
// ordinary reader of its camelCase key would read it, on both roads.
struct FlatEdit {
    std::optional<std::string> name;
    std::optional<std::string> style_tags;
    std::optional<std::int64_t> visit_count;
    std::optional<std::string> customer_id;

    static constexpr auto fields() {
        using R = FlatEdit;
        return std::tuple{field("name", &R::name), field("style_tags", &R::style_tags),
                          field("visit_count", &R::visit_count),
                          field("customer_id", &R::customer_id)};
    }
};

TEST(FlatRecords, EachFieldReadsAsItsOwnReaderOnBothRoads) {
    Registry reg;
    auto echo = [](std::string id, FlatEdit e) -> Result<Json> {
        auto opt = [](const auto& v) { return v ? Json(*v) : Json(nullptr); };
        return Json{{"id", id},
                    {"name", opt(e.name)},
                    {"style_tags", opt(e.style_tags)},
                    {"visit_count", opt(e.visit_count)},
                    {"customer_id", opt(e.customer_id)}};
    };
    reg.add("update_customer", echo, text("id"), flat<FlatEdit>()).lan().writes();
    reg.add(
           "get_customer",
           [&](std::string id, std::optional<std::string> name, std::optional<std::string> tags,
               std::optional<std::int64_t> visits, std::optional<std::string> customer) {
               return echo(std::move(id), {name, tags, visits, customer});
           },
           text("id"), opt_text("name"), opt_text("styleTags"), opt_i64("visitCount"),
           opt_text("customerId"))
        .lan()
        .reads();
    const Entry& flat_row = *reg.find("update_customer");
    const Entry& plain_row = *reg.find("get_customer");

    struct Case {
        const char* args;
        const char* desktop;
        const char* lan;
    } cases[] = {
        {R"({"id":"i","name":"n","styleTags":"t","visitCount":3,"customerId":"c"})",
         R"({"customer_id":"c","id":"i","name":"n","style_tags":"t","visit_count":3})",
         R"({"customer_id":"c","id":"i","name":"n","style_tags":"t","visit_count":3})"},
        // Only camelCase on the desktop; the field's own name first on the LAN.
        {R"({"id":"i","style_tags":"s","styleTags":"t","visit_count":1})",
         R"({"customer_id":null,"id":"i","name":null,"style_tags":"t","visit_count":null})",
         R"({"customer_id":null,"id":"i","name":null,"style_tags":"s","visit_count":1})"},
        {R"({"id":"i","name":null})",
         R"({"customer_id":null,"id":"i","name":null,"style_tags":null,"visit_count":null})",
         R"({"customer_id":null,"id":"i","name":null,"style_tags":null,"visit_count":null})"},
        // A value of the wrong type refuses the call with the field's reader's text.
        {R"({"id":"i","name":"n","visitCount":"3"})",
         "ERR invalid args `visitCount` for command `{}`: invalid type: string \"3\", "
         "expected i64",
         "ERR 参数类型无效: visit_count"},
        {R"({"id":"i","style_tags":5})",
         R"({"customer_id":null,"id":"i","name":null,"style_tags":null,"visit_count":null})",
         "ERR 参数类型无效: style_tags"},
    };
    for (const Entry* e : {&flat_row, &plain_row})
        for (const auto& c : cases) {
            SCOPED_TRACE(e->name + " " + c.args);
            std::string desktop = c.desktop;
            if (auto at = desktop.find("{}"); at != std::string::npos)
                desktop.replace(at, 2, e->name);
            EXPECT_EQ(text_of(e->run(on(Road::desktop, e->name, c.args))), desktop);
            EXPECT_EQ(text_of(e->run(on(Road::lan, e->name, c.args))), c.lan);
        }

    // The probes and the start-up check see the same keys as for the ordinary readers.
    ASSERT_EQ(flat_row.lan_args.size(), plain_row.lan_args.size());
    for (std::size_t i = 0; i < flat_row.lan_args.size(); ++i) {
        EXPECT_EQ(flat_row.lan_args[i].key, plain_row.lan_args[i].key);
        EXPECT_EQ(flat_row.lan_args[i].keys_tried, plain_row.lan_args[i].keys_tried);
        EXPECT_EQ(flat_row.lan_args[i].whole_args, plain_row.lan_args[i].whole_args);
    }
    EXPECT_EQ(lan_sample_args(flat_row, "x"), lan_sample_args(plain_row, "x"));
    // Its wire is the fields' keys, so the record is no record the row reads.
    EXPECT_TRUE(flat_row.reads_records.empty());

    // An id outside the caller's scope reads as absent in a field as in its own argument.
    for (const Entry* e : {&flat_row, &plain_row}) {
        Call lan = on(Road::lan, e->name, R"({"id":"i","customer_id":"c2","name":"c2"})");
        lan.caller.checked.out_of_scope_ids = {"c2"};
        EXPECT_EQ(
            text_of(e->run(lan)),
            R"({"customer_id":null,"id":"i","name":null,"style_tags":null,"visit_count":null})")
            << e->name;
    }
}

TEST(ExceptionBoundary, AThrowBecomesAFailedAnswer) {
    Registry reg;
    reg.add("pc_logout", []() -> Status { throw std::bad_alloc(); });
    reg.add("get_settings", []() -> Result<std::string> {
        return Json(5).get<std::string>();  // a JSON type error
    });
    reg.add(
           "get_customer",
           [](std::string p) -> Result<std::uintmax_t> { return std::filesystem::file_size(p); },
           text("id"))
        .lan(LanReply::value_fail);
    reg.add("pc_login", []() -> Status { throw 42; });
    reg.add(
        "get_customers", [](AppHandle&) -> Status { return ok(); }, app());

    EXPECT_EQ(text_of(reg.find("pc_logout")->run(on(Road::desktop, "pc_logout", "{}"))),
              "ERR std::bad_alloc");
    EXPECT_EQ(text_of(reg.find("get_settings")->run(on(Road::desktop, "get_settings", "{}"))),
              "ERR [json.exception.type_error.302] type must be string, but is number");
    auto fs_answer =
        reg.find("get_customer")->run(on(Road::desktop, "get_customer", R"({"id":"/no/such"})"));
    ASSERT_FALSE(fs_answer);
    EXPECT_NE(fs_answer.error().find("/no/such"), std::string::npos) << fs_answer.error();
    auto lan =
        run_lan(*reg.find("get_customer"), on(Road::lan, "get_customer", R"({"id":"/x/y"})"));
    EXPECT_EQ(lan->body["success"], false);
    EXPECT_NE(lan->body["error"].get<std::string>().find("/x/y"), std::string::npos);
    EXPECT_EQ(text_of(reg.find("pc_login")->run(on(Road::desktop, "pc_login", "{}"))),
              "ERR unknown error in pc_login");
    EXPECT_EQ(text_of(reg.find("get_customers")->run(on(Road::desktop, "get_customers", "{}"))),
              "ERR no application handle for get_customers");
}

// A row flagged needs_app refuses a call without the window's handle on every road and in its
// written form, before reading any argument; with a handle it runs as written.
TEST(RowFlags, NeedsAppRefusesWithoutAHandle) {
    Registry reg;
    int runs = 0;
    reg.add_written(
           "get_customers",
           [&](std::string id) -> Result<std::string> {
               ++runs;
               return id;
           },
           [&](std::string id) -> Result<std::string> {
               ++runs;
               return "\"" + id + "\"";
           },
           text("id"))
        .needs_app()
        .lan(LanReply::value_fail);
    const Entry& e = *reg.find("get_customers");
    const std::string refusal = "no application handle for get_customers";
    for (const char* args : {R"({"id":"c1"})", "{}"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(text_of(e.run(on(Road::desktop, "get_customers", args))), "ERR " + refusal);
        EXPECT_EQ(e.written(on(Road::desktop, "get_customers", args)).error(), refusal);
        EXPECT_EQ(run_lan(e, on(Road::lan, "get_customers", args))->body,
                  (Json{{"success", false}, {"error", refusal}}));
    }
    EXPECT_EQ(runs, 0);

    harness::HeadlessApp app;
    Call c = on(Road::desktop, "get_customers", R"({"id":"c1"})");
    c.app = &app;
    EXPECT_EQ(text_of(e.run(c)), R"("c1")");
    EXPECT_EQ(*e.written(c), R"("c1")");
    c.caller.road = Road::lan;
    EXPECT_EQ(run_lan(e, c)->body, Json("c1"));
    // The desktop's missing key is still the reader's refusal once the handle is there.
    Call missing = on(Road::desktop, "get_customers", "{}");
    missing.app = &app;
    EXPECT_EQ(text_of(e.run(missing)),
              "ERR invalid args `id` for command `get_customers`: command get_customers missing "
              "required key id");
    EXPECT_EQ(runs, 3);
}

// actor() hands the implementation the Actor of the call: the device session's account on the
// LAN, the PC session on the desktop (also for a LAN call that carries no account).
TEST(RowFlags, ActorIsTheCallersAccountOnTheLanOnly) {
    Registry reg;
    reg.add(
        "admin_delete_role",
        [](const commands::auth::Actor& by, std::string id) -> Result<std::string> {
            if (by.nobody) return fail("nobody");
            return by.account_id.value_or("pc-session") + ":" + id;
        },
        commands::auth::actor(), text("id"));
    const Entry& e = *reg.find("admin_delete_role");
    struct Case {
        Road road;
        std::optional<std::string> account;
        const char* expected;
    } cases[] = {
        {Road::lan, "acc-7", R"("acc-7:r1")"},
        {Road::lan, std::nullopt, R"("pc-session:r1")"},
        // The desktop acts as the PC session whatever account a call names.
        {Road::desktop, "acc-7", R"("pc-session:r1")"},
        {Road::desktop, std::nullopt, R"("pc-session:r1")"},
    };
    for (const auto& cs : cases) {
        Call c = on(cs.road, "admin_delete_role", R"({"id":"r1"})");
        c.caller.account_id = cs.account;
        EXPECT_EQ(text_of(e.run(c)), cs.expected) << cs.account.value_or("-");
    }
    // No LAN key is read for it, so the probes send only the id.
    EXPECT_EQ(lan_sample_args(e, "t"), (Json{{"id", "t"}}));
}

// The probes' argument object comes from what each row recorded about its readers: the LAN
// key each reads first, and a value of its type with every text set to the probe's text.
TEST(RowSamples, BuiltFromTheRowsReaders) {
    Registry reg;
    reg.add(
        "get_customers",
        [](AppHandle&, const Caller&, std::optional<std::int64_t>, std::string,
           std::vector<std::string>, std::map<std::string, std::string>, std::optional<bool>,
           double, commands::customer::CustomerData) -> Status { return ok(); },
        app(), caller(), opt_i64("perPage"), text("customerId").lan_keys("customer_id", "id"),
        texts("tagIds"), text_map("dataScopes"), opt_flag("isActive"), number("rate"),
        record<commands::customer::CustomerData>("data"));
    reg.add("pc_logout", []() -> Status { return ok(); });
    Json sample = lan_sample_args(*reg.find("get_customers"), "x'--");
    EXPECT_EQ(sample["per_page"], 1);
    EXPECT_EQ(sample["customer_id"], "x'--");
    EXPECT_FALSE(sample.contains("customerId"));
    EXPECT_EQ(sample["tag_ids"], Json::array({"x'--"}));
    EXPECT_EQ(sample["data_scopes"], (Json{{"k", "x'--"}}));
    EXPECT_EQ(sample["is_active"], false);
    EXPECT_EQ(sample["rate"], 1);
    ASSERT_TRUE(sample["data"].is_object());
    EXPECT_EQ(sample["data"]["name"], "x'--");
    EXPECT_EQ(sample.size(), 7u);  // the handle and the caller are no arguments of the request
    EXPECT_EQ(lan_sample_args(*reg.find("pc_logout"), "x"), Json::object());
}

// The UI's command map is written from what each row recorded of its desktop readers: every
// key as a page writes it, with its wire type, optional exactly where the desktop answers a call
// without it (a LAN default makes no key optional); readers without a key take nothing.
TEST(RowPageArgs, EachKeyAsThePageWritesItOptionalWhereTheDesktopTakesItAbsent) {
    Registry reg;
    reg.add(
        "save_pair",
        [](AppHandle&, const Caller&, std::optional<std::int64_t>, std::string, std::string,
           std::optional<std::vector<std::string>>, decode::Given<Pair>, std::optional<std::string>,
           FlatEdit) -> Status { return ok(); },
        app(), caller(), opt_i64("perPage").or_default(20),
        text("orderId").lan_keys("order_id", "id"), text("note").or_default("none"),
        opt_texts("tagIds"), record<decode::Given<Pair>>("pair"),
        checked(&Caller::Checked::masked_phone), flat<FlatEdit>());
    using K = WireType::Kind;
    struct Expected {
        const char* key;
        const char* desktop_key;
        bool optional;
        K kind;
    };
    const Expected expected[] = {
        {"per_page", "perPage", true, K::optional},
        {"order_id", "orderId", false, K::text},
        {"note", "note", false, K::text},
        {"tag_ids", "tagIds", true, K::optional},
        {"pair", "pair", false, K::record},  // a Given record is its record on the wire
        // A flat record: each field under its own key.
        {"name", "name", true, K::optional},
        {"style_tags", "styleTags", true, K::optional},
        {"visit_count", "visitCount", true, K::optional},
        {"customer_id", "customerId", true, K::optional},
    };
    const Entry& e = *reg.find("save_pair");
    ASSERT_EQ(e.page_args.size(), std::size(expected));
    EXPECT_EQ(e.page_args[4].type->record().type, &typeid(Pair));
    harness::HeadlessApp app;
    const Json all = Json::parse(R"({"perPage":1,"orderId":"o1","note":"n","tagIds":["t"],
        "pair":{"n":1},"name":"a","styleTags":"b","visitCount":2,"customerId":"c1"})");
    auto run = [&](const Json& args) {
        Call c;
        c.name = "save_pair";
        c.args = args;
        c.app = &app;
        return e.run(c);
    };
    ASSERT_TRUE(run(all).has_value());
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].key);
        EXPECT_EQ(e.page_args[i].key, expected[i].key);
        EXPECT_EQ(e.page_args[i].optional, expected[i].optional);
        EXPECT_EQ(e.page_args[i].type->kind, expected[i].kind);
        Json without = all;
        without.erase(expected[i].desktop_key);
        Answer a = run(without);
        EXPECT_EQ(a.has_value(), expected[i].optional) << (a ? "" : a.error());
    }
}

// The real customer list, given a LAN face, answers the same on both roads.
class CustomersOnBothRoads : public test::CustomerStore {
  protected:
    void SetUp() override {
        CustomerStore::SetUp();
        reg.add("get_customers", &commands::customer::get_customers, opt_i64("page"),
                opt_i64("perPage"), opt_text("search"), opt_text("memberLevel"), opt_text("tag"))
            .lan(LanReply::value);
        for (int i = 1; i <= 12; ++i) {
            std::string id = (i < 10 ? "c0" : "c") + std::to_string(i);
            add_customer(
                id, "客户" + id,
                "2026-01-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + " 10:00:00",
                i % 3 == 0 ? "member_level = 'gold'" : "");
        }
    }
    Json desktop(const char* args) {
        auto a = reg.find("get_customers")->run(on(Road::desktop, "get_customers", args));
        if (!a) return Json{{"failed", a.error()}};
        return Json(*a);
    }
    Json lan(const char* args) {
        return run_lan(*reg.find("get_customers"), on(Road::lan, "get_customers", args))->body;
    }
    Registry reg;
};

TEST_F(CustomersOnBothRoads, SameAnswerThroughEitherReader) {
    struct Case {
        const char* desktop;
        const char* lan;
    } cases[] = {
        {"{}", "{}"},
        {R"({"page":2,"perPage":5})", R"({"page":2,"per_page":5})"},
        {R"({"page":2,"perPage":5})", R"({"page":2,"perPage":5})"},
        {R"({"perPage":5})", R"({"per_page":5,"perPage":50})"},
        {R"({"memberLevel":"gold"})", R"({"member_level":"gold","page":null})"},
        {"{}", R"({"member_level":null,"memberLevel":"gold"})"},
    };
    for (const auto& c : cases) {
        Json d = desktop(c.desktop);
        ASSERT_FALSE(d.contains("failed")) << d.dump();
        EXPECT_EQ(lan(c.lan), d) << c.desktop << " / " << c.lan;
    }
    EXPECT_EQ(desktop(R"({"page":"2"})")["failed"],
              "invalid args `page` for command `get_customers`: invalid type: string \"2\", "
              "expected i64");
    // A value of the wrong type is refused on both roads.
    for (auto [args, key] : {std::pair{R"({"page":"2"})", "page"},
                             std::pair{R"({"member_level":"gold","page":"3"})", "page"},
                             std::pair{R"({"memberLevel":"gold","per_page":2.5})", "per_page"},
                             std::pair{R"({"search":"客户c1","tag":7})", "tag"}})
        EXPECT_EQ(lan(args), (Json{{"error", std::string("参数类型无效: ") + key}})) << args;
    EXPECT_EQ(lan(R"({"page":2,"perPage":5})")["data"].size(), 5u);
}

}  // namespace
}  // namespace pos::dispatch
