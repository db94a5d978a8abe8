/*
 * Checks the commands that read orders back: the paged list, the single order and its signature
 * image, along with the file name rule behind the image. Orders are inserted by SQL and images are
 * written into the signature folder, then the commands are called through the dispatcher and their
 * JSON is compared. The signature test builds up its folder step by step, so its checks depend on
 * the files written before them.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "commands/order/order.hpp"
#include "core/base64.hpp"
#include "order_fixture.hpp"

namespace pos::test {
namespace {

namespace fs = std::filesystem;

class OrderLookup : public OrderStore {
  protected:
    // An order row written directly, with one line and one payment.
    void add_order(const std::string& id, const std::string& created_at,
                   const std::string& customer = "NULL", const std::string& created_by = "''") {
        // The customer and the creator are spliced in as raw SQL, so callers pass either NULL or a
        // text with its own quotes, such as "'c1'".
        sql("INSERT INTO orders (id, order_no, customer_id, total_amount, final_amount, status, "
            "payment_status, notes, created_at, created_by) VALUES ('" +
            id + "', 'N" + id + "', " + customer + ", 10, 10, 'completed', 'paid', '', '" +
            created_at + "', " + created_by + ")");
    }
    // The stream is a temporary and closes at the end of its statement, so the bytes are in the
    // file before the next command looks for it.
    void write_file(const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    fs::path sig_dir() { return data_dir() / "signatures"; }
};

// Orders o1 to o31 fall on one day of May each, at noon, and o32 to o41 share the first second of
// June. The odd ones belong to c1, which makes 21 of the 41.
TEST_F(OrderLookup, PagesFiltersAndNames) {
    add_customer("c1", "王丽");
    add_employee("e1", "李技师");
    sql("INSERT INTO user_accounts (id, username, password_hash, account_type, created_at, "
        "updated_at) VALUES ('u9', 'cashier9', 'x', 'employee', '2026-01-01', '2026-01-01')");
    for (int i = 1; i <= 41; ++i) {
        char day[32];
        // The day is held at 31 to keep the buffer a real date; orders past 31 take the June time
        // instead.
        std::snprintf(day, sizeof day, "2026-05-%02d 12:00:00", i <= 31 ? i : 31);
        add_order("o" + std::to_string(i), i <= 31 ? day : "2026-06-01 00:00:00",
                  i % 2 ? "'c1'" : "NULL",
                  i == 1   ? "'e1'"
                  : i == 2 ? "'u9'"
                           : "'zz'");
    }
    // The second line names a technician who is not in the employees table, to see how a name that
    // cannot be found is reported.
    sql("INSERT INTO order_items (id, order_id, type, item_id, item_name, price, subtotal, "
        "technician_id, created_at) VALUES ('i1', 'o1', 'service', 's', '护理', 10, 10, 'e1', "
        "'2026-05-01 12:00:00'), ('i2', 'o1', 'service', 's', '护理', 10, 10, 'gone', "
        "'2026-05-01 12:00:00')");
    sql("INSERT INTO payments (id, order_id, method, amount, created_at) VALUES ('p1', 'o1', "
        "'cash', 10, '2026-05-01 12:00:00')");

    struct Case {
        // Arguments of one call and the numbers it must answer; rows is the length of the returned
        // page, not the total.
        Json args;
        std::int64_t total, page, per_page, total_pages, rows;
    };
    // Pages are rounded up: 41 orders at 20 a page make 3, the last with 1 row. A page below 1
    // becomes 1, perPage is held between 1 and 100, and a page past the end keeps its number but
    // has no rows. A range that does not split in two is ignored and lists all 41, while a space
    // after the comma still makes a range, one that matches nothing. In the last case c1 has days
    // 1, 3, 5, 7 and 9, so 5 orders at 2 a page make 3 pages.
    const Case cases[] = {
        {Json::object(), 41, 1, 20, 3, 20},
        {{{"page", 3}}, 41, 3, 20, 3, 1},
        {{{"page", 9}}, 41, 9, 20, 3, 0},
        {{{"page", 0}, {"perPage", 0}}, 41, 1, 1, 41, 1},
        {{{"page", -2}, {"perPage", 9999}}, 41, 1, 100, 1, 41},
        {{{"customerId", "c1"}}, 21, 1, 20, 2, 20},
        {{{"customerId", ""}}, 0, 1, 20, 0, 0},
        {{{"dateRange", "2026-05-01,2026-05-31"}}, 31, 1, 20, 2, 20},
        {{{"dateRange", "2026-05-31,2026-05-31"}, {"perPage", 50}}, 1, 1, 50, 1, 1},
        {{{"dateRange", "2026-05-31,2026-06-01"}}, 11, 1, 20, 1, 11},
        {{{"dateRange", "2026-05-01"}}, 41, 1, 20, 3, 20},
        {{{"dateRange", "2026-05-01,2026-05-02,2026-05-03"}}, 41, 1, 20, 3, 20},
        {{{"dateRange", "2026-05-01, 2026-05-31"}}, 0, 1, 20, 0, 0},
        {{{"customerId", "c1"},
          {"dateRange", "2026-05-01,2026-05-10"},
          {"perPage", 2},
          {"page", 2}},
         5,
         2,
         2,
         3,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        Json r = call_ok("get_orders", c.args.dump());
        EXPECT_EQ(r["total"], c.total);
        EXPECT_EQ(r["page"], c.page);
        EXPECT_EQ(r["per_page"], c.per_page);
        EXPECT_EQ(r["total_pages"], c.total_pages);
        EXPECT_EQ(r["data"].size(), static_cast<std::size_t>(c.rows));
    }
    auto answer = call("get_orders", R"({"perPage": 100})");
    // The raw text is compared because key order is part of the answer, and parsing into Json
    // sorts the keys.
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->starts_with(R"({"data":[{"order":{"id":)")) << answer->substr(0, 80);
    EXPECT_NE(answer->find(R"("total":41,"page":1,"per_page":100,"total_pages":1})"),
              std::string::npos);
    Json all = Json::parse(*answer);
    // Newest first; o32..o41 share a time, then o31 down to o1.
    EXPECT_EQ(all["data"][40]["order"]["id"], "o1");
    // With 41 rows on one page, index 40 is the oldest order, o1; 39 is o2 and 38 is o3.
    const Json& o1 = all["data"][40];
    EXPECT_EQ(o1["customer_name"], "王丽");
    EXPECT_EQ(o1["created_by_name"], "李技师");
    EXPECT_EQ(o1["has_signature"], false);
    EXPECT_EQ(o1["items"].size(), 2u);
    EXPECT_EQ(o1["payments"][0]["reference_no"], nullptr);
    // A technician who is not found leaves the name key out altogether; it is not written as null.
    for (const auto& i : o1["items"])
        EXPECT_EQ(i.contains("technician_name"), i["technician_id"] == "e1") << i;
    // The creator of o2 is an account, so its username stands in for an employee name. The creator
    // of o3 matches neither table and the key is left out, whereas a missing customer gives a null
    // customer_name.
    EXPECT_EQ(all["data"][39]["created_by_name"], "cashier9");
    EXPECT_EQ(all["data"][39]["customer_name"], nullptr);
    EXPECT_FALSE(all["data"][38].contains("created_by_name"));

    EXPECT_EQ(call_err("get_orders", R"({"page": "2"})"),
              "invalid args `page` for command `get_orders`: invalid type: string \"2\", "
              "expected i64");
}

TEST_F(OrderLookup, OneOrderAndItsSignatures) {
    add_customer("c1", "王丽");
    add_order("ord-1", "2026-05-01 12:00:00", "'c1'", "NULL");
    add_order("ord-12", "2026-05-01 12:00:00", "'c1'");
    // The column goes only after the inserts, which name it. From here on the commands must read
    // an orders table without created_by and report it as an empty string.
    sql("ALTER TABLE orders DROP COLUMN created_by");
    Json d = call_ok("get_order", R"({"id": "ord-1"})");
    EXPECT_EQ(d["order"]["created_by"], "");
    EXPECT_EQ(d["has_signature"], false);
    EXPECT_FALSE(d.contains("created_by_name"));
    EXPECT_EQ(call_err("get_order", R"({"id": "nope"})"),
              "Order not found: Query returned no rows");
    EXPECT_EQ(
        call_err("get_order", "{}"),
        "invalid args `id` for command `get_order`: command get_order missing required key id");

    // No folder at all.
    EXPECT_TRUE(call_ok("get_signature_base64", R"({"orderId": "ord-1"})").is_null());

    // Files of other orders, of a longer id and with the extension in capitals never count.
    write_file(sig_dir() / "ord-12_1.png", "other");
    write_file(sig_dir() / "ord-1.PNG", "caps");
    write_file(sig_dir() / "ord-1x.png", "prefix");
    write_file(sig_dir() / "ord-1_a.txt", "text");
    // Four files are in the folder and none belongs to ord-1, although each name starts with its
    // id.
    EXPECT_EQ(call_ok("get_order", R"({"id": "ord-1"})")["has_signature"], false);
    EXPECT_TRUE(call_ok("get_signature_base64", R"({"orderId": "ord-1"})").is_null());
    EXPECT_EQ(call_ok("get_order", R"({"id": "ord-12"})")["has_signature"], true);

    write_file(sig_dir() / "ord-1.png", "exact");
    EXPECT_EQ(call_ok("get_order", R"({"id": "ord-1"})")["has_signature"], true);
    EXPECT_EQ(call_ok("get_signature_base64", R"({"orderId": "ord-1"})"),
              "data:image/png;base64," + base64_encode("exact"));

    // Of two images the one written last is returned.
    write_file(sig_dir() / "ord-1_2.png", "second");
    // The times are set an hour apart because two quick writes could carry the same time and leave
    // the choice open.
    fs::last_write_time(sig_dir() / "ord-1.png",
                        fs::last_write_time(sig_dir() / "ord-1_2.png") - std::chrono::hours(1));
    EXPECT_EQ(call_ok("get_signature_base64", R"({"orderId": "ord-1"})"),
              "data:image/png;base64," + base64_encode("second"));
    Json list = call_ok("get_orders", "{}");
    // By now ord-1 has two images and ord-12 has one, so each listed order must show a signature.
    for (const auto& o : list["data"]) EXPECT_EQ(o["has_signature"], true) << o["order"]["id"];

    EXPECT_EQ(call_err("get_signature_base64", R"({"orderId": ""})"), "无效的订单ID");
}

// A name belongs to an order if it is the id followed by ".png", or the id, an underscore,
// anything or nothing, and ".png". The extension must be in lower case, and an empty id owns no
// file, so ".png" and "_x.png" are refused.
TEST(SignatureFiles, TheRuleOfOneOrdersImages) {
    using commands::order::is_signature_file_of;
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"a1.png", "a1", true},     {"a1_x.png", "a1", true},  {"a1_.png", "a1", true},
        {"a12_x.png", "a1", false}, {"a1x.png", "a1", false},  {"a1.PNG", "a1", false},
        {"a1_x.PNG", "a1", false},  {"b_a1.png", "a1", false}, {"a1", "a1", false},
        {".png", "", false},        {"_x.png", "", false},     {"a1.png.bak", "a1", false},
    };
    for (const auto& [name, id, expect] : cases)
        EXPECT_EQ(is_signature_file_of(name, id), expect) << name << " / " << id;
}

}  // namespace
}  // namespace pos::test
