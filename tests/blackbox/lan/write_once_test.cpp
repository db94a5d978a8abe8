// A device's write is done once, over the real LAN server: a checkout, a signature and a photo
// whose device left before reading the answer are retried with the same Idempotency-Key and
// leave one write and the first answer; the same key with another request is refused and
// changes nothing; another key, another account or no key writes again; a failed write keeps
// nothing, so its retry runs; a key outside its bounds is refused before any work. Only writes
// keep keys, and what they keep is bounded: a read's key and a guest's are not kept (nor take
// the write lock), an account keeps at most so many answers a day, nothing is kept below the
// disk's floor, and day-old answers go within the hour.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "core/base64.hpp"
#include "core/clock.hpp"
#include "db/image_quota.hpp"
#include "lan/bridge_test_support.hpp"
#include "lan/idempotency.hpp"

namespace pos::test {
namespace {

namespace fs = std::filesystem;

const Json kOtherRequest = {{"success", false}, {"error", "请求编号已用于其他内容"}};

std::string key_header(const std::string& key) {
    return "Idempotency-Key: " + key;
}

std::size_t files_in(const fs::path& dir) {
    std::error_code ec;
    std::size_t n = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

class WriteOnce : public BridgeFixture {
  protected:
    void SetUp() override {
        BridgeFixture::SetUp();
        add_small_store();
        exec(
            "UPDATE customers SET balance = 500 WHERE id = 'c1';"
            "INSERT INTO products (id, name, category, type, price, stock_quantity, created_at, "
            "updated_at) VALUES ('svc1', '面部护理', 'c', 'service', 100, NULL, '2024-01-01', "
            "'2024-01-01');"
            "INSERT INTO orders (id, order_no, created_by, created_at) VALUES ('o1', 'o1', 'e1', "
            "'2026-03-10')");
        token_ = login_role("desk", "role-manager", "e1");
    }

    // A member's sale of the service paid from the stored balance.
    static std::string sale(double price, double paid) {
        Json data{
            {"customer_id", "c1"},
            {"items", Json::array({line("service", "svc1", price, {{"technician_id", "e1"}})})},
            {"payments", Json::array({{{"method", "balance"}, {"amount", paid}}})}};
        return Json{{"command", "create_order"}, {"args", {{"data", data}}}}.dump();
    }

    std::vector<std::string> headers(const std::optional<std::string>& key,
                                     const std::string& token = "") const {
        std::vector<std::string> h{bearer(token.empty() ? token_ : token),
                                   "Content-Type: application/json"};
        if (key) h.push_back(key_header(*key));
        return h;
    }

    HttpResponse send(const std::string& path, const std::string& body,
                      const std::optional<std::string>& key, const std::string& token = "",
                      const std::string& type = "application/json") {
        auto h = headers(key, token);
        h[1] = "Content-Type: " + type;
        return http_request(port(), "POST", path, h, body);
    }

    // The device sends the request and leaves; its retry with the same key waits out the
    // first run (409 while it still runs) and gets the answer.
    HttpResponse leave_then_retry(const std::string& path, const std::string& body,
                                  const std::string& key,
                                  const std::string& type = "application/json") {
        auto h = headers(key);
        h[1] = "Content-Type: " + type;
        http_send_and_leave(port(), "POST", path, h, body);
        for (;;) {
            auto r = http_request(port(), "POST", path, h, body);
            if (r.status != 409) return r;
            EXPECT_EQ(json(r), (Json{{"success", false}, {"error", "请求正在处理，请稍后"}}));
            std::this_thread::yield();
        }
    }

    std::string money() {
        return std::to_string(count("SELECT COUNT(*) FROM orders")) + " orders, " +
               std::to_string(count("SELECT COUNT(*) FROM payments")) + " payments, balance " +
               text_of("SELECT CAST(balance AS TEXT) FROM customers WHERE id = 'c1'");
    }

    std::string account_of(const std::string& username) {
        return text_of("SELECT id FROM user_accounts WHERE username = ?1", {username});
    }
    std::int64_t kept(const std::string& account = "") {
        if (account.empty()) return count("SELECT COUNT(*) FROM device_request_keys");
        return count("SELECT COUNT(*) FROM device_request_keys WHERE account_id = ?1", {account});
    }
    std::string kept_keys() {
        return text_of(
            "SELECT COALESCE(group_concat(request_key), '') FROM (SELECT request_key FROM "
            "device_request_keys ORDER BY request_key)");
    }
    // n answers kept for the account at the given time, of `bytes` bytes each.
    void add_kept(const std::string& account, int n, const DateTime& at, std::int64_t bytes = 2) {
        exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2) "
            "INSERT INTO device_request_keys (account_id, request_key, command, request_hash, "
            "status, content_type, body, created_at, body_bytes) SELECT ?1, 'old-' || ?3 || '-' "
            "|| i, 'create_order', 'h', 200, 'application/json', substr(hex(zeroblob((?4 + 1) / "
            "2)), 1, ?4), ?3, ?4 FROM n",
            {account, static_cast<std::int64_t>(n), at.text(), bytes});
    }
    // The store's files as the disk holds them.
    std::uintmax_t store_bytes() {
        std::error_code ec;
        std::uintmax_t wal = fs::file_size(fs::path(db_file().string() + "-wal"), ec);
        return fs::file_size(db_file()) + (ec ? 0 : wal);
    }
    static int occurrences(const std::string& text, const std::string& part) {
        int n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }

    std::string token_;
};

TEST_F(WriteOnce, ARetriedCheckoutChargesOnceAndAnswersAsFirst) {
    const std::string cart = sale(100, 100);
    auto first = leave_then_retry("/api/bridge", cart, "cart-1");
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(money(), "2 orders, 1 payments, balance 400.0");
    // The answer names the one order stored and is the one kept with the key.
    std::string order = json(first)["order"]["id"];
    EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE id = ?1", {order}), 1);
    EXPECT_EQ(text_of("SELECT body FROM device_request_keys WHERE request_key = 'cart-1'"),
              first.body);

    // Every later retry answers the same bytes and changes nothing.
    auto again = send("/api/bridge", cart, "cart-1");
    EXPECT_EQ(again.status, first.status);
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(again.header("content-type"), first.header("content-type"));
    EXPECT_EQ(money(), "2 orders, 1 payments, balance 400.0");

    // The same key with another cart is refused, whether the cart or the command differs.
    for (const std::string& other :
         {sale(100, 90), sale(90, 90),
          Json{{"command", "create_customer"}, {"args", {{"data", {{"name", "新客"}}}}}}.dump()}) {
        auto r = send("/api/bridge", other, "cart-1");
        EXPECT_EQ(r.status, 422) << other;
        EXPECT_EQ(json(r), kOtherRequest);
    }
    EXPECT_EQ(money(), "2 orders, 1 payments, balance 400.0");
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 3);

    // Another key is another cart; without a key every request writes, as before.
    auto second = send("/api/bridge", cart, "cart-2");
    ASSERT_EQ(second.status, 200) << second.body;
    EXPECT_NE(json(second)["order"]["id"], order);
    EXPECT_EQ(money(), "3 orders, 2 payments, balance 300.0");
    ASSERT_EQ(send("/api/bridge", cart, std::nullopt).status, 200);
    ASSERT_EQ(send("/api/bridge", cart, std::nullopt).status, 200);
    EXPECT_EQ(money(), "5 orders, 4 payments, balance 100.0");

    // Keys are the account's own: another device's same key is its own cart.
    std::string boss = login_role("boss", "role-manager", "e2");
    auto theirs = send("/api/bridge", cart, "cart-1", boss);
    ASSERT_EQ(theirs.status, 200) << theirs.body;
    EXPECT_NE(json(theirs)["order"]["id"], order);
    EXPECT_EQ(money(), "6 orders, 5 payments, balance 0.0");
}

TEST_F(WriteOnce, AFailedWriteKeepsNothingAndAnExpiredKeyRunsAgain) {
    // More than the balance: refused, nothing kept, so the same request may run again.
    const std::string cart = sale(600, 600);
    for (int i = 0; i < 2; ++i) {
        auto r = send("/api/bridge", cart, "cart-x");
        EXPECT_EQ(r.status, 200) << r.body;  // the checkout's own refusal form
        EXPECT_TRUE(json(r).contains("error")) << r.body;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM device_request_keys"), 0);
    EXPECT_EQ(money(), "1 orders, 0 payments, balance 500.0");
    exec("UPDATE customers SET balance = 700 WHERE id = 'c1'");
    auto paid = send("/api/bridge", cart, "cart-x");
    ASSERT_EQ(paid.status, 200) << paid.body;
    EXPECT_TRUE(json(paid).contains("order")) << paid.body;
    EXPECT_EQ(money(), "2 orders, 1 payments, balance 100.0");

    // An answer older than a day no longer counts: the key is free again.
    exec("UPDATE device_request_keys SET created_at = '2000-01-01 00:00:00'");
    exec("UPDATE customers SET balance = 700 WHERE id = 'c1'");
    ASSERT_EQ(send("/api/bridge", cart, "cart-x").status, 200);
    EXPECT_EQ(money(), "3 orders, 2 payments, balance 100.0");
    EXPECT_EQ(count("SELECT COUNT(*) FROM device_request_keys"), 1);
}

TEST_F(WriteOnce, AKeyOutsideItsBoundsIsRefusedBeforeAnyWork) {
    const std::string cart = sale(100, 100);
    for (const std::string& key :
         {std::string(129, 'k'), std::string("a b"), std::string("键"), std::string("")}) {
        auto r = send("/api/bridge", cart, key);
        EXPECT_EQ(r.status, 400) << key;
        EXPECT_EQ(json(r), (Json{{"success", false}, {"error", "请求编号无效"}})) << key;
        auto s = send("/api/signatures", R"({"order_id":"o1","image_data":"x"})", key);
        EXPECT_EQ(s.status, 400) << key;
    }
    EXPECT_EQ(money(), "1 orders, 0 payments, balance 500.0");
    ASSERT_EQ(send("/api/bridge", cart, std::string(128, 'k')).status, 200);
    EXPECT_EQ(money(), "2 orders, 1 payments, balance 400.0");
}

TEST_F(WriteOnce, TheBridgesOwnReadsKeepNoAnswer) {
    // A read answered by the bridge's own query is read afresh whatever key it carries.
    auto read = [&](const std::string& id) {
        return send("/api/bridge", Json{{"command", "get_customer"}, {"args", {{"id", id}}}}.dump(),
                    "read-1");
    };
    auto first = read("c1");
    ASSERT_EQ(first.status, 200) << first.body;
    exec("UPDATE customers SET name = '林女士' WHERE id = 'c1'");
    EXPECT_EQ(json(read("c1"))["name"], "林女士");
    EXPECT_EQ(read("c2").status, 200);
    EXPECT_EQ(count("SELECT COUNT(*) FROM device_request_keys"), 0);
}

TEST_F(WriteOnce, RetriedSignaturesAndPhotosStoreOneFile) {
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "signature-bytes";
    auto signature = [&](const std::string& bytes) {
        return Json{{"order_id", "o1"}, {"image_data", base64_encode(bytes)}}.dump();
    };
    auto photo = [&](const std::string& bytes) {
        return "--XyZ\r\nContent-Disposition: form-data; name=\"customer_id\"\r\n\r\nc1\r\n"
               "--XyZ\r\nContent-Disposition: form-data; name=\"photo\"\r\n\r\n" +
               bytes + "\r\n--XyZ--\r\n";
    };
    struct Case {
        std::string path;
        std::function<std::string(const std::string&)> body;
        std::string type;
        fs::path dir;
    } cases[] = {
        {"/api/signatures", signature, "application/json", data_dir() / "signatures"},
        {"/api/photos", photo, "multipart/form-data; boundary=XyZ", data_dir() / "photos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string body = c.body(png);
        auto first = leave_then_retry(c.path, body, "pic-1" + c.path, c.type);
        ASSERT_EQ(first.status, 200) << first.body;
        EXPECT_EQ(files_in(c.dir), 1u);
        auto again = send(c.path, body, "pic-1" + c.path, "", c.type);
        EXPECT_EQ(again.status, 200);
        EXPECT_EQ(again.body, first.body);
        EXPECT_EQ(files_in(c.dir), 1u);

        auto other = send(c.path, c.body(png + "-other"), "pic-1" + c.path, "", c.type);
        EXPECT_EQ(other.status, 422);
        EXPECT_EQ(json(other), kOtherRequest);
        EXPECT_EQ(files_in(c.dir), 1u);

        ASSERT_EQ(send(c.path, body, "pic-2" + c.path, "", c.type).status, 200);
        EXPECT_EQ(files_in(c.dir), 2u);
        ASSERT_EQ(send(c.path, body, std::nullopt, "", c.type).status, 200);
        EXPECT_EQ(files_in(c.dir), 3u);
    }
    // A key used for a signature is not a photo's.
    auto crossed = send("/api/photos", photo(png), "pic-1/api/signatures", "",
                        "multipart/form-data; boundary=XyZ");
    EXPECT_EQ(crossed.status, 422);
    EXPECT_EQ(files_in(data_dir() / "photos"), 3u);
}

// A guest's and a trainee's keyed reads are run as plain reads: a thousand leave no answer and
// not a byte more on the disk, and they answer while another connection holds the write lock.
TEST_F(WriteOnce, KeyedReadsKeepNothingAndTakeNoWriteLock) {
    set_fixed_now(now_local());  // no hourly note of a session's use in between
    const std::string trainee = login_role("learner", "role-trainee", "e1");
    auto g = http_request(port(), "POST", "/api/auth/guest");
    ASSERT_EQ(g.status, 200) << g.body;
    const std::string guest = json(g)["token"];
    struct Reader {
        std::string label;
        std::string token;
        std::vector<std::pair<std::string, Json>> reads;
    };
    const std::vector<Reader> readers{
        {"guest",
         guest,
         {{"get_employees", Json::object()},
          {"get_product_categories", Json::object()},
          {"get_today_summary", Json::object()}}},
        {"trainee",
         trainee,
         {{"get_employees", Json::object()}, {"get_appointment", Json{{"id", "a1"}}}}},
    };
    auto read = [&](const Reader& r, std::size_t i, const std::optional<std::string>& key) {
        const auto& [name, args] = r.reads[i % r.reads.size()];
        auto reply =
            send("/api/bridge", Json{{"command", name}, {"args", args}}.dump(), key, r.token);
        EXPECT_EQ(reply.status, 200) << r.label << " " << name << " " << reply.body;
        EXPECT_FALSE(json(reply).contains("error")) << r.label << " " << name << reply.body;
        return reply.status == 200;
    };
    // The first use of each session is noted; nothing after it is written.
    for (const auto& r : readers)
        for (std::size_t i = 0; i < r.reads.size(); ++i) ASSERT_TRUE(read(r, i, std::nullopt));
    const std::uintmax_t bytes = store_bytes();
    const std::string before = snapshot({"connected_devices", "orders"});
    for (const auto& r : readers)
        for (std::size_t i = 0; i < 1000; ++i)
            ASSERT_TRUE(read(r, i, r.label + "-read-" + std::to_string(i)));
    EXPECT_EQ(kept(), 0);
    EXPECT_EQ(store_bytes(), bytes);
    EXPECT_EQ(snapshot({"connected_devices", "orders"}), before);

    // A keyed read waits for no writer (a short wait makes a read that did fail at once).
    db::Connection holder = conn();
    exec(holder, "BEGIN IMMEDIATE");
    {
        LongLockWait short_wait(std::chrono::milliseconds(50));  // sets any wait, not only long
        for (const auto& r : readers)
            for (std::size_t i = 0; i < r.reads.size(); ++i)
                EXPECT_TRUE(read(r, i, r.label + "-held-" + std::to_string(i)));
    }
    exec(holder, "ROLLBACK");
    EXPECT_EQ(kept(), 0);
}

// An account keeps at most 1,000 answers and 16 MiB in any 24 hours; past that its writes still
// run, once each, without their answers kept, and the service says so in one line. Another
// account keeps its own, and as the day rolls on the account keeps answers again.
TEST_F(WriteOnce, KeptAnswersAreBoundedPerAccountInAnyDay) {
    const DateTime t = now_local();
    set_fixed_now(t);
    const std::string desk = account_of("desk");
    add_kept(desk, 999, t.plus_seconds(-3600));
    const std::string cart = sale(10, 10);
    auto first = send("/api/bridge", cart, "cap-1");
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(kept(desk), 1000);

    testing::internal::CaptureStderr();
    for (const char* key : {"cap-2", "cap-3", "cap-4"}) {
        auto r = send("/api/bridge", cart, key);
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_TRUE(json(r).contains("order")) << r.body;
    }
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(logged, "reached its bound of kept answers"), 1) << logged;
    EXPECT_EQ(kept(desk), 1000);
    EXPECT_EQ(money(), "5 orders, 4 payments, balance 460.0");
    // What was kept still answers its retry.
    EXPECT_EQ(send("/api/bridge", cart, "cap-1").body, first.body);
    EXPECT_EQ(money(), "5 orders, 4 payments, balance 460.0");

    std::string boss = login_role("boss", "role-manager", "e2");
    ASSERT_EQ(send("/api/bridge", cart, "cap-2", boss).status, 200);
    EXPECT_EQ(kept(account_of("boss")), 1);

    // A day after the 999, they no longer count: the next answer is kept.
    set_fixed_now(t.plus_seconds(23 * 3600 + 1));
    ASSERT_EQ(send("/api/bridge", cart, "cap-5").status, 200);
    EXPECT_EQ(count("SELECT COUNT(*) FROM device_request_keys WHERE request_key = 'cap-5'"), 1);

    // The bytes: answers of the last day that leave less than this answer's size unkept it.
    const std::int64_t used = count(
        "SELECT SUM(body_bytes) FROM device_request_keys WHERE account_id = ?1 "
        "AND created_at >= ?2",
        {desk, t.plus_seconds(-3600 + 1).text()});
    add_kept(desk, 1, now_local(), lan::kKeptBytesPerDay - used - 100);
    const std::int64_t rows = kept(desk);
    ASSERT_EQ(send("/api/bridge", cart, "cap-6").status, 200);
    EXPECT_EQ(kept(desk), rows);
    EXPECT_EQ(money(), "8 orders, 7 payments, balance 430.0");
}

// Day-old answers go once the oldest is an hour past its day, read on the store's clock: on
// the next keyed write, and on the service's own round when nobody writes.
TEST_F(WriteOnce, DayOldAnswersGoWithinTheHourOnTheStoreClock) {
    const DateTime t = now_local();
    set_fixed_now(t);
    const std::string desk = account_of("desk");
    exec("DELETE FROM device_request_keys");
    add_kept(desk, 1, t.plus_seconds(-(24 * 3600 + 59 * 60)));  // a day and 59 minutes old
    add_kept(desk, 1, t.plus_seconds(-3600));
    const std::string cart = sale(10, 10);
    ASSERT_EQ(send("/api/bridge", cart, "p-1").status, 200);
    EXPECT_EQ(kept(), 3);  // not yet an hour past its day

    set_fixed_now(t.plus_seconds(61));
    ASSERT_EQ(send("/api/bridge", cart, "p-2").status, 200);
    EXPECT_EQ(kept(), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM device_request_keys WHERE created_at < ?1",
                    {t.plus_seconds(61 - 24 * 3600).text()}),
              0);

    // Without any write, the service's periodic round removes them.
    options_.session_check_period = std::chrono::milliseconds(5);
    restart_server();
    set_fixed_now(t.plus_days(2));
    while (kept() > 0) std::this_thread::yield();
    EXPECT_EQ(kept(), 0);
}

// Below the disk's free-space floor a keyed write still runs and keeps no answer (one line
// says so), uploads are refused as before, and the checkout goes on; once the disk has room
// again, answers are kept.
TEST_F(WriteOnce, BelowTheDiskFloorWritesRunWithoutKeptAnswers) {
    setenv("HARLUN_UPLOAD_FREE_SPACE_FLOOR", "9999999999999999999", 1);
    const std::string cart = sale(100, 100);
    testing::internal::CaptureStderr();
    for (const std::optional<std::string>& key :
         {std::optional<std::string>("low-1"), std::optional<std::string>("low-2"),
          std::optional<std::string>()}) {
        auto r = send("/api/bridge", cart, key);
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_TRUE(json(r).contains("order")) << r.body;
    }
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(logged, "below its free-space floor"), 1) << logged;
    EXPECT_EQ(kept(), 0);
    EXPECT_EQ(money(), "4 orders, 3 payments, balance 200.0");
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "signature-bytes";
    auto signature =
        send("/api/signatures", Json{{"order_id", "o1"}, {"image_data", base64_encode(png)}}.dump(),
             "low-sig");
    EXPECT_NE(signature.body.find(db::kDiskSpaceLow), std::string::npos) << signature.body;
    EXPECT_EQ(files_in(data_dir() / "signatures"), 0u);
    EXPECT_EQ(kept(), 0);

    unsetenv("HARLUN_UPLOAD_FREE_SPACE_FLOOR");
    ASSERT_EQ(send("/api/bridge", cart, "low-3").status, 200);
    EXPECT_EQ(kept_keys(), "low-3");
    EXPECT_EQ(money(), "5 orders, 4 payments, balance 100.0");
}

// What a service told is its own: a restarted service tells the disk's floor again at its first
// keyed write, though the floor never ended meanwhile.
TEST_F(WriteOnce, ARestartedServiceTellsTheDiskFloorAgain) {
    setenv("HARLUN_UPLOAD_FREE_SPACE_FLOOR", "9999999999999999999", 1);
    const std::string cart = sale(10, 10);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        if (run > 0) {
            restart_server();
            token_ = login("desk", "pw-desk");
        }
        testing::internal::CaptureStderr();
        for (const char* key : {"low-a", "low-b"})
            ASSERT_EQ(send("/api/bridge", cart, std::string(key) + std::to_string(run)).status,
                      200);
        const std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_EQ(occurrences(logged, "below its free-space floor"), 1) << logged;
    }
    unsetenv("HARLUN_UPLOAD_FREE_SPACE_FLOOR");
    EXPECT_EQ(kept(), 0);
}

}  // namespace
}  // namespace pos::test
