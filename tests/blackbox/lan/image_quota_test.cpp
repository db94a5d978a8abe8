// The image quota of an account over every road that stores an image (route photos and
// signatures, the bridge's photos, avatars and product pictures): 200 files and 200 MiB in any
// 24 hours, kept in the store so that a restart forgets nothing; and the free-space floor of
// the data folder's disk, below which every road refuses every upload, the desktop's included.
// A refusal leaves the store and the folders as they were.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>

#include "core/base64.hpp"
#include "lan/routes_test_support.hpp"

namespace pos::test {
namespace {

namespace fs = std::filesystem;

const std::string kImagePng = std::string("\x89PNG\r\n\x1a\n", 8) + "image-bytes";
const std::string kImagePngUrl = "data:image/png;base64," + base64_encode(kImagePng);
constexpr const char* kQuotaText = "今日上传已达上限";
constexpr const char* kDiskText = "磁盘空间不足，已停止接收上传";

// Every file below a folder, by path.
std::vector<std::string> image_files_below(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) out.push_back(it->path().string());
    std::sort(out.begin(), out.end());
    return out;
}

class ImageQuota : public RoutesFixture {
  protected:
    void SetUp() override {
        RoutesFixture::SetUp();
        add_small_store();
        ensure_service();
        add_account("boss", "pw", {}, "admin");
        token_ = login("boss", "pw");
    }
    void TearDown() override {
        ::unsetenv("HARLUN_UPLOAD_FREE_SPACE_FLOOR");
        RoutesFixture::TearDown();
    }

    std::string account_of(const std::string& username) {
        return *conn().query_value<std::string>("SELECT id FROM user_accounts WHERE username = ?1",
                                                {username});
    }
    std::int64_t counted(const std::string& username) {
        return count("SELECT COUNT(*) FROM image_uploads WHERE account_id = ?1",
                     {account_of(username)});
    }
    std::int64_t counted_bytes(const std::string& username) {
        return count("SELECT COALESCE(SUM(bytes), 0) FROM image_uploads WHERE account_id = ?1",
                     {account_of(username)});
    }

    HttpResponse photo(const std::string& token) {
        const std::string form =
            "--XyZ\r\nContent-Disposition: form-data; name=\"customer_id\"\r\n\r\nc1"
            "\r\n--XyZ\r\nContent-Disposition: form-data; name=\"photo\"\r\n\r\n" +
            kImagePng + "\r\n--XyZ--\r\n";
        return http_request(port(), "POST", "/api/photos",
                            {bearer(token), "Content-Type: multipart/form-data; boundary=XyZ"},
                            form);
    }
    HttpResponse signature(const std::string& token) {
        // A fresh order each time: an order takes only a few signatures.
        std::string order = "o" + std::to_string(++orders_);
        exec(
            "INSERT INTO orders (id, order_no, created_by, created_at) VALUES (?1, ?1, 'e1', "
            "'2026-03-10')",
            {order});
        return post_json("/api/signatures",
                         Json{{"order_id", order}, {"image_data", kImagePngUrl}}.dump(),
                         {bearer(token)});
    }

    // One road that stores an image: how it is asked, whether its answer took the image, and
    // the bytes it counts.
    struct Road {
        std::string name;
        std::function<HttpResponse(const std::string& token)> upload;
        std::uint64_t bytes;
    };
    std::vector<Road> roads() {
        auto bridge_road = [this](std::string name, std::string command, std::function<Json()> args,
                                  std::uint64_t bytes) {
            return Road{std::move(name),
                        [this, command, args](const std::string& token) {
                            return bridge(token, command, args().dump());
                        },
                        bytes};
        };
        return {
            {"/api/photos", [this](const std::string& t) { return photo(t); }, kImagePng.size()},
            {"/api/signatures", [this](const std::string& t) { return signature(t); },
             kImagePng.size()},
            bridge_road(
                "upload_customer_photo", "upload_customer_photo",
                [] {
                    return Json{{"customerId", "c1"}, {"data", {{"image_data", kImagePngUrl}}}};
                },
                kImagePng.size()),
            bridge_road(
                "customer avatar (new)", "create_customer",
                [] {
                    return Json{{"data", {{"name", "新客"}, {"avatar", kImagePngUrl}}}};
                },
                kImagePngUrl.size()),
            bridge_road(
                "customer avatar", "update_customer",
                [] {
                    return Json{{"id", "c1"}, {"data", {{"avatar", kImagePngUrl}}}};
                },
                kImagePngUrl.size()),
            bridge_road(
                "employee avatar (new)", "create_employee",
                [] {
                    return Json{{"data", {{"name", "新员工"}, {"avatar", kImagePngUrl}}}};
                },
                kImagePngUrl.size()),
            bridge_road(
                "employee avatar", "update_employee",
                [] {
                    return Json{{"id", "e1"},
                                {"data", {{"name", "小王"}, {"avatar", kImagePngUrl}}}};
                },
                kImagePngUrl.size()),
            bridge_road(
                "product picture (new)", "create_product",
                [] {
                    return Json{{"data",
                                 {{"name", "面膜"},
                                  {"category", "c"},
                                  {"type", "product"},
                                  {"price", 10},
                                  {"image", kImagePngUrl}}}};
                },
                kImagePngUrl.size()),
            bridge_road(
                "product picture", "update_product",
                [] {
                    return Json{{"id", "svc"},
                                {"data",
                                 {{"name", "面部护理"},
                                  {"category", "c"},
                                  {"type", "service"},
                                  {"price", 100},
                                  {"image", kImagePngUrl}}}};
                },
                kImagePngUrl.size()),
        };
    }
    // Whether the answer is a success: the routes' {"success": true}, the bridge's value.
    static bool took(const HttpResponse& r) {
        if (r.status != 200) return false;
        Json j = Json::parse(r.body, nullptr, false);
        return j.is_object() && j.value("success", true) && !j.contains("error");
    }
    static std::string refusal(const HttpResponse& r) {
        Json j = Json::parse(r.body, nullptr, false);
        return j.is_object() ? j.value("error", std::string()) : std::string();
    }

    // What an upload could leave behind: the rows an image goes to, the count, the files.
    std::string stored() {
        std::string out = snapshot({"customer_photos", "customers", "employees", "products",
                                    "image_uploads", "operation_logs"});
        for (const auto& f : image_files_below(data_dir())) out += f + "\n";
        return out;
    }
    std::string images_stored() {
        std::string out;
        for (const char* sql :
             {"SELECT COUNT(*) FROM customer_photos", "SELECT COUNT(*) FROM image_uploads",
              "SELECT COUNT(*) FROM customers WHERE avatar IS NOT NULL",
              "SELECT COUNT(*) FROM employees WHERE avatar <> ''",
              "SELECT COUNT(*) FROM products WHERE image <> ''"})
            out += std::to_string(count(sql)) + " ";
        for (const auto& f : image_files_below(data_dir() / "photos")) out += f + "\n";
        for (const auto& f : image_files_below(data_dir() / "signatures")) out += f + "\n";
        for (const auto& f : image_files_below(data_dir() / "customer_photos")) out += f + "\n";
        return out;
    }

    std::string token_;
    int orders_ = 0;
};

TEST_F(ImageQuota, EveryRoadCountsAndTheQuotaHoldsAcrossARestart) {
    const auto all = roads();
    // Each road counts one file of its bytes against the account.
    std::int64_t files = 0;
    std::uint64_t bytes = 0;
    for (const auto& road : all) {
        SCOPED_TRACE(road.name);
        auto r = road.upload(token_);
        ASSERT_TRUE(took(r)) << r.status << " " << r.body;
        ++files;
        bytes += road.bytes;
        EXPECT_EQ(counted("boss"), files);
        EXPECT_EQ(static_cast<std::uint64_t>(counted_bytes("boss")), bytes);
    }
    // The count is the store's: a restart keeps it, and the photos fill the rest of the day.
    restart_server();
    token_ = login("boss", "pw");
    while (files < 200) {
        ASSERT_TRUE(took(photo(token_))) << files;
        ++files;
    }
    restart_server();
    token_ = login("boss", "pw");
    EXPECT_EQ(counted("boss"), 200);
    // The 201st is refused on every road, and nothing is stored.
    const auto before = images_stored();
    for (const auto& road : all) {
        SCOPED_TRACE(road.name);
        auto r = road.upload(token_);
        EXPECT_FALSE(took(r));
        EXPECT_EQ(refusal(r), kQuotaText) << r.body;
        if (road.name.starts_with("/api/")) {
            EXPECT_EQ(r.status, 429);
        }
    }
    EXPECT_EQ(images_stored(), before);
    // A write without an image is none of the quota's business.
    EXPECT_TRUE(took(bridge(token_, "update_customer",
                            Json{{"id", "c1"}, {"data", {{"notes", "常客"}}}}.dump())));
    // Another account has its own quota.
    add_account("clerk", "pw", {}, "admin");
    EXPECT_TRUE(took(photo(login("clerk", "pw"))));
    // The window rolls: a day after the first uploads, they count no more.
    fix_now("2026-03-11 10:00:01");
    EXPECT_TRUE(took(photo(token_)));
    EXPECT_EQ(counted("boss"), 1);
}

TEST_F(ImageQuota, TheBytesCountToo) {
    // What the last 24 hours brought leaves room for less than one more image.
    exec(
        "INSERT INTO image_uploads (account_id, bytes, created_at) VALUES (?1, ?2, "
        "'2026-03-10 09:00:00')",
        {account_of("boss"), static_cast<std::int64_t>(200LL * 1024 * 1024 - 10)});
    const auto before = images_stored();
    for (const auto& road : roads()) {
        SCOPED_TRACE(road.name);
        auto r = road.upload(token_);
        EXPECT_EQ(refusal(r), kQuotaText) << r.body;
    }
    EXPECT_EQ(images_stored(), before);
    // Older than a day, they count no more.
    exec("UPDATE image_uploads SET created_at = '2026-03-09 09:59:59'");
    EXPECT_TRUE(took(photo(token_)));
}

TEST_F(ImageQuota, BelowTheFreeSpaceFloorEveryRoadRefuses) {
    // A floor above the disk's real free space: the disk is "full".
    ASSERT_EQ(::setenv("HARLUN_UPLOAD_FREE_SPACE_FLOOR", "9223372036854775807", 1), 0);
    const auto before = stored();
    for (const auto& road : roads()) {
        SCOPED_TRACE(road.name);
        auto r = road.upload(token_);
        EXPECT_FALSE(took(r));
        EXPECT_EQ(refusal(r), kDiskText) << r.body;
        if (road.name.starts_with("/api/")) {
            EXPECT_EQ(r.status, 507);
        }
    }
    // The desktop has no quota, but the floor holds for it too.
    EXPECT_EQ(call_err("upload_customer_photo",
                       Json{{"customerId", "c1"}, {"data", {{"image_data", kImagePngUrl}}}}.dump()),
              kDiskText);
    EXPECT_EQ(stored(), before);
    // The store PC's page says so.
    Json status = call_ok("get_mobile_access_address");
    EXPECT_EQ(status["uploads_stopped"], true);
    // With room again, uploads are taken.
    ASSERT_EQ(::unsetenv("HARLUN_UPLOAD_FREE_SPACE_FLOOR"), 0);
    EXPECT_TRUE(took(photo(token_)));
    EXPECT_EQ(call_ok("get_mobile_access_address")["uploads_stopped"], false);
    call_ok("upload_customer_photo",
            Json{{"customerId", "c1"}, {"data", {{"image_data", kImagePngUrl}}}}.dump());
    // The desktop counts against no account.
    EXPECT_EQ(count("SELECT COUNT(*) FROM image_uploads"), 1);
}

}  // namespace
}  // namespace pos::test
