// The data scopes of order reads, signature and photo writes and appointment writes over the
// real LAN service: a record outside the caller's scope reads as an unknown one, a refused write
// changes neither the store nor the files, and uploads are images of a bounded size.
#include <gtest/gtest.h>

#include <fstream>

#include "core/base64.hpp"
#include "lan/routes_test_support.hpp"

namespace pos::test {
namespace {

namespace fs = std::filesystem;

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "image-bytes";
const std::string kJpeg = std::string("\xff\xd8\xff\xe0", 4) + "image-bytes";
const std::string kGif = "GIF89a-image-bytes";

std::size_t files_in(const fs::path& dir) {
    std::size_t n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) ++n;
    return n;
}

class ScopedRecords : public RoutesFixture {
  protected:
    void SetUp() override {
        RoutesFixture::SetUp();
        add_small_store();
        ensure_service();
        own_order_ = checkout(std::string("c1"), 100, std::string("e1"));
        other_order_ = checkout(std::string("c2"), 80, std::string("e2"));
        tech_ = login_role("tech", "role-technician", "e1");
    }
    fs::path signatures() const { return data_dir() / "signatures"; }
    HttpResponse sign(const std::string& token, const std::string& order_id,
                      const std::string& bytes) {
        Json body{{"order_id", order_id},
                  {"image_data", "data:image/png;base64," + base64_encode(bytes)}};
        return post_json("/api/signatures", body.dump(), {bearer(token)});
    }
    static Json refusal(const std::string& error) {
        return Json{{"success", false}, {"error", error}};
    }
    std::string own_order_, other_order_, tech_;
};

TEST_F(ScopedRecords, OrderReadsKeepToTheOrderScope) {
    // A signature on file for both orders, written by the desktop's side.
    fs::create_directories(signatures());
    std::ofstream(signatures() / (own_order_ + ".png")) << kPng;
    std::ofstream(signatures() / (other_order_ + ".png")) << kPng;

    // Another's order reads exactly as an order that does not exist.
    auto unknown = bridge(tech_, "get_order", R"({"id":"no-such-order"})");
    auto other = bridge(tech_, "get_order", Json{{"id", other_order_}}.dump());
    EXPECT_EQ(other.status, unknown.status);
    EXPECT_EQ(other.body, unknown.body);
    EXPECT_EQ(json(other)["success"], false);
    EXPECT_EQ(bridge_json(tech_, "get_order", Json{{"id", own_order_}}.dump())["order"]["id"],
              own_order_);

    EXPECT_EQ(bridge_json(tech_, "get_signature_base64", Json{{"orderId", other_order_}}.dump()),
              (Json{{"data", nullptr}}));
    EXPECT_EQ(bridge_json(tech_, "get_signature_base64", Json{{"order_id", "no-such"}}.dump()),
              (Json{{"data", nullptr}}));
    EXPECT_EQ(bridge_json(tech_, "get_signature_base64", Json{{"orderId", own_order_}}.dump()),
              (Json{{"data", "data:image/png;base64," + base64_encode(kPng)}}));

    auto hidden = get("/api/signatures/" + other_order_, {bearer(tech_)});
    EXPECT_EQ(hidden.status, 404);
    EXPECT_EQ(json(hidden), refusal("签名不存在"));
    EXPECT_EQ(get("/api/signatures/" + own_order_, {bearer(tech_)}).body, kPng);

    // A manager sees every order.
    std::string manager = login_role("manager", "role-manager");
    EXPECT_EQ(get("/api/signatures/" + other_order_, {bearer(manager)}).status, 200);
    EXPECT_EQ(bridge_json(manager, "get_order", Json{{"id", other_order_}}.dump())["order"]["id"],
              other_order_);
}

TEST_F(ScopedRecords, StockReferencesHideOrderIdsUnderOwnScope) {
    exec(
        "INSERT INTO inventory_records (id, product_id, type, quantity, before_quantity, "
        "after_quantity, reason, reference_id, operator_id, created_at) VALUES ('r1', 'svc', "
        "'out', 1, 5, 4, 'sale', ?1, 'e2', '2026-03-10 09:00:00')",
        {other_order_});
    // The account's default order scope is "own"; the manager's template says "all".
    add_account("stock", "pw-stock", {"mobile.access", "inventory.view"});
    std::string own = login("stock", "pw-stock");
    std::string all = login_role("manager", "role-manager");
    auto reference = [&](const std::string& token) {
        Json page = bridge_json(token, "get_stock_records");
        EXPECT_EQ(page["data"].size(), 1u) << page;
        return page["data"].empty() ? Json("none") : page["data"][0]["reference_id"];
    };
    EXPECT_TRUE(reference(own).is_null());
    EXPECT_EQ(reference(all), other_order_);
}

TEST_F(ScopedRecords, SignatureUploadsAreScopedBoundedWrites) {
    // Reading orders is not enough to sign one.
    std::string guest = json(post_json("/api/auth/guest", ""))["token"];
    auto r = sign(guest, own_order_, kPng);
    EXPECT_EQ(r.status, 403) << r.body;

    struct Case {
        std::string order;
        std::string bytes;
        int status;
        std::string error;
    } refused[] = {
        {other_order_, kPng, 404, "订单不存在"},  // out of scope, as unknown
        {"no-such-order", kPng, 404, "订单不存在"},
        {own_order_, kGif, 400, "图片格式不支持"},
        {own_order_, "", 400, "图片格式不支持"},
        {own_order_, kPng + std::string(2 * 1024 * 1024, 'x'), 413, "图片过大"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.error + " " + c.order);
        auto reply = sign(tech_, c.order, c.bytes);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_EQ(json(reply), refusal(c.error));
        EXPECT_EQ(files_in(signatures()), 0u);
    }
    // Exactly 2 MiB passes, JPEG as PNG; five signatures an order, then no more.
    std::string limit = kPng + std::string(2 * 1024 * 1024 - kPng.size(), 'x');
    ASSERT_EQ(sign(tech_, own_order_, limit).status, 200);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(sign(tech_, own_order_, kJpeg).status, 200) << i;
    auto sixth = sign(tech_, own_order_, kPng);
    EXPECT_EQ(sixth.status, 429);
    EXPECT_EQ(json(sixth), refusal("签字次数过多"));
    EXPECT_EQ(files_in(signatures()), 5u);
}

TEST_F(ScopedRecords, PhotoUploadsNeedTheCustomerInScope) {
    auto photos = [&] { return text_of("SELECT COUNT(*) || '' FROM customer_photos"); };
    auto upload = [&](const std::string& customer, const std::string& bytes) {
        Json args{{"customerId", customer},
                  {"data",
                   {{"image_data", "data:image/png;base64," + base64_encode(bytes)},
                    {"source", "mobile"}}}};
        return bridge(tech_, "upload_customer_photo", args.dump());
    };
    // c2 is served by e2 only: unknown to e1's technician, and nothing is stored.
    auto other = upload("c2", kPng);
    EXPECT_EQ(other.status, 200);
    EXPECT_EQ(json(other), (Json{{"error", "无效的客户编号"}})) << other.body;
    auto gif = upload("c1", kGif);
    EXPECT_EQ(gif.status, 400);
    EXPECT_EQ(json(gif), refusal("图片格式不支持"));
    // A technician holds no customer.edit, the bridge's key for a large body: not even read.
    auto big = upload("c1", kJpeg + std::string(5 * 1024 * 1024, 'x'));
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(big.body, "Failed to buffer the request body: length limit exceeded");
    EXPECT_EQ(photos(), "0");
    EXPECT_EQ(files_in(data_dir() / "customer_photos"), 0u);
    Json ok = json(upload("c1", kPng));
    EXPECT_EQ(ok["customer_id"], "c1") << ok;
    EXPECT_EQ(photos(), "1");

    // The photo route: the form names the customer, who must be in scope.
    const std::string type = "Content-Type: multipart/form-data; boundary=XyZ";
    auto form = [](const std::string& customer, const std::string& bytes) {
        std::string body;
        if (!customer.empty())
            body += "--XyZ\r\nContent-Disposition: form-data; name=\"customer_id\"\r\n\r\n" +
                    customer + "\r\n";
        return body + "--XyZ\r\nContent-Disposition: form-data; name=\"photo\"\r\n\r\n" + bytes +
               "\r\n--XyZ--\r\n";
    };
    struct Case {
        std::string customer, bytes;
        int status;
        std::string error;
    } cases[] = {
        {"c2", kPng, 404, "客户不存在"},
        {"", kPng, 404, "客户不存在"},
        {"c1", kGif, 400, "图片格式不支持"},
        {"c1", kPng + std::string(5 * 1024 * 1024, 'x'), 413, "图片过大"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.customer + " " + c.error);
        auto reply = http_request(port(), "POST", "/api/photos", {bearer(tech_), type},
                                  form(c.customer, c.bytes));
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_EQ(json(reply), refusal(c.error));
        EXPECT_EQ(files_in(data_dir() / "photos"), 0u);
    }
    auto stored =
        http_request(port(), "POST", "/api/photos", {bearer(tech_), type}, form("c1", kJpeg));
    EXPECT_EQ(stored.status, 200) << stored.body;
    EXPECT_EQ(files_in(data_dir() / "photos"), 1u);
}

TEST_F(ScopedRecords, AppointmentWritesKeepToTheAppointmentScope) {
    // e1's account with the three write keys; its appointment scope is the default "own".
    std::string id = add_account("writer", "pw-writer",
                                 {"mobile.access", "appointment.edit", "appointment.cancel"});
    exec("UPDATE user_accounts SET employee_id = 'e1' WHERE id = ?1", {id});
    std::string writer = login("writer", "pw-writer");
    std::string before = fingerprint();
    struct Case {
        std::string name, args, error;
    } refused[] = {
        // a2 is e2's: unknown to e1's technician.
        {"update_appointment", R"({"id":"a2","notes":"mine now"})", "预约不存在"},
        {"update_appointment_status", R"({"id":"a2","status":"cancelled"})", "预约不存在"},
        {"delete_appointment", R"({"id":"a2"})", "预约不存在"},
        // The own appointment cannot be handed to another technician.
        {"update_appointment", R"({"id":"a1","technician_id":"e2"})", "只能安排给自己的预约"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name + " " + c.args);
        auto r = bridge(writer, c.name, c.args);
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(json(r), refusal(c.error));
        EXPECT_EQ(fingerprint(), before);
    }
    // The own appointment, kept with its own technician, is written.
    EXPECT_EQ(bridge_json(writer, "update_appointment",
                          R"({"id":"a1","technician_id":"e1","notes":"ok"})"),
              (Json{{"success", true}}));
    EXPECT_EQ(text_of("SELECT notes FROM appointments WHERE id = 'a1'"), "ok");
    EXPECT_EQ(
        bridge_json(writer, "update_appointment_status", R"({"id":"a1","status":"confirmed"})"),
        (Json{{"success", true}}));
    // Scope "all" (the receptionist's template) writes any appointment.
    std::string desk = login_role("desk", "role-receptionist");
    EXPECT_EQ(bridge_json(desk, "update_appointment", R"({"id":"a2","technician_id":"e1"})"),
              (Json{{"success", true}}));
    EXPECT_EQ(text_of("SELECT technician_id FROM appointments WHERE id = 'a2'"), "e1");
}

TEST_F(ScopedRecords, SmallerMends) {
    // A checkout line of another type is refused, even for an account that may change prices.
    std::string manager = login_role("manager", "role-manager");
    std::string before = fingerprint();
    Json gift{
        {"data",
         {{"items", {{{"type", "gift"}, {"item_id", "svc"}, {"item_name", "x"}, {"price", 0}}}},
          {"payments", {{{"method", "cash"}, {"amount", 0}}}}}}};
    for (const std::string& token : {tech_, manager}) {
        auto r = bridge(token, "create_order", gift.dump());
        EXPECT_EQ(r.status, 403) << r.body;
        EXPECT_EQ(fingerprint(), before);
    }
    // A name without a rule runs for nobody, not even the wildcard key.
    add_account("root", "pw-root", {"*"});
    std::string root = login("root", "pw-root");
    auto unlisted = bridge(root, "no_such_command");
    EXPECT_EQ(unlisted.status, 403);
    EXPECT_EQ(json(unlisted), (Json{{"error", "没有权限执行该操作"}, {"success", false}}));

    // The backup folder is the store PC's to choose, and a device's backup commands act only
    // in the program's own backups folder.
    add_account("backup", "pw-backup", {"mobile.access", "settings.backup", "settings.access"});
    std::string backup = login("backup", "pw-backup");
    std::string stored = text_of("SELECT value FROM settings WHERE key = 'backup_path'");
    Json moved = bridge_json(backup, "update_setting", R"({"key":"backup_path","value":"/"})");
    EXPECT_TRUE(moved.contains("error")) << moved;
    EXPECT_EQ(text_of("SELECT value FROM settings WHERE key = 'backup_path'"), stored);

    fs::path elsewhere = data_dir() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::path file = elsewhere / "harlunai_backup_20260101_000000_manual.bak";
    std::ofstream(file) << "backup";
    set_setting("backup_path", elsewhere.string());
    auto deleted = bridge(backup, "delete_backup", Json{{"backupPath", file.string()}}.dump());
    EXPECT_EQ(json(deleted), refusal("只能操作本机备份目录内的备份文件")) << deleted.body;
    EXPECT_TRUE(fs::exists(file));
}

// Every write that names a customer, and the order and photo writes, keep to the caller's
// scopes: e1's clerk ("served" customers, "own" appointments and orders) may act on c1, whom e1
// served, and on nothing of c2's. Each refusal answers as the row answers for an unknown record
// and changes nothing; the same write on the clerk's own records goes through.
TEST_F(ScopedRecords, WritesKeepToTheCustomerOrderAndAppointmentScopes) {
    std::string id =
        add_account("clerk", "pw-clerk",
                    {"mobile.access", "customer.view", "customer.edit", "customer.delete",
                     "billing.view", "billing.create", "billing.collect", "billing.void",
                     "appointment.create", "appointment.edit"});
    exec("UPDATE user_accounts SET employee_id = 'e1' WHERE id = ?1", {id});
    exec(
        "INSERT INTO customer_photos (id, customer_id, file_name, file_path, created_at, "
        "updated_at) VALUES ('p1', 'c1', 'a.png', 'photos/a.png', 't', 't'), ('p2', 'c2', "
        "'b.png', 'photos/b.png', 't', 't')");
    // a3: c1's booking with e2, outside the clerk's "own" appointments.
    exec(
        "INSERT INTO appointments (id, customer_id, technician_id, appointment_time, duration, "
        "status, created_at, updated_at) VALUES ('a3', 'c1', 'e2', '2024-05-03 10:00:00', 60, "
        "'pending', 't', 't')");
    std::string clerk = login("clerk", "pw-clerk");
    auto sale = [](const std::string& customer) {
        Json data{{"customer_id", customer},
                  {"items",
                   {{{"type", "service"},
                     {"item_id", "svc"},
                     {"item_name", "面部护理"},
                     {"price", 100}}}},
                  {"payments", {{{"method", "cash"}, {"amount", 100}}}}};
        return Json{{"data", data}}.dump();
    };
    auto paying = [&](const std::string& customer, const char* key, const std::string& appt) {
        Json args = Json::parse(sale(customer));
        args[key] = appt;
        return args.dump();
    };
    auto booking = [](const std::string& customer, const std::string& technician) {
        return Json{{"data",
                     {{"customer_id", customer},
                      {"technician_id", technician},
                      {"appointment_time", "2026-03-11 10:00"},
                      {"duration", 60}}}}
            .dump();
    };
    auto answer_for = [&](const std::string& name, const std::string& args) {
        return json(bridge(clerk, name, args));
    };
    // (The answers for unknown records are taken first: an unknown update still logs.)
    struct Case {
        std::string name, args;
        Json expected;
    } refused[] = {
        {"create_order", sale("c2"), Json{{"error", "客户不存在"}}},
        {"create_order", paying("c1", "appointment_id", "a3"), Json{{"error", "预约不存在"}}},
        {"create_order", paying("c1", "appointmentId", "a3"), Json{{"error", "预约不存在"}}},
        {"create_appointment", booking("c2", "e1"), Json{{"error", "客户不存在"}}},
        {"create_appointment", booking("c1", "e2"), Json{{"error", "只能安排给自己的预约"}}},
        {"update_appointment", R"({"id":"a1","customer_id":"c2"})", refusal("客户不存在")},
        {"update_customer", R"({"id":"c2","data":{"name":"改名"}})", Json{{"error", "客户不存在"}}},
        {"delete_customer", R"({"id":"c2"})", refusal("客户不存在")},
        // Out of scope reads exactly as unknown.
        {"delete_customer_photo", R"({"photoId":"p2"})",
         answer_for("delete_customer_photo", R"({"photoId":"nothing"})")},
        {"void_order", Json{{"id", other_order_}}.dump(),
         answer_for("void_order", R"({"id":"no-such-order"})")},
        {"get_available_coupons", R"({"customer_id":"c2"})",
         answer_for("get_available_coupons", R"({"customer_id":"nobody"})")},
    };
    const std::string store = fingerprint();
    const std::string photos = text_of("SELECT group_concat(id) FROM customer_photos");
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name + " " + c.args);
        auto r = bridge(clerk, c.name, c.args);
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(json(r), c.expected);
        EXPECT_EQ(fingerprint(), store);
        EXPECT_EQ(text_of("SELECT group_concat(id) FROM customer_photos"), photos);
    }
    EXPECT_EQ(text_of("SELECT status FROM orders WHERE id = ?1", {other_order_}), "completed");

    // The same writes on the clerk's own customer, appointment and order.
    EXPECT_TRUE(bridge_json(clerk, "create_order", sale("c1")).contains("order"));
    EXPECT_EQ(text_of("SELECT status FROM appointments WHERE id = 'a3'"), "pending");
    EXPECT_TRUE(
        bridge_json(clerk, "create_order", paying("c1", "appointment_id", "a1")).contains("order"));
    EXPECT_EQ(text_of("SELECT status FROM appointments WHERE id = 'a1'"), "completed");
    EXPECT_TRUE(bridge_json(clerk, "create_appointment", booking("c1", "e1")).contains("id"));
    EXPECT_EQ(
        bridge_json(clerk, "update_customer", R"({"id":"c1","data":{"name":"林女士"}})")["name"],
        "林女士");
    EXPECT_EQ(bridge_json(clerk, "delete_customer_photo", R"({"photoId":"p1"})"),
              (Json{{"success", true}}));
    EXPECT_EQ(bridge_json(clerk, "void_order", Json{{"id", own_order_}}.dump()),
              (Json{{"success", true}}));
    EXPECT_EQ(text_of("SELECT status FROM orders WHERE id = ?1", {own_order_}), "voided");

    // Scope "none" (the trainee's template) charges no customer at all; a walk-in still sells.
    exec(
        "INSERT INTO account_data_scopes (id, account_id, scope_key, scope_value) VALUES "
        "('s-clerk', ?1, 'customer_scope', 'none')",
        {id});
    clerk = login("clerk", "pw-clerk");
    EXPECT_EQ(bridge_json(clerk, "create_order", sale("c1")), (Json{{"error", "客户不存在"}}));
    Json walk_in = Json::parse(sale("c1"));
    walk_in["data"].erase("customer_id");
    EXPECT_TRUE(bridge_json(clerk, "create_order", walk_in.dump()).contains("order"));
}

}  // namespace
}  // namespace pos::test
