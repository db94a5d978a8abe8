/*
 * Drives the harness binary in two ways, as a single call with its arguments and as a script of
 * JSON lines, both against the same home directory. The id returned by the first run is built into
 * the script, so the second run must find what the first one stored. Answers are then matched to
 * commands by position.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/base64.hpp"
#include "customer_fixture.hpp"

namespace pos::test {
namespace {

class CustomerHarness : public CustomerStore {};

// The whole road through the harness binary: create, list, photo, delete, on one store file.
TEST_F(CustomerHarness, CreateListPhotoAndDeleteThroughTheHarness) {
    std::string created = run_harness(
        home(), {"call", "create_customer", R"({"data":{"name":"王丽","phone":"13812345678"}})"});
    Json c = Json::parse(created);
    ASSERT_TRUE(c.contains("ok")) << created;
    std::string id = c["ok"]["id"];

    std::string script =
        Json{{"cmd", "get_customers"}, {"args", {{"search", "138"}, {"perPage", 500}}}}.dump() +
        "\n" +
        Json{{"cmd", "upload_customer_photo"},
             {"args", {{"customerId", id}, {"data", {{"image_data", base64_encode("jpeg")}}}}}}
            .dump() +
        "\n" + Json{{"cmd", "delete_customer"}, {"args", {{"id", id}}}}.dump() + "\n" +
        Json{{"cmd", "get_customer"}, {"args", {{"id", id}}}}.dump() + "\n" +
        Json{{"cmd", "get_customers"}, {"args", {{"page", "2"}}}}.dump() + "\n";
    std::istringstream out(run_harness(home(), {"lines"}, script));
    std::vector<Json> answers;
    for (std::string line; std::getline(out, line);) answers.push_back(Json::parse(line));
    ASSERT_EQ(answers.size(), 5u);
    EXPECT_EQ(answers[0]["ok"]["total"], 1);
    // The script asks for 500 per page and the answer reports 100, so an oversized page is cut
    // down rather than refused.
    EXPECT_EQ(answers[0]["ok"]["per_page"], 100);
    EXPECT_EQ(answers[0]["ok"]["data"][0]["name"], "王丽");
    EXPECT_EQ(answers[1]["ok"]["source"], "pc");
    // Indexing a missing key on a mutable Json inserts null, so is_null alone would also pass for
    // an err answer; contains has to come first.
    EXPECT_TRUE(answers[2].contains("ok") && answers[2]["ok"].is_null()) << answers[2];
    EXPECT_EQ(answers[3]["err"], "Customer not found: Query returned no rows");
    EXPECT_EQ(answers[4]["err"],
              "invalid args `page` for command `get_customers`: invalid type: string \"2\", "
              "expected i64");
    // The stored path is relative to the data directory, and deleting the customer must remove the
    // photo file too.
    EXPECT_FALSE(
        std::filesystem::exists(data_dir() / answers[1]["ok"]["file_path"].get<std::string>()));
    EXPECT_EQ(count("SELECT COUNT(*) FROM operation_logs WHERE target_id = '" + id + "'"), 2);
}

}  // namespace
}  // namespace pos::test
