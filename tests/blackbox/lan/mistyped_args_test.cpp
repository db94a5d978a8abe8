// The LAN refuses what the desktop refuses, over the real LAN server: a key present with a
// value of the wrong type answers "参数类型无效: {key}" and stores nothing (the defaults stand
// only for absent keys, and null only where the desktop takes it as none), and a body that is
// no JSON is answered 400 with the LAN's error body before any handler runs.
#include <gtest/gtest.h>

#include "lan/bridge_test_support.hpp"

namespace pos::test {
namespace {

class MistypedArgs : public BridgeFixture {
  protected:
    void SetUp() override {
        BridgeFixture::SetUp();
        exec(
            "INSERT INTO products (id, name, category, type, price, cost_price, stock_quantity, "
            "is_active, created_at, updated_at) VALUES ('g1', '精华液', 'skincare', 'product', "
            "100, 40, 20, 1, '2024-01-01', '2024-01-01')");
        add_account("keeper", "pw-keeper",
                    {"inventory.*", "settings.system", "customer.*", "mobile.access"});
        token = login("keeper", "pw-keeper");
    }

    // What the three write rows can change: the good's stock, the ledger, the stock-takings and
    // the notifications.
    std::string store() {
        return text_of(
            "SELECT (SELECT stock_quantity FROM products WHERE id = 'g1') || '/' || (SELECT "
            "COUNT(*) FROM inventory_records) || '/' || (SELECT COUNT(*) FROM stock_takings) || "
            "'/' || (SELECT COUNT(*) FROM notifications)");
    }

    std::string token;
};

TEST_F(MistypedArgs, WrongTypesAreRefusedAndStoreNothing) {
    const std::string items = R"("items":[{"product_id":"g1","actual_quantity":15}])";
    struct Case {
        const char* command;
        std::string args;
        const char* key;
    };
    const Case cases[] = {
        // A number where a text is wanted.
        {"stock_out", R"({"productId":"g1","quantity":1,"reason":123})", "reason"},
        {"batch_stock_adjust", "{" + items + R"(,"notes":123})", "notes"},
        {"create_notification", R"({"title":"到货","message":123})", "message"},
        // An object or a list where a text is wanted.
        {"stock_out", R"({"productId":"g1","quantity":1,"reason":{"a":1}})", "reason"},
        {"batch_stock_adjust", "{" + items + R"(,"notes":["盘点"]})", "notes"},
        {"create_notification", R"({"title":"到货","message":{"text":"x"}})", "message"},
        // A text or a fraction where a whole number is wanted.
        {"stock_out", R"({"productId":"g1","quantity":"1","reason":"损耗"})", "quantity"},
        {"stock_out", R"({"productId":"g1","quantity":1.5})", "quantity"},
        // Null where the desktop needs a value.
        {"create_notification", R"({"title":"到货","message":null})", "message"},
        {"create_notification", R"({"title":null,"message":"x"})", "title"},
        {"stock_out", R"({"productId":null,"quantity":1})", "productId"},
        // An optional text of the wrong type is refused too, not taken as none.
        {"create_notification", R"({"title":"到货","message":"x","type":5})", "type"},
    };
    const std::string before = store();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        Json r = bridge_json(token, c.command, c.args);
        EXPECT_EQ(r.value("error", ""), std::string("参数类型无效: ") + c.key) << r;
        EXPECT_NE(r.value("success", false), true) << r;
        EXPECT_EQ(store(), before);
    }

    // The same rows with values of their types are stored; null is none where the desktop
    // takes it so (an optional reason, notes or type): the command's default applies.
    EXPECT_EQ(bridge_json(token, "stock_out", R"({"productId":"g1","quantity":1,"reason":null})"),
              (Json{{"success", true}}));
    EXPECT_EQ(bridge_json(token, "stock_out", R"({"productId":"g1","quantity":1,"reason":"损耗"})"),
              (Json{{"success", true}}));
    EXPECT_EQ(text_of("SELECT group_concat(COALESCE(reason, '-'), ',') FROM (SELECT reason FROM "
                      "inventory_records ORDER BY rowid LIMIT 2)"),
              "手动出库,损耗");
    const auto notes_before = count("SELECT COUNT(*) FROM notifications");
    Json taking = bridge_json(token, "batch_stock_adjust", "{" + items + R"(,"notes":null})");
    EXPECT_FALSE(taking.contains("error")) << taking;
    Json note = bridge_json(token, "create_notification",
                            R"({"title":"到货","message":"新品已到","type":null})");
    EXPECT_EQ(note.value("message", ""), "新品已到") << note;
    EXPECT_EQ(count("SELECT stock_quantity FROM products WHERE id = 'g1'"), 15);
    EXPECT_EQ(count("SELECT COUNT(*) FROM stock_takings"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM notifications"), notes_before + 1);
}

TEST_F(MistypedArgs, BodiesThatAreNoJsonAreRefusedWithTheErrorBody) {
    const std::string before = store();
    auto note = [](const std::string& message) {
        return R"({"command":"create_notification","args":{"title":"到货","message":)" + message +
               "}}";
    };
    std::string deep = R"({"command":"create_notification","args":)" + std::string(10'000, '[') +
                       std::string(10'000, ']') + "}";
    struct Case {
        const char* what;
        std::string body;
        bool bridge_only = false;  // a login skips its unknown keys, however deep
    };
    const Case cases[] = {
        {"NaN", note("NaN")},
        {"Infinity", note("Infinity")},
        {"-Infinity", note("-Infinity")},
        {"invalid UTF-8", note("\"\xff\xfe\"")},
        {"a number out of range", note("1e999")},
        {"10,000 levels deep", deep, true},
        {"cut off", note("\"x")},
        {"empty", ""},
        {"not JSON at all", "command=create_notification"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* target : {"/api/bridge", "/api/auth/login"}) {
            if (c.bridge_only && std::string_view(target) != "/api/bridge") continue;
            auto r = post_json(target, c.body, {bearer(token)});
            EXPECT_EQ(r.status, 400) << target << " " << r.body;
            EXPECT_EQ(r.header("content-type"), "application/json") << target;
            EXPECT_EQ(json(r), (Json{{"success", false}, {"error", "请求内容不是有效的 JSON"}}))
                << target;
        }
        EXPECT_EQ(store(), before);
    }
    // The same call as JSON is stored.
    auto r = post_json("/api/bridge", note("\"新品已到\""), {bearer(token)});
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(count("SELECT COUNT(*) FROM notifications WHERE message = '新品已到'"), 1);
}

}  // namespace
}  // namespace pos::test
