/*
 * Checks strict base64 decoding and then the life of customer photos, comparing the database rows
 * with the files on disk at each step. An upload decodes its image text, writes a file in the
 * customer's folder under customer_photos and inserts a row with the relative path; the list reads
 * the file back through that path as a data URL, and a delete removes both. The fixture's helpers
 * turn a failed upload into text starting with "ERR ", so success and failure can be compared as
 * strings. The last test covers a separate folder, photos, whose old files are removed unless a
 * record names them.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "commands/customer/customer.hpp"
#include "core/base64.hpp"
#include "customer_fixture.hpp"
#include "shape.hpp"

namespace pos::test {
namespace {

namespace fs = std::filesystem;

TEST(StrictBase64, FaultsAreReportedInTheReferenceOrder) {
    // The error names the byte value and its offset. In "AB==" the symbol B (66) is 000001, and
    // its low four bits belong to no output byte, so they must be zero. Bad symbols are not always
    // reported left to right: for "A\nAAAAAA\n" the leftover ninth character at offset 8 is named
    // before the newline at offset 1.
    struct Case {
        const char* in;
        const char* result;  // decoded bytes, or the failure text
        bool ok;
    } cases[] = {
        {"", "", true},
        {"aGVsbG8=", "hello", true},
        {"AAA=", "", true},
        {"AB==", "Invalid last symbol 66, offset 1.", false},
        {"AAB=", "Invalid last symbol 66, offset 2.", false},
        {"AAA", "Invalid padding", false},
        {"AA", "Invalid padding", false},
        {"AA=", "Invalid padding", false},
        {"A", "Invalid input length: 1", false},
        {"AAAAA", "Invalid input length: 5", false},
        {"A===", "Invalid symbol 61, offset 1.", false},
        {"====", "Invalid symbol 61, offset 0.", false},
        {"AAAA====", "Invalid symbol 61, offset 4.", false},
        {"AAA==", "Invalid symbol 61, offset 3.", false},
        {"AA==AAAA", "Invalid symbol 61, offset 2.", false},
        {"AB=C", "Invalid symbol 61, offset 2.", false},
        {"AAAAA=", "Invalid symbol 61, offset 5.", false},
        {"AAAA\nAAAA", "Invalid symbol 10, offset 4.", false},
        {"A\nAAAAAA\n", "Invalid symbol 10, offset 8.", false},
        {"AAAA AAA", "Invalid symbol 32, offset 4.", false},
        {"AAAA-_==", "Invalid symbol 45, offset 4.", false},
    };
    for (const auto& cs : cases) {
        auto r = base64_decode_strict(cs.in);
        EXPECT_EQ(r.has_value(), cs.ok) << cs.in;
        if (cs.ok && r) {
            // `result` is a C string and ends at its first zero byte, so it cannot hold the two
            // zero bytes that "AAA=" decodes to. This input gets its own comparison.
            if (std::string_view(cs.in) == "AAA=")
                EXPECT_EQ(*r, std::string(2, '\0'));
            else
                EXPECT_EQ(*r, cs.result) << cs.in;
        }
        // Reads the error only if there is one; a wrong success has already been recorded by the
        // EXPECT_EQ above.
        if (!cs.ok && !r) {
            EXPECT_EQ(r.error(), cs.result) << cs.in;
        }
    }
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    // Lengths 0 to 6 cover the empty input and every remainder modulo three, so encodings with no,
    // one and two padding signs are all decoded again.
    for (std::size_t n = 0; n < 7; ++n) {
        auto back = base64_decode_strict(base64_encode(all.substr(0, n)));
        ASSERT_TRUE(back) << n;
        EXPECT_EQ(*back, all.substr(0, n));
    }
    // The full string carries each of the 256 byte values through a round trip.
    EXPECT_EQ(*base64_decode_strict(base64_encode(all)), all);
}

// Starts with one customer, c-1, and no photos. The helpers go through the same commands as a
// client and look at the disk separately, so a row without a file, or a file without a row, is
// noticed.
class CustomerPhotos : public CustomerStore {
  protected:
    void SetUp() override {
        CustomerStore::SetUp();
        add_customer("c-1", "甲");
    }
    // `data` is JSON text that is parsed and nested under the "data" argument. The result is the
    // new record as JSON text, or "ERR " and the message. Callers that expect success parse it
    // directly, and the "ERR " text makes that parse throw and fail the test.
    std::string upload(const std::string& customer, const std::string& data) {
        auto a = call("upload_customer_photo",
                      Json{{"customerId", customer}, {"data", Json::parse(data)}}.dump());
        return a ? *a : "ERR " + a.error();
    }
    std::string upload_image(const std::string& customer, const std::string& image) {
        return upload(customer, Json{{"image_data", image}}.dump());
    }
    // Every regular file under the customer photo folder.
    std::vector<fs::path> photo_files() {
        std::vector<fs::path> out;
        fs::path dir = data_dir() / "customer_photos";
        // recursive_directory_iterator throws on a missing folder, so a missing folder is reported
        // as no files.
        if (!fs::exists(dir)) return out;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file()) out.push_back(e.path());
        return out;
    }
    static std::string slurp(const fs::path& p) {
        // Binary mode keeps line-ending bytes as they are, so the content can be compared byte for
        // byte.
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(CustomerPhotos, UploadWritesTheFileAndTheRow) {
    // The fixed time appears twice below: in the timestamps and, as 20260510140309, at the start
    // of the file name.
    fix_now("2026-05-10 14:03:09");
    // The carriage return and line feed in these bytes would reveal a file written in text mode on
    // Windows.
    std::string bytes = "\x89PNG\r\n\x1a\n-fake-image";
    std::string b64 = base64_encode(bytes);
    Json p = Json::parse(upload("c-1", Json{{"image_data", "data:image/png;base64," + b64},
                                            {"note", "术前"},
                                            {"source", "mobile"},
                                            {"created_by", "ua-admin"}}
                                           .dump()));
    ASSERT_TRUE(p.is_object()) << p;
    std::string name = p["file_name"];
    EXPECT_TRUE(has_shape(name, "20260510140309_" + std::string(kUuidV4Shape) + ".png")) << name;
    // The stored path is relative to the data folder and uses forward slashes.
    EXPECT_EQ(p["file_path"], "customer_photos/c-1/" + name);
    EXPECT_EQ(p["customer_id"], "c-1");
    EXPECT_EQ(p["note"], "术前");
    EXPECT_EQ(p["source"], "mobile");
    EXPECT_EQ(p["created_by"], "ua-admin");
    EXPECT_EQ(p["created_at"], "2026-05-10 14:03:09");
    EXPECT_EQ(p["updated_at"], "2026-05-10 14:03:09");
    EXPECT_EQ(p["image_data"], "data:image/png;base64," + b64);
    // Read from the disk and not from the answer, so this proves that the decoded bytes were
    // stored, not the base64 text.
    EXPECT_EQ(slurp(data_dir() / "customer_photos" / "c-1" / name), bytes);

    // The record keeps its ten keys in order; the list reads the same file back.
    auto list = call("get_customer_photos", R"({"customerId":"c-1"})");
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->starts_with(R"([{"id":")")) << *list;
    EXPECT_NE(list->find(R"(","customer_id":"c-1","file_name":")"), std::string::npos);
    // image_data closes the record, and `}]` directly after it shows that the list holds this one
    // photo.
    EXPECT_TRUE(list->ends_with(R"(","image_data":"data:image/png;base64,)" + b64 + "\"}]"));
}

TEST_F(CustomerPhotos, ImageTypesFolderNamesAndSources) {
    // The slash and the dots are dropped to form the folder name, so "a/b..c" is stored under
    // "abc" while customer_id keeps the full id.
    add_customer("a/b..c", "乙");
    // This customer exists, but no character of the id is left for a folder name, so the upload is
    // refused for its id and not for a missing customer.
    add_customer("客户", "丙");
    std::string img = base64_encode("img");
    // Bare base64 counts as JPEG, image/jpg becomes image/jpeg, and extra parameters or a missing
    // ";base64" do not matter. A missing source becomes "pc"; an empty or unknown one becomes
    // "other". The match is case-sensitive, so "Mobile" is "other" too.
    struct Case {
        const char* customer;
        std::string data;
        const char* ext;   // stored extension, or the error text
        const char* mime;  // type of the returned data URL
        const char* source;
        const char* folder;
    } cases[] = {
        {"c-1", Json{{"image_data", img}}.dump(), "jpg", "image/jpeg", "pc", "c-1"},
        {"c-1", Json{{"image_data", "data:image/jpg;base64," + img}, {"source", "tablet"}}.dump(),
         "jpg", "image/jpeg", "tablet", "c-1"},
        {"c-1", Json{{"image_data", "data:image/png," + img}, {"source", "Mobile"}}.dump(), "png",
         "image/png", "other", "c-1"},
        {"c-1", Json{{"image_data", "data:image/webp;x=y;base64," + img}, {"source", ""}}.dump(),
         "webp", "image/webp", "other", "c-1"},
        {"a/b..c", Json{{"image_data", img}, {"source", "pc"}}.dump(), "jpg", "image/jpeg", "pc",
         "abc"},
    };
    for (const auto& cs : cases) {
        Json p = Json::parse(upload(cs.customer, cs.data));
        ASSERT_TRUE(p.is_object()) << cs.data;
        EXPECT_EQ(p["customer_id"], cs.customer);
        EXPECT_TRUE(p["file_name"].get<std::string>().ends_with(std::string(".") + cs.ext));
        EXPECT_TRUE(p["file_path"].get<std::string>().starts_with(std::string("customer_photos/") +
                                                                  cs.folder + "/"));
        EXPECT_EQ(p["image_data"], std::string("data:") + cs.mime + ";base64," + img);
        EXPECT_EQ(p["source"], cs.source);
    }
    EXPECT_EQ(upload_image("客户", img), "ERR 无效的客户编号");
    // One file for each accepted case; the refused upload for 客户 added none.
    EXPECT_EQ(photo_files().size(), std::size(cases));
}

TEST_F(CustomerPhotos, RefusedUploadsLeaveNothingBehind) {
    // 10 × 1024 × 1024 = 10485760 bytes, the largest size accepted. One more byte, added in the
    // table below, is refused.
    std::string big(10 * 1024 * 1024, 'x');
    // The cases cover the type, the data URL's form, empty content, the base64 itself, the size
    // and the customer. Types are matched in lower case only, and a data URL with an empty type is
    // refused even though bare base64 passes as JPEG.
    struct Case {
        std::string customer, image, error;
    } cases[] = {
        {"c-1", "data:IMAGE/PNG;base64,AAAA", "仅支持 JPG、PNG、WebP 照片"},
        {"c-1", "data:;base64,AAAA", "仅支持 JPG、PNG、WebP 照片"},
        {"c-1", "data:,AAAA", "仅支持 JPG、PNG、WebP 照片"},
        {"c-1", "data:image/gif;base64,AAAA", "仅支持 JPG、PNG、WebP 照片"},
        {"c-1", "data:image/png;base64AAAA", "照片数据格式无效"},
        {"c-1", "data:image/webp;base64,", "照片数据为空"},
        {"c-1", "", "照片数据为空"},
        {"c-1", "AAA", "照片数据解析失败: Invalid padding"},
        {"c-1", "AAAA\nAAAA", "照片数据解析失败: Invalid symbol 10, offset 4."},
        {"c-1",
         "data:image/png;base64,AB==", "照片数据解析失败: Invalid last symbol 66, offset 1."},
        {"c-1", base64_encode(big + "y"), "照片不能超过 10MB"},
        // The customer is checked before a file is written.
        {"ghost", base64_encode("img"), "客户不存在"},
        {"", base64_encode("img"), "无效的客户编号"},
    };
    for (const auto& cs : cases) EXPECT_EQ(upload_image(cs.customer, cs.image), "ERR " + cs.error);
    EXPECT_TRUE(photo_files().empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM customer_photos"), 0);

    // Exactly ten mebibytes is accepted.
    Json p = Json::parse(upload_image("c-1", base64_encode(big)));
    ASSERT_TRUE(p.is_object());
    // The size on disk is that of the decoded image, not of the longer base64 text.
    EXPECT_EQ(fs::file_size(data_dir() / p["file_path"].get<std::string>()), big.size());

    // A failed insert removes the file it had written.
    exec(
        "CREATE TRIGGER no_photos BEFORE INSERT ON customer_photos BEGIN SELECT RAISE(ABORT, "
        "'photos are closed'); END");
    // The text given to RAISE comes back behind the command's own prefix.
    EXPECT_EQ(upload_image("c-1", base64_encode("img")),
              "ERR 保存客户照片记录失败: photos are closed");
    // The one file left is the ten-mebibyte photo accepted before the trigger existed.
    EXPECT_EQ(photo_files().size(), 1u);
}

TEST_F(CustomerPhotos, ListNewestFirstAndMissingFilesGiveNoImage) {
    add_customer("c-2", "乙");
    // The two uploads get different days, so created_at alone decides their order in the list.
    fix_now("2026-05-10 10:00:00");
    Json older = Json::parse(upload_image("c-1", base64_encode("old")));
    fix_now("2026-05-11 10:00:00");
    Json newer = Json::parse(upload(
        "c-1", Json{{"image_data", "data:image/webp;base64," + base64_encode("new")}}.dump()));
    Json list = call_ok("get_customer_photos", R"({"customerId":"c-1"})");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], newer["id"]);
    EXPECT_EQ(list[0]["image_data"], "data:image/webp;base64," + base64_encode("new"));
    EXPECT_EQ(list[1]["image_data"], "data:image/jpeg;base64," + base64_encode("old"));
    // An unknown customer gives an empty list, not an error.
    EXPECT_EQ(call_ok("get_customer_photos", R"({"customerId":"nobody"})"), Json::array());

    // Only the file goes. Its row must stay in the list with a null image, and the newer photo
    // must still have its own.
    fs::remove(data_dir() / older["file_path"].get<std::string>());
    list = call_ok("get_customer_photos", R"({"customerId":"c-1"})");
    EXPECT_TRUE(list[1]["image_data"].is_null());
    EXPECT_FALSE(list[0]["image_data"].is_null());

    // Stored paths that are absolute or leave the photo folder are never followed.
    std::ofstream(data_dir() / "secret.txt") << "secret";
    std::ofstream(home() / "outside.png") << "outside";
    // The four rows hold an absolute path, a path that enters customer_photos and climbs out
    // again, a path that leaves the data folder, and a folder in place of a file. All but the last
    // lead to something that exists outside customer_photos, so a path that was followed would
    // return an image.
    std::string abs = (data_dir() / "secret.txt").string();
    exec(
        "INSERT INTO customer_photos (id, customer_id, file_name, file_path, note, source, "
        "created_at, updated_at) VALUES "
        "('p-abs', 'c-2', 'a', '" +
        abs +
        "', '', 'pc', '2026-01-03', '2026-01-03'), "
        "('p-up', 'c-2', 'b', 'customer_photos/../secret.txt', '', 'pc', '2026-01-02', "
        "'2026-01-02'), "
        "('p-out', 'c-2', 'c', '../outside.png', '', 'pc', '2026-01-01', '2026-01-01'), "
        "('p-dir', 'c-2', 'd', 'customer_photos/c-1', '', 'pc', '2025-12-31', '2025-12-31')");
    list = call_ok("get_customer_photos", R"({"customerId":"c-2"})");
    ASSERT_EQ(list.size(), 4u);
    for (const auto& p : list) EXPECT_TRUE(p["image_data"].is_null()) << p["id"];
    // Deleting such a record still succeeds and removes its row; the checks below show that the
    // file or folder it named is left alone.
    for (const char* id : {"p-abs", "p-up", "p-out", "p-dir"})
        EXPECT_EQ(call("delete_customer_photo", Json{{"photoId", id}}.dump()).value_or("ERR"),
                  "null");
    EXPECT_TRUE(fs::exists(data_dir() / "secret.txt"));
    EXPECT_TRUE(fs::exists(home() / "outside.png"));
    EXPECT_TRUE(fs::is_directory(data_dir() / "customer_photos" / "c-1"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM customer_photos WHERE customer_id = 'c-2'"), 0);

    // An unreadable row fails the whole list.
    exec(
        "INSERT INTO customer_photos (id, customer_id, file_name, file_path, note, source, "
        "created_at, updated_at) VALUES ('p-null', 'c-2', 'n', 'customer_photos/x/n.jpg', NULL, "
        "'pc', '2026-01-01', '2026-01-01')");
    // Index 4 is note, counted from zero after id, customer_id, file_name and file_path.
    EXPECT_EQ(call_err("get_customer_photos", R"({"customerId":"c-2"})"),
              "读取客户照片记录失败: Invalid column type Null at index: 4, name: note");
}

TEST_F(CustomerPhotos, DeletePhotoAndDeleteCustomerRemoveTheirFiles) {
    Json a = Json::parse(upload_image("c-1", base64_encode("a")));
    Json b = Json::parse(upload_image("c-1", base64_encode("b")));
    fs::path fa = data_dir() / a["file_path"].get<std::string>();
    ASSERT_TRUE(fs::exists(fa));
    std::string del = Json{{"photoId", a["id"]}}.dump();
    EXPECT_EQ(call("delete_customer_photo", del).value_or("ERR"), "null");
    EXPECT_FALSE(fs::exists(fa));
    // The row went with the first delete, so a repeat gets the same error as an id that never
    // existed.
    EXPECT_EQ(call_err("delete_customer_photo", del), "照片记录不存在");
    EXPECT_EQ(call_err("delete_customer_photo", R"({"photoId":"nope"})"), "照片记录不存在");

    // A photo whose file is already gone deletes fine.
    Json c = Json::parse(upload_image("c-1", base64_encode("c")));
    fs::remove(data_dir() / c["file_path"].get<std::string>());
    EXPECT_EQ(call("delete_customer_photo", Json{{"photoId", c["id"]}}.dump()).value_or("ERR"),
              "null");

    // Deleting the customer takes its photo rows and, after the commit, their files.
    exec(
        "INSERT INTO customer_followups (id, customer_id, type, content, created_at) VALUES "
        "('f1', 'c-1', 'phone', '回访', '2026-01-01 00:00:00')");
    // Of the three uploads only b still has its file: a was deleted, and c lost its file and then
    // its row.
    ASSERT_EQ(photo_files().size(), 1u);
    EXPECT_EQ(call("delete_customer", R"({"id":"c-1"})").value_or("ERR"), "null");
    EXPECT_TRUE(photo_files().empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM customer_photos"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM customer_followups"), 0);

    // A refused delete keeps the photo and its file.
    add_customer("c-3", "丁");
    Json d = Json::parse(upload_image("c-3", base64_encode("d")));
    exec(
        "INSERT INTO appointments (id, customer_id, appointment_time, created_at) VALUES "
        "('ap', 'c-3', '2026-06-01 10:00', '2026-05-01 10:00:00')");
    // Only the fact of a refusal is checked, not its wording. The appointment inserted above is
    // what sets this customer apart from c-1, whose delete went through.
    EXPECT_NE(call_err("delete_customer", R"({"id":"c-3"})"), "");
    EXPECT_TRUE(fs::exists(data_dir() / d["file_path"].get<std::string>()));
    // c-1's rows went with that customer, so the one left belongs to c-3.
    EXPECT_EQ(count("SELECT COUNT(*) FROM customer_photos"), 1);
}

// The LAN's photo folder at start: a device upload older than a day that no record names goes;
// a named one, a fresh one and anything that is not a file stay.
TEST_F(CustomerPhotos, UnclaimedDevicePhotosGoAfterADay) {
    fs::path dir = data_dir() / "photos";
    // A folder named like a photo, to show that the name alone does not make an entry removable.
    // The call also creates the parent folder that the files below need.
    fs::create_directories(dir / "sub.jpg");
    // An old file is dated 25 hours back, one hour past the limit. The date is set after the
    // stream has closed, because writing would set it to the present again.
    auto write = [&](const std::string& name, bool old) {
        std::ofstream(dir / name, std::ios::binary) << "img";
        if (old)
            fs::last_write_time(dir / name,
                                fs::file_time_type::clock::now() - std::chrono::hours(25));
    };
    for (auto n : {"orphan.jpg", "avatar.jpg", "staff.jpg", "product.jpg", "row.jpg"})
        write(n, true);
    // No record names this file either; only its age keeps it.
    write("fresh.jpg", false);
    exec("UPDATE customers SET avatar = 'photos/avatar.jpg' WHERE id = 'c-1'");
    exec(
        "INSERT INTO employees (id, name, avatar, created_at, updated_at) "
        "VALUES ('e-1', '丙', 'photos/staff.jpg', '', '')");
    // The leading slash is deliberate: a record claims its file with "/photos/..." as well as with
    // "photos/...".
    exec(
        "INSERT INTO products (id, name, category, type, price, image, created_at, updated_at) "
        "VALUES ('p-1', '丁', '其他', 'product', 1, '/photos/product.jpg', '', '')");
    exec(
        "INSERT INTO customer_photos (id, customer_id, file_name, file_path, created_at, "
        "updated_at) VALUES ('ph-1', 'c-1', 'row.jpg', 'photos/row.jpg', '', '')");

    auto removed = commands::customer::remove_unclaimed_device_photos();
    ASSERT_TRUE(removed) << removed.error();
    // Five files are old and four of them are named, by a customer, an employee, a product and a
    // photo row, which leaves orphan.jpg.
    EXPECT_EQ(*removed, 1);
    EXPECT_FALSE(fs::exists(dir / "orphan.jpg"));
    for (auto n : {"avatar.jpg", "staff.jpg", "product.jpg", "row.jpg", "fresh.jpg", "sub.jpg"})
        EXPECT_TRUE(fs::exists(dir / n)) << n;
    // Nothing left to remove: a second start changes nothing.
    EXPECT_EQ(commands::customer::remove_unclaimed_device_photos().value_or(-1), 0);
}

}  // namespace
}  // namespace pos::test
