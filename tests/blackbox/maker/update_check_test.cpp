// The update check and the feedback through the harness against the fake maker's service.
#include <gtest/gtest.h>

#include "maker_fixture.hpp"

namespace pos::test {
namespace {

// Each harness call starts a new program, so a case sees only the reply scripted just before it
// and the environment as it stands then.
class UpdateCheckTest : public MakerFixture {};

// Replies are scripted under the bare path; the path the fake records also carries the query with
// the current version.
const char* kCheckPath = "/api/license/updates/check";

// Feeds one reply per case through a real check and compares the whole answer line. Only a JSON
// true in update_available makes an offer: the text "true", the number 1 and a body that is an
// array all give null, which is still an ok answer and not an error.
TEST_F(UpdateCheckTest, TheServiceAnswerBecomesTheOfferOrNothing) {
    struct Case {
        const char* name;
        Json reply;
        std::string answer;  // the harness line
    };
    // An offer with every text empty and no file_size key at all. Cases whose optional values have
    // the wrong type or range must fall back to exactly this.
    const std::string empty_offer =
        R"({"ok":{"update_available":true,"latest_version":"","download_url":"","release_notes":"",)"
        R"("release_type":"","file_hash":"","force_update":false,"min_version":""}})";
    // In the full offer, the null latest_version gives way to version "3.1.0", exe_url fills
    // download_url, release_notes_zh wins over release_notes, channel becomes release_type, sha256
    // becomes file_hash, and the unknown key is dropped. A file_size is passed on only as a
    // positive whole number: 73400320 appears in the answer, while 0, -1, "1024" and 10.5 leave
    // the key out.
    std::vector<Case> cases = {
        {"only the flag", {{"json", {{"update_available", true}}}}, empty_offer},
        {"full offer with fallbacks",
         {{"json",
           {{"update_available", true},
            {"latest_version", nullptr},
            {"version", "3.1.0"},
            {"exe_url", "https://dl.example/App.exe"},
            {"release_notes_zh", "修复问题"},
            {"release_notes", "fixes"},
            {"channel", "stable"},
            {"sha256", "ABC"},
            {"force_update", true},
            {"min_version", "3.0.0"},
            {"other", 1}}}},
         R"({"ok":{"update_available":true,"latest_version":"3.1.0","download_url":"https://dl.example/App.exe",)"
         R"("release_notes":"修复问题","release_type":"stable","file_hash":"ABC","force_update":true,)"
         R"("min_version":"3.0.0"}})"},
        {"a number is passed over, a text force flag is false",
         {{"json",
           {{"update_available", true}, {"latest_version", 310}, {"force_update", "true"}}}},
         empty_offer},
        {"an announced size",
         {{"json", {{"update_available", true}, {"file_size", 73400320}}}},
         R"({"ok":{"update_available":true,"latest_version":"","download_url":"","release_notes":"",)"
         R"("release_type":"","file_hash":"","force_update":false,"min_version":"",)"
         R"("file_size":73400320}})"},
        {"a zero size", {{"json", {{"update_available", true}, {"file_size", 0}}}}, empty_offer},
        {"a negative size",
         {{"json", {{"update_available", true}, {"file_size", -1}}}},
         empty_offer},
        {"a size as text",
         {{"json", {{"update_available", true}, {"file_size", "1024"}}}},
         empty_offer},
        {"a fractional size",
         {{"json", {{"update_available", true}, {"file_size", 10.5}}}},
         empty_offer},
        {"flag as text",
         {{"json", {{"update_available", "true"}, {"version", "9"}}}},
         R"({"ok":null})"},
        {"flag as 1", {{"json", {{"update_available", 1}}}}, R"({"ok":null})"},
        {"an array", {{"json", Json::array({1})}}, R"({"ok":null})"},
    };
    for (const auto& c : cases) {
        fake_->script(kCheckPath, Json::array({c.reply}));
        auto h = harness({{"check_for_updates", Json::object()}});
        // Fatal, because the next line indexes the first answer.
        ASSERT_EQ(h.answers.size(), 1u);
        // The expected text goes through parse and dump as well, so spacing and escapes cannot
        // make equal answers differ.
        EXPECT_EQ(h.answers[0].dump(), OJson::parse(c.answer).dump()) << c.name;
    }
    // Each check: one GET with the version in the query, no body, no identity header.
    auto reqs = requests();
    // The fake lives for the whole test and its record grows over the loop, so the count shows
    // that no case sent a second request or skipped its own.
    ASSERT_EQ(reqs.size(), cases.size());
    for (const auto& r : reqs) {
        EXPECT_EQ(r["method"], "GET");
        EXPECT_EQ(r["path"], "/api/license/updates/check?current_version=3.0.2");
        EXPECT_EQ(r["body"], "");
        EXPECT_EQ(FakeMaker::header(r, "User-Agent"), "<none>");
        EXPECT_EQ(FakeMaker::header(r, "Authorization"), "<none>");
    }
}

// Status 200 is not enough: a body that is not JSON, such as a portal's page, must give an error
// and not the null that means there is no offer.
TEST_F(UpdateCheckTest, AnHtmlPageOrNoServiceIsAnError) {
    fake_->script(kCheckPath, Json::array({{{"status", 200}, {"body", "<html>portal</html>"}}}));
    std::string err = harness1("check_for_updates")["err"];
    EXPECT_TRUE(err.starts_with("解析更新响应失败: ")) << err;

    // Replaces the address set by SetUp with a port that refuses connections; the next harness
    // process picks it up, and TearDown removes the variable.
    setenv("HARLUN_MAKER_SERVICE_URL",
           ("https://127.0.0.1:" + std::to_string(refused_port())).c_str(), 1);
    err = harness1("check_for_updates")["err"];
    // The library's English comes after the Chinese text of what failed.
    EXPECT_TRUE(err.starts_with("检查更新失败: 无法连接更新服务：")) << err;
}

// The status is judged before the body. The 503 case carries a body that would be an offer under
// status 200, and it must still end as an error.
TEST_F(UpdateCheckTest, AnErrorStatusIsAFailedCheckNotUpToDate) {
    struct Case {
        Json reply;
        const char* err;
    };
    std::vector<Case> cases = {
        {{{"status", 404}, {"body", "Not Found"}}, "检查更新失败: 更新服务返回 HTTP 404"},
        {{{"status", 500}, {"json", {{"error", "x"}}}}, "检查更新失败: 更新服务返回 HTTP 500"},
        {{{"status", 502}, {"body", "<html>bad gateway</html>"}},
         "检查更新失败: 更新服务返回 HTTP 502"},
        {{{"status", 503}, {"json", {{"update_available", true}}}},
         "检查更新失败: 更新服务返回 HTTP 503"},
    };
    for (const auto& c : cases) {
        fake_->script(kCheckPath, Json::array({c.reply}));
        EXPECT_EQ(harness1("check_for_updates")["err"], c.err) << c.reply.dump();
    }
}

// Without the CA file the harness cannot verify the fake's certificate, so the connection has to
// fail during the TLS handshake.
TEST_F(UpdateCheckTest, AnUntrustedCertificateIsRefused) {
    unsetenv("HARLUN_MAKER_CA_FILE");
    std::string err = harness1("check_for_updates")["err"];
    EXPECT_TRUE(err.starts_with("检查更新失败: 与更新服务通信失败：")) << err;
    // Zero requests show that the refusal came before any HTTP data reached the service.
    EXPECT_EQ(requests().size(), 0u);
}

class FeedbackTest : public MakerFixture {};

// Sends four calls through one harness process. A reply with an error status is still an ok answer
// with success false; an err answer is kept for calls that could not be carried out.
TEST_F(FeedbackTest, TheTextsArePostedUnchangedAndTheStatusDecides) {
    const char* path = "/api/license/feedback";
    // Three replies for four calls, used up in order, because the last call is rejected before it
    // is sent. Status 201 with a body that is not JSON and status 200 without a body both count as
    // success.
    fake_->script(path, Json::array({{{"status", 201}, {"body", "ignored"}},
                                     {{"status", 200}},
                                     {{"status", 500}, {"body", "oops"}}}));
    auto h = harness({
        {"submit_feedback", {{"feedbackType", "bug"}, {"feedbackContent", "X"}}},
        {"submit_feedback",
         {{"feedbackType", "praise"},
          {"feedbackContent", "  好用 \"引号\" "},
          {"feedbackContact", " 138 "}}},
        {"submit_feedback",
         {{"feedbackType", "feature"}, {"feedbackContent", "y"}, {"feedbackContact", nullptr}}},
        {"submit_feedback", {{"feedbackContent", "no type"}}},
    });
    ASSERT_EQ(h.answers.size(), 4u);
    EXPECT_EQ(h.answers[0].dump(), R"({"ok":{"success":true}})");
    EXPECT_EQ(h.answers[1].dump(), R"({"ok":{"success":true}})");
    EXPECT_EQ(h.answers[2].dump(), R"({"ok":{"success":false}})");
    EXPECT_TRUE(h.answers[3]["err"].get<std::string>().starts_with("invalid args `feedbackType`"));
    auto reqs = requests();
    ASSERT_EQ(reqs.size(), 3u);  // the mistyped call sent nothing
    // A missing contact and an explicit null both arrive as null, while the spaces and quotes in
    // the second call's texts are kept as typed.
    EXPECT_EQ(reqs[0]["body"], R"({"contact":null,"content":"X","type":"bug"})");
    EXPECT_EQ(reqs[1]["body"],
              R"({"contact":" 138 ","content":"  好用 \"引号\" ","type":"praise"})");
    EXPECT_EQ(reqs[2]["body"], R"({"contact":null,"content":"y","type":"feature"})");
    for (const auto& r : reqs) {
        EXPECT_EQ(r["method"], "POST");
        EXPECT_EQ(r["path"], "/api/license/feedback");
        EXPECT_EQ(FakeMaker::header(r, "Content-Type"), "application/json");
        EXPECT_EQ(FakeMaker::header(r, "User-Agent"), "<none>");
    }
}

// Unlike a 500 reply, which gives success false, a refused connection is reported as an error with
// its own text.
TEST_F(FeedbackTest, NoServiceIsAnError) {
    setenv("HARLUN_MAKER_SERVICE_URL",
           ("https://127.0.0.1:" + std::to_string(refused_port())).c_str(), 1);
    std::string err =
        harness1("submit_feedback", {{"feedbackType", "bug"}, {"feedbackContent", "x"}})["err"];
    EXPECT_TRUE(err.starts_with("提交失败: 无法连接反馈服务：")) << err;
}

}  // namespace
}  // namespace pos::test
