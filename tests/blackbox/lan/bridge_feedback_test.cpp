// The feedback row on the bridge over loopback HTTP against the fake maker's service: the
// bridge's own keys and defaults, the body it builds, its three replies, and content over 500
// characters refused before anything is sent.
#include <gtest/gtest.h>

#include <memory>

#include "fake_maker.hpp"
#include "lan/bridge_test_support.hpp"

namespace pos::test {
namespace {

// Runs the feedback command between two servers: the LAN server brought up by the base fixture and
// a FakeMaker that the bridge finds through two environment variables. The test scripts the fake's
// replies, sends submit_feedback calls over a session, then reads back the requests the fake
// recorded to see what really left the bridge. That record keeps growing through the test, so its
// size is what tells a refusal before sending from one after it.
class BridgeFeedback : public BridgeFixture {
  protected:
    void SetUp() override {
        BridgeFixture::SetUp();
        fake_ = std::make_unique<FakeMaker>();
        setenv("HARLUN_MAKER_SERVICE_URL", fake_->base_url().c_str(), 1);
        setenv("HARLUN_MAKER_CA_FILE", fake_->ca_file().c_str(), 1);
    }
    // The variables belong to the whole process, so they are cleared here to keep later tests from
    // calling an address whose fake is gone.
    void TearDown() override {
        unsetenv("HARLUN_MAKER_SERVICE_URL");
        unsetenv("HARLUN_MAKER_CA_FILE");
        fake_.reset();
        BridgeFixture::TearDown();
    }
    std::unique_ptr<FakeMaker> fake_;
};

TEST_F(BridgeFeedback, TheBridgeBuildsItsOwnRequest) {
    std::string token = plain_token();  // a session is enough
    const char* path = "/api/license/feedback";
    // One reply is scripted for each case below, in the same order: 200 and 201 both count as
    // success, 404 and 500 as failure. A case added below needs its reply here at the same
    // position.
    fake_->script(path, Json::array({{{"status", 200}},
                                     {{"status", 201}},
                                     {{"status", 200}},
                                     {{"status", 200}},
                                     {{"status", 404}, {"body", "nope"}},
                                     {{"status", 500}, {"json", {{"error", "down"}}}}}));
    struct Case {
        const char* args;
        Json reply;
        const char* body;  // what the service received
    };
    const Json yes = {{"success", true}}, no = {{"success", false}};
    // The camelCase keys of the second case are not read, so it sends the same defaults as empty
    // arguments. In the third, "type" is taken before "feedback_type", which leaves "bug".
    const std::vector<Case> cases{
        {"{}", yes, R"({"contact":null,"content":"","type":"suggestion"})"},
        {R"({"feedbackType":"bug","feedbackContent":"x"})", yes,
         R"({"contact":null,"content":"","type":"suggestion"})"},
        {R"({"type":"bug","feedback_type":"praise","feedback_content":"好用","contact":null})", yes,
         R"({"contact":null,"content":"好用","type":"bug"})"},
        {R"({"feedback_type":"feature","content":"c","feedback_contact":"138"})", yes,
         R"({"contact":"138","content":"c","type":"feature"})"},
        {R"({"content":"a"})", no, R"({"contact":null,"content":"a","type":"suggestion"})"},
        {R"({"content":"b"})", no, R"({"contact":null,"content":"b","type":"suggestion"})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bridge_json(token, "submit_feedback", c.args), c.reply) << c.args;
    Json reqs = fake_->requests();
    ASSERT_EQ(reqs.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The body is compared as text, so the order of its keys counts as well as their values.
        EXPECT_EQ(reqs[i]["body"], cases[i].body) << cases[i].args;
        EXPECT_EQ(reqs[i]["method"], "POST");
        EXPECT_EQ(reqs[i]["path"], path);
        EXPECT_EQ(FakeMaker::header(reqs[i], "Content-Type"), "application/json");
    }

    // A value of the wrong type is refused unsent.
    for (const char* args : {R"({"content":"好用","contact":7})", R"({"content":7})",
                             R"({"type":["bug"],"content":"好用"})"})
        EXPECT_EQ(bridge_json(token, "submit_feedback", args).value("error", ""),
                  std::string("参数类型无效: ") +
                      (std::string(args).find("contact") != std::string::npos ? "contact"
                       : std::string(args).find("type") != std::string::npos  ? "type"
                                                                              : "content"))
            << args;
    EXPECT_EQ(fake_->requests().size(), cases.size());

    // 500 characters pass; 501 (counted as characters, not bytes) are refused unsent.
    std::string limit;
    // Each of these characters takes three bytes in UTF-8, so the text is 1500 bytes long and a
    // limit counted in bytes would refuse it.
    for (int i = 0; i < 500; ++i) limit += "字";
    fake_->script(path, Json::array({{{"status", 200}}}));
    EXPECT_EQ(bridge_json(token, "submit_feedback", Json{{"content", limit}}.dump()), yes);
    EXPECT_EQ(bridge_json(token, "submit_feedback", Json{{"feedback_content", limit + "a"}}.dump()),
              (Json{{"success", false}, {"error", "反馈内容不能超过500字"}}));
    EXPECT_EQ(fake_->requests().size(), cases.size() + 1);

    // The server is already running, so this works because the address is looked up again for a
    // later call.
    setenv("HARLUN_MAKER_SERVICE_URL",
           ("https://127.0.0.1:" + std::to_string(refused_port())).c_str(), 1);
    Json down = bridge_json(token, "submit_feedback", R"({"content":"x"})");
    EXPECT_EQ(down["success"], false);
    EXPECT_TRUE(down.value("error", "").starts_with("提交失败: 无法连接反馈服务：")) << down;
}

}  // namespace
}  // namespace pos::test
