// Order signatures and device photos over the real LAN server: upload and read-back through
// the orders family's one signature-file rule, the refusals in their order, no file left by a
// refused or failed upload, and the multipart parts a photo is taken from.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "core/base64.hpp"
#include "lan/routes.hpp"
#include "lan/routes_test_support.hpp"

namespace pos::test {
namespace {

namespace fs = std::filesystem;

// Lists the file names in a folder, sorted, because directory order is unspecified and the tests
// compare a list taken before an upload with one taken after.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code overloads keep a missing folder from throwing. Before the first upload the
    // folder may not exist, and the answer is then an empty list.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Reads in binary so that image bytes compare exactly. A file that cannot be opened gives an empty
// string, not an error.
std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Gives each test a small store and the session of a technician who is employee e1. That identity
// matters: add_order makes orders created by e1, so they lie within this session's scope.
class FileRoutes : public RoutesFixture {
  protected:
    void SetUp() override {
        RoutesFixture::SetUp();
        add_small_store();
        token_ = login_role("tech", "role-technician", "e1");
    }
    fs::path signatures() const { return data_dir() / "signatures"; }
    fs::path photos() const { return data_dir() / "photos"; }
    // An order of the technician's own (its order scope is "own").
    void add_order(const std::string& id) {
        // ?1 is used twice, so the id also serves as the order number and one argument fills both
        // columns.
        exec(
            "INSERT INTO orders (id, order_no, created_by, created_at) VALUES (?1, ?1, 'e1', "
            "'2026-03-10')",
            {id});
    }
    // Builds the JSON text by hand so that a test can append raw members. `extra` must therefore
    // begin with a comma, as in `,"signer_name":"林"`, while the id and the image are escaped by
    // Json.
    HttpResponse sign(const std::string& order_id, const std::string& image,
                      const std::string& extra = "") {
        std::string body = "{\"order_id\":" + Json(order_id).dump() +
                           ",\"image_data\":" + Json(image).dump() + extra + "}";
        return post_json("/api/signatures", body, {bearer(token_)});
    }
    // Sends the body untouched. The caller must give a type whose boundary matches the delimiters
    // it wrote into the body.
    HttpResponse photo(const std::string& body, const std::string& type) {
        return http_request(port(), "POST", "/api/photos",
                            {bearer(token_), "Content-Type: " + type}, body);
    }
    // Read by sign() and photo() at each call, so a test can change the acting account by
    // assigning another token.
    std::string token_;
};

// The eight leading bytes of a PNG file followed by plain text. The uploads are recognised by
// these leading bytes, and the readable tail makes stored copies easy to compare.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "signature-bytes";

TEST_F(FileRoutes, SignatureUploadAndNewestReadBack) {
    add_order("o1");
    auto r = sign("o1", "data:image/png;base64," + base64_encode(kPng));
    ASSERT_EQ(r.status, 200) << r.body;
    // Compared as text, not as parsed JSON, so the order of the members is checked too.
    EXPECT_EQ(r.body, R"({"success":true,"order_id":"o1","message":"签名已保存"})");
    auto files = names_in(signatures());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].starts_with("o1_") && files[0].ends_with(".png")) << files[0];
    // The name is "o1_" (3), then 36 generated characters, then ".png" (4), 43 in all.
    EXPECT_EQ(files[0].size(), 3u + 36 + 4);
    EXPECT_EQ(read_file(signatures() / files[0]), kPng);

    // Bare Base64 and a signer name are taken alike; the newer file is read back.
    std::string second = kPng + "-2";
    ASSERT_EQ(sign("o1", base64_encode(second), R"(,"signer_name":"林")").status, 200);
    auto later = names_in(signatures());
    ASSERT_EQ(later.size(), 2u);
    // Both uploads can fall within one tick of the file clock. Moving the first an hour back makes
    // it clear which file is the newest, so the read-back below does not depend on timing.
    for (const auto& n : later)
        if (read_file(signatures() / n) == kPng)
            fs::last_write_time(signatures() / n,
                                fs::last_write_time(signatures() / n) - std::chrono::hours(1));
    auto back = get("/api/signatures/o1", {bearer(token_)});
    ASSERT_EQ(back.status, 200);
    EXPECT_EQ(back.header("content-type"), "image/png");
    EXPECT_EQ(back.body, second);
}

TEST_F(FileRoutes, ReadBackFollowsTheSharedFileRule) {
    add_order("o1");
    add_order("o10");
    auto none = get("/api/signatures/o1", {bearer(token_)});
    EXPECT_EQ(none.status, 404);  // no folder yet
    EXPECT_EQ(json(none), (Json{{"success", false}, {"error", "签名不存在"}}));
    fs::create_directories(signatures());
    // Three near misses for order o1: a longer id that begins with the same letters, an upper-case
    // extension and a temporary suffix. None may be served, so the next request is still 404.
    std::ofstream(signatures() / "o10_x.png") << "other order";
    std::ofstream(signatures() / "o1.PNG") << "wrong case";
    std::ofstream(signatures() / "o1_x.png.tmp") << "unfinished";
    EXPECT_EQ(get("/api/signatures/o1", {bearer(token_)}).status, 404);
    // A name with no "_" part counts as well. Once it exists, o1 gets this file and o10 still gets
    // its own, although "o1" is a prefix of "o10".
    std::ofstream(signatures() / "o1.png") << "plain name";
    EXPECT_EQ(get("/api/signatures/o1", {bearer(token_)}).body, "plain name");
    EXPECT_EQ(get("/api/signatures/o10", {bearer(token_)}).body, "other order");
}

TEST_F(FileRoutes, SignatureRefusalsInTheirOrderLeaveNoFile) {
    add_order("a/b");
    add_order("a.b");
    add_order("订单_1-Ⅻ");
    std::string image = base64_encode(kPng);
    // Several cases are wrong in more than one way, so the error shows which check comes first.
    // "../x" has no order and answers 404 before its characters matter; "a.b" comes with a bad
    // image but is refused for its id. The last three have a good id and fail on the image: a data
    // URL without its comma, Base64 without its final character (31 of 32), and Base64 with a line
    // break inside.
    struct Case {
        std::string order_id;
        std::string image;
        int status;
        std::string error;
    } cases[] = {
        // An unknown order is 404 whatever its characters.
        {"../x", image, 404, "订单不存在"},
        {"a/b", image, 400, "无效的订单ID"},
        {"a.b", "not base64", 400, "无效的订单ID"},
        {"订单_1-Ⅻ", "data:image/png;base64", 400, "签名图片数据无效"},
        {"订单_1-Ⅻ", image.substr(0, image.size() - 1), 400, "签名图片数据无效"},
        {"订单_1-Ⅻ", image.substr(0, 8) + "\n" + image.substr(8), 400, "签名图片数据无效"},
    };
    for (const auto& c : cases) {
        auto r = sign(c.order_id, c.image);
        EXPECT_EQ(r.status, c.status) << c.order_id << " " << r.body;
        EXPECT_EQ(json(r), (Json{{"success", false}, {"error", c.error}})) << c.order_id;
    }
    EXPECT_TRUE(fs::is_directory(signatures()));  // made before the id was judged
    // Checked once after all the cases, so a file left by any one of them would show here.
    EXPECT_EQ(names_in(signatures()), std::vector<std::string>{});
    // Chinese letters, digits, letter numbers, "-" and "_" make a safe id.
    ASSERT_EQ(sign("订单_1-Ⅻ", image).status, 200);
    EXPECT_EQ(names_in(signatures()).size(), 1u);
    // A body without image_data is the reader's plain-text refusal.
    auto bad = post_json("/api/signatures", R"({"order_id":"a.b"})", {bearer(token_)});
    // The id "a.b" would give 400 by itself. The answer 422 shows that the body's members are read
    // before the id is judged.
    EXPECT_EQ(bad.status, 422);
}

TEST_F(FileRoutes, FailedSignatureWriteLeavesNoFile) {
    add_order("o1");
    fs::create_directories(signatures());
    // More than 64 KiB of content against a limit of 4096 bytes, so the file can be started but
    // not finished.
    std::string image = base64_encode(kPng + std::string(64 * 1024, 'x'));
    // Files of this process may grow to 4 KiB only while the upload runs (the server is in
    // this process); the write fails part-way.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process, and the test with it. When it is ignored, the write
    // past the limit returns an error that the server can answer.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, which is what lets the
    // process raise the soft one again afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto r = sign("o1", image);
    // Restored before any check, because the limit holds for the whole process and would also stop
    // other files from growing, for example those of later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(r.status, 500) << r.body;
    EXPECT_EQ(json(r), (Json{{"success", false}, {"error", "签名保存失败"}}));
    // Neither a partial image nor a temporary file may stay behind. The 404 below confirms that
    // nothing of it can be read back.
    EXPECT_EQ(names_in(signatures()), std::vector<std::string>{});
    EXPECT_EQ(get("/api/signatures/o1", {bearer(token_)}).status, 404);
}

TEST_F(FileRoutes, SafeOrderIds) {
    // The rule goes by Unicode class, not by ASCII: Arabic-Indic digits, a Roman numeral sign and
    // a fraction pass. The empty id passes as well, so a caller that needs an id must check for
    // that separately.
    for (const char* id : {"", "abc-DEF_09", "订单", "٣٤", "Ⅻ", "½", "ß"})
        EXPECT_TRUE(lan::is_safe_order_id(id)) << id;
    // Refused are path characters, spaces, control characters, punctuation outside ASCII such as
    // "。", and the byte 0xff, which is not valid UTF-8.
    for (const char* id : {"a b", "a/b", "a.b", "..", "a\\b", "a\x01", "a\xff", "订单。", "a+b"})
        EXPECT_FALSE(lan::is_safe_order_id(id)) << id;
}

TEST_F(FileRoutes, PhotoPartsAreTakenByName) {
    // Trainees may not add customer photos.
    std::string trainee = login_role("trainee", "role-trainee", "e2");
    const std::string type = "multipart/form-data; boundary=XyZ";
    // Writes one part with its opening delimiter. The final line break belongs to the next
    // delimiter, not to the content, so the stored file must not include it.
    auto part = [](const std::string& headers, const std::string& content) {
        return "--XyZ\r\n" + headers + "\r\n\r\n" + content + "\r\n";
    };
    // Every form names a customer of the technician's (c1, served by e1).
    const std::string customer = part("Content-Disposition: form-data; name=\"customer_id\"", "c1");
    // The content ends in a zero byte and "\r\n--Xy", one letter short of the real delimiter
    // "\r\n--XyZ". A parser that stops at a zero byte or at a partial match would store a
    // shortened file. The length 7 is given because a plain literal would end at the zero.
    std::string png = kPng + std::string("\0\r\n--Xy", 7);
    const std::string jpeg = std::string("\xff\xd8\xff", 3) + "jpeg";
    // The first case has text before the first delimiter and an unrelated "file" part, both to be
    // passed over. The second uses a lower-case header name, an unquoted part name "image" and no
    // line break after the closing delimiter. The rest are refused.
    struct Case {
        std::string body;
        int status;
        std::string stored;  // the content of the new file; "-" for none
    } cases[] = {
        {"preamble\r\n" + part("Content-Disposition: form-data; name=\"file\"", "skip") +
             part("Content-Disposition: form-data; name=\"photo\"; filename=\"a.png\"\r\n"
                  "Content-Type: image/png",
                  png) +
             customer + "--XyZ--\r\n",
         200, png},
        {customer + part("content-disposition: form-data; name=image", jpeg) + "--XyZ--", 200,
         jpeg},
        // An empty photo is no image.
        {customer + part("Content-Disposition: form-data; name=\"photo\"", "") + "--XyZ--\r\n", 400,
         "-"},
        {customer + part("Content-Disposition: form-data; name=\"file\"", "x") + "--XyZ--\r\n", 400,
         "-"},
        {part("Content-Disposition: form-data", "x") + "--XyZ--\r\n", 400, "-"},
        {"no delimiter at all", 400, "-"},
        {"--XyZ\r\nContent-Disposition: form-data; name=\"photo\"\r\n\r\ncut off", 400, "-"},
    };
    // Matched to the cases by position, so a new case needs an entry at the same index. The first
    // two are empty because those uploads succeed.
    const char* errors[] = {"",
                            "",
                            "图片格式不支持",
                            "请上传照片文件",
                            "请上传照片文件",
                            "请上传照片文件",
                            "照片数据无效"};
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(i);
        // Taken anew for each case, since the accepted photos of earlier cases remain in the
        // folder.
        auto before = names_in(photos());
        auto r = photo(c.body, type);
        EXPECT_EQ(r.status, c.status) << r.body;
        auto after = names_in(photos());
        if (c.status == 200) {
            Json j = json(r);
            std::string id = j["photo_id"];
            // The address ends in ".jpg" for the PNG upload as well; the name does not follow the
            // image's format.
            EXPECT_EQ(r.body, OJson({{"success", true},
                                     {"photo_id", id},
                                     {"url", id + ".jpg"},
                                     {"message", "照片已上传"}})
                                  .dump());
            EXPECT_TRUE(r.body.starts_with(R"({"success":true,"photo_id":)"));
            ASSERT_EQ(after.size(), before.size() + 1);
            EXPECT_EQ(read_file(photos() / (id + ".jpg")), c.stored);
        } else {
            EXPECT_EQ(json(r), (Json{{"success", false}, {"error", errors[i]}}));
            // The whole lists are compared, so a refused upload may neither add a file nor remove
            // one.
            EXPECT_EQ(after, before);
        }
        ++i;
    }
    // Another media type is not read at all; form data without a boundary is refused in plain
    // text before the session.
    EXPECT_EQ(http_request(port(), "POST", "/api/photos", {"Content-Type: application/json"}, "{}")
                  .status,
              415);
    // Neither request carries a token, yet the answer is 400 and not a session error, which shows
    // the order of the checks.
    for (const std::string& t :
         {std::string("multipart/form-data"), std::string("multipart/form-data; boundary=")}) {
        auto r = http_request(port(), "POST", "/api/photos", {"Content-Type: " + t}, "{}");
        EXPECT_EQ(r.status, 400) << t;
        EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8") << t;
    }
    // This form has no customer and no closing delimiter. It is still answered 403, so the
    // permission is decided before the form's own faults.
    auto refused =
        http_request(port(), "POST", "/api/photos", {bearer(trainee), "Content-Type: " + type},
                     part("Content-Disposition: form-data; name=\"photo\"", "x"));
    EXPECT_EQ(refused.status, 403);
}

// One account stores at most 200 images a day; the next photo is refused and writes no file,
// and another account is not held back.
TEST_F(FileRoutes, PhotosAreLimitedPerAccountAndDay) {
    // The same form is sent every time. The limit therefore counts uploads, not different images
    // or customers.
    const std::string form =
        "--XyZ\r\nContent-Disposition: form-data; name=\"customer_id\"\r\n\r\nc1"
        "\r\n--XyZ\r\nContent-Disposition: form-data; name=\"photo\"\r\n\r\n" +
        kPng + "\r\n--XyZ--\r\n";
    const std::string type = "multipart/form-data; boundary=XyZ";
    // Stops at the first failure and prints its number, so a limit that takes hold too early is
    // seen at once.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(photo(form, type).status, 200) << i;
    auto before = names_in(photos());
    auto r = photo(form, type);
    EXPECT_EQ(r.status, 429);
    EXPECT_EQ(json(r), (Json{{"success", false}, {"error", "今日上传已达上限"}}));
    EXPECT_EQ(names_in(photos()), before);
    // photo() now acts for another account. Its first upload must succeed on the same day,
    // although the first account has used up its 200.
    token_ = login_role("desk", "role-receptionist");
    EXPECT_EQ(photo(form, type).status, 200);
}

}  // namespace
}  // namespace pos::test
