// Reading request bodies into their records: the 415 of a body that is not JSON, the 400 of a
// body that is no JSON text (both in the LAN's error body), and the plain-text 413, 400 and 422
// answers given before any handler runs.
#include <gtest/gtest.h>

#include "lan/lan_fixture.hpp"
#include "lan/records.hpp"

namespace pos::test {
namespace {

// Table-driven checks of how JSON request bodies and query strings become records, and which
// status answers input that cannot be read. The LanBodies tests send real HTTP requests to the
// fixture's server, so they see status, content type and body together. The LanBodyReader tests
// call read_json_text directly with a record's spec, then look at the error or at the values,
// partly through body_record. The signaling query tests do the same for read_signaling_query. A
// result is tested for success before its value or error is used.
class LanBodies : public LanFixture {};

// Each row is one POST. Within the 415 rows the body is a valid login, so the content type alone
// decides the answer; the later rows keep a JSON content type and vary the body.
TEST_F(LanBodies, RefusalsOverHttp) {
    // The rows that expect 200 really log in, so this account must match the name and password in
    // ok_login.
    add_account("zoe", "pw");
    const std::string login = "/api/auth/login";
    const std::string change = "/api/auth/change-password";
    const std::string ok_login = R"({"username":"zoe","password":"pw"})";
    struct Case {
        std::string target;
        // An empty list passes no content type with the request, which is expected to give 415
        // just like a wrong one.
        std::vector<std::string> headers;  // the content type
        std::string body;
        int status;
        // For a 400 this also picks the answer's form: with empty text the JSON error is expected,
        // with "parse" the plain-text one.
        std::string text;  // a part of the plain-text answer; empty for handler answers
    } cases[] = {
        // 415: the media type (answered in JSON, below).
        {login, {}, ok_login, 415, ""},
        {login, {"Content-Type: text/plain"}, ok_login, 415, ""},
        {login, {"Content-Type: application/jsonx"}, ok_login, 415, ""},
        {login, {"Content-Type: text/json"}, ok_login, 415, ""},
        {login, {"Content-Type: application/json+xml"}, ok_login, 415, ""},
        {login, {"Content-Type: APPLICATION/JSON; charset=utf-8"}, ok_login, 200, ""},
        {login, {"Content-Type: application/vnd.harlun+json"}, ok_login, 200, ""},
        // 400: not readable as JSON (answered in JSON, below).
        {login, {"Content-Type: application/json"}, "", 400, ""},
        {login, {"Content-Type: application/json"}, "   ", 400, ""},
        {login, {"Content-Type: application/json"}, R"({"username":)", 400, ""},
        {login, {"Content-Type: application/json"}, ok_login + "x", 400, ""},
        {login, {"Content-Type: application/json"}, ok_login + " \n\t\r ", 200, ""},
        // 400: JSON, but more elements than the record has.
        {change, {"Content-Type: application/json"}, R"(["a","b","c"])", 400, "parse"},
        // 422: JSON that does not fit the record.
        {login,
         {"Content-Type: application/json"},
         R"("zoe")",
         422,
         "invalid type: string \"zoe\", expected struct ConnectRequest"},
        {login, {"Content-Type: application/json"}, "null", 422, "expected struct ConnectRequest"},
        {login,
         {"Content-Type: application/json"},
         R"({"username":5})",
         422,
         "username: invalid type: integer `5`, expected a string"},
        {login,
         {"Content-Type: application/json"},
         R"({"username":"a","username":"b"})",
         422,
         "duplicate field `username`"},
        {login,
         {"Content-Type: application/json"},
         R"(["n","t","pw"])",
         422,
         "invalid length 3, expected struct ConnectRequest with 5 elements"},
        {change,
         {"Content-Type: application/json"},
         R"({"old_password":"a"})",
         422,
         "missing field `new_password`"},
        {change,
         {"Content-Type: application/json"},
         R"({"old_password":null,"new_password":"b"})",
         422,
         "old_password: invalid type: null, expected a string"},
        {change,
         {"Content-Type: application/json"},
         R"({"oldPassword":"a","newPassword":"b"})",
         422,
         "missing field `old_password`"},
        {change,
         {"Content-Type: application/json"},
         R"(["a"])",
         422,
         "struct ChangePasswordRequest with 2 elements"},
        // A readable body reaches the handler, which checks the token after it.
        {change, {"Content-Type: application/json"}, R"(["a","b"])", 401, ""},
        {change,
         {"Content-Type: application/json"},
         R"({"new_password":"b","extra":{"deep":[1,{"x":null}]},"old_password":"a"})",
         401,
         ""},
    };
    for (const auto& c : cases) {
        // No row carries a token. That is why the readable change-password bodies end in 401,
        // while the unreadable ones get their 400 or 422 first.
        auto r = http_request(port(), "POST", c.target, c.headers, c.body);
        EXPECT_EQ(r.status, c.status) << c.target << " " << c.body << " -> " << r.body;
        if (c.status == 415) {
            // The extra parentheses keep the commas inside the braces from being taken as
            // separators of macro arguments.
            EXPECT_EQ(json(r), (Json{{"success", false}, {"error", "请求格式不支持"}})) << c.body;
        }
        // The three-element array sent to change-password is also a 400, but its text is set, so
        // it skips this check and goes through the plain-text one below.
        if (c.status == 400 && c.text.empty()) {
            EXPECT_EQ(json(r), (Json{{"success", false}, {"error", "请求内容不是有效的 JSON"}}))
                << c.body;
        }
        // The text is searched for as a substring, so a row may quote only the telling part of a
        // longer message.
        if (!c.text.empty()) {
            EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8") << c.body;
            EXPECT_NE(r.body.find(c.text), std::string::npos) << c.body << " -> " << r.body;
            EXPECT_EQ(r.body.find("\"success\""), std::string::npos) << "never the JSON envelope";
        }
    }
}

TEST_F(LanBodies, BodyOverTheLimitIsRefusedOnEveryRoute) {
    add_account("zoe", "pw");
    // A valid token goes with each request, so a missing login cannot be the reason for the
    // refusal.
    std::string token = login("zoe", "pw");
    // 16 MiB plus one byte, 16777217 in all. The spaces are not JSON either, so a 413 also shows
    // that size is judged before content.
    std::string big(16 * 1024 * 1024 + 1, ' ');
    for (const char* target : {"/api/auth/login", "/api/photos", "/api/bridge"}) {
        // The target is wrapped in a std::string so that the text is compared; comparing two const
        // char pointers would compare addresses.
        std::string type = std::string(target) == "/api/photos"
                               ? "Content-Type: multipart/form-data; boundary=b"
                               : "Content-Type: application/json";
        auto r = http_request(port(), "POST", target, {type, bearer(token)}, big);
        EXPECT_EQ(r.status, 413) << target;
        EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
    }
    // The same size in chunks, with no length announced. (Each route's own limit is tried in
    // the limits tests.)
    std::string chunked =
        "POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
        "application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    // 1024 * 1024 bytes is 100000 in hexadecimal, the size written before each chunk below. Change
    // one and the other must follow, or the framing breaks.
    std::string chunk(1024 * 1024, ' ');
    // 17 chunks of 1 MiB make 17825792 bytes. With 16 the total would be exactly 16 MiB, without
    // the extra byte used above.
    for (int i = 0; i < 17; ++i) chunked += "100000\r\n" + chunk + "\r\n";
    // The zero-length chunk ends the body properly, so the request is well formed and its size is
    // what gets refused.
    chunked += "0\r\n\r\n";
    EXPECT_EQ(http_raw(port(), chunked).status, 413);
}

// 100 bytes are announced and 6 are sent, so the server still waits for 94 when the stream ends.
TEST_F(LanBodies, BodyBrokenOffInTransferIsRefused) {
    // The client announces more than it sends and then stops sending.
    std::string req =
        "POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
        "application/json\r\nContent-Length: 100\r\n\r\n{\"user";
    // Starts at 0, which is no HTTP status, and carries the result out of the block where the
    // response lives.
    int status = 0;
    {
        // Half-close: the server sees the end of the stream inside the body.
        auto r = http_raw_halfclose(port(), req);
        status = r.status;
    }
    EXPECT_EQ(status, 400);
}

// The record rules of the records whose routes land later, on the reader itself.
TEST(LanBodyReader, RecordRules) {
    using lan::read_json_text;
    struct Case {
        // Points at the spec that body_spec returns by reference; that object has to outlive the
        // table, because the loop below dereferences it.
        const lan::RecordSpec* spec;
        std::string body;
        int status;  // 0: read
        std::string text;
    } cases[] = {
        {&lan::body_spec<lan::SignatureRequest>(), R"({"orderId":"o1","imageData":"x"})", 422,
         "missing field `order_id`"},
        {&lan::body_spec<lan::SignatureRequest>(), R"({"order_id":"o1","image_data":"x"})", 0, ""},
        {&lan::body_spec<lan::SetCommissionRateRequest>(),
         R"({"service_id":"s","commission_rate":"1"})", 422,
         "commission_rate: invalid type: string \"1\", expected f64"},
        {&lan::body_spec<lan::SetCommissionRateRequest>(),
         R"({"service_id":"s","commission_rate":1})", 0, ""},
        {&lan::body_spec<lan::SyncConfirmRequest>(), R"({"ids":[]})", 0, ""},
        {&lan::body_spec<lan::SyncConfirmRequest>(), R"({"ids":null})", 422, "expected a sequence"},
        {&lan::body_spec<lan::SyncConfirmRequest>(), R"({})", 422, "missing field `ids`"},
        {&lan::body_spec<lan::SyncConfirmRequest>(), R"({"ids":"a"})", 422, "expected a sequence"},
        {&lan::body_spec<lan::SyncConfirmRequest>(), R"({"ids":["a",1]})", 422,
         "ids[1]: invalid type: integer `1`, expected a string"},
        {&lan::body_spec<lan::SyncConfirmRequest>(), R"({"ids":["a",["b"]]})", 422, "ids[1]"},
        {&lan::body_spec<lan::SyncConfirmRequest>(), R"([])", 422,
         "invalid length 0, expected struct SyncConfirmRequest with 1 element"},
        {&lan::kBridgeRequestSpec, R"({"command":"a","command":"b"})", 422,
         "duplicate field `command`"},
        {&lan::kBridgeRequestSpec, R"({"command":"a","x":{"y":{"z":[1,2]}}})", 0, ""},
        {&lan::kBridgeRequestSpec, R"(["a"])", 422, "struct BridgeRequest with 2 elements"},
        {&lan::kBridgeRequestSpec, R"(["a",null,3])", 400, ""},
        {&lan::kBridgeRequestSpec, R"(17)", 422, "expected struct BridgeRequest"},
        {&lan::body_spec<lan::SignatureRequestBody>(), R"({"order_id":"o","amount":"9"})", 422,
         "amount: invalid type: string"},
        {&lan::body_spec<lan::SignatureRequestBody>(), R"({"order_id":"o","amount":null})", 0, ""},
        {&lan::body_spec<lan::SignatureRequestBody>(),
         R"({"order_id":"o","amount":9.5,"device_id":""})", 0, ""},
    };
    for (const auto& c : cases) {
        auto r = read_json_text(c.body, *c.spec);
        if (c.status == 0) {
            // The message is evaluated only when the expectation fails, which is when r holds an
            // error to read.
            EXPECT_TRUE(r) << c.body << " -> " << r.error().message;
            // A successful read has no error, so the checks below must not run for it.
            continue;
        }
        // ASSERT rather than EXPECT: if the read succeeded against expectation, the test stops
        // before error() is called.
        ASSERT_FALSE(r) << c.body;
        EXPECT_EQ(r.error().status, static_cast<unsigned>(c.status)) << c.body;
        // An empty text is found at position 0 of any message, so the row with three elements for
        // BridgeRequest checks only its status, 400.
        EXPECT_NE(r.error().message.find(c.text), std::string::npos)
            << c.body << " -> " << r.error().message;
    }
}

TEST(LanBodyReader, ValuesAsTheHandlersReceiveThem) {
    auto rate = lan::read_json_text(R"({"service_id":"s","commission_rate":1})",
                                    lan::body_spec<lan::SetCommissionRateRequest>());
    ASSERT_TRUE(rate);
    // The body holds the integer 1; a number field accepts it and hands it out as the double 1.0.
    EXPECT_EQ(rate->number("commission_rate"), 1.0);
    // A key that may be left out does not fail the read; has() reports it as not present.
    EXPECT_FALSE(rate->has("employee_id"));

    auto connect = lan::read_json_text(R"({"username":"","password":"p","device_name":null})",
                                       lan::body_spec<lan::ConnectRequest>());
    ASSERT_TRUE(connect);
    auto rec = lan::body_record<lan::ConnectRequest>(*connect);
    // An empty string is a value and stays distinct from no value. The null device_name and the
    // absent device_type below both come out as empty optionals.
    EXPECT_EQ(rec.username, std::optional<std::string>(""));
    EXPECT_FALSE(rec.device_name);
    EXPECT_FALSE(rec.device_type);

    // A record may also come as an array, whose elements are matched to the fields by position:
    // the first is the old password, the second the new one.
    auto arr =
        lan::read_json_text(R"(["old","new"])", lan::body_spec<lan::ChangePasswordRequest>());
    ASSERT_TRUE(arr);
    EXPECT_EQ(lan::body_record<lan::ChangePasswordRequest>(*arr).new_password, "new");

    // Leaving args out and sending it as null must look the same to a handler.
    for (const char* body : {R"({"command":"c"})", R"({"command":"c","args":null})"}) {
        auto b = lan::read_json_text(body, lan::kBridgeRequestSpec);
        ASSERT_TRUE(b);
        EXPECT_FALSE(b->has("args")) << body;
    }
    for (const char* args : {R"([1,"x"])", R"("text")", R"({"page":1,"q":{"a":[true]}})"}) {
        auto b = lan::read_json_text(std::string(R"({"command":"c","args":)") + args + "}",
                                     lan::kBridgeRequestSpec);
        ASSERT_TRUE(b);
        // The field takes any JSON value, so it is compared as a parsed tree with the same text
        // parsed on its own, not as a string.
        EXPECT_EQ(*b->any("args"), *parse_json(args)) << args;
    }
}

TEST(LanBodyReader, NestingLimitOfTheRecordsFields) {
    // The loop starts at 1 because the object itself counts as a level: nested(3) gives two arrays
    // inside the object.
    auto nested = [](int levels) {
        // The record's own object is level 1; args brings levels 2..levels.
        std::string open, close;
        for (int i = 1; i < levels; ++i) {
            open += "[";
            close += "]";
        }
        return R"({"command":"c","args":)" + open + close + "}";
    };
    // 127 levels, the object and 126 arrays, are the deepest that still read; one more array is
    // refused.
    EXPECT_TRUE(lan::read_json_text(nested(127), lan::kBridgeRequestSpec));
    auto deep = lan::read_json_text(nested(128), lan::kBridgeRequestSpec);
    ASSERT_FALSE(deep);
    // Too deep a body counts as unreadable, hence 400 and not the 422 of a value that does not fit
    // its field.
    EXPECT_EQ(deep.error().status, 400u);
    // Keys the record does not list are skipped without that limit.
    std::string skipped =
        R"({"command":"c","other":)" + std::string(500, '[') + std::string(500, ']') + "}";
    EXPECT_TRUE(lan::read_json_text(skipped, lan::kBridgeRequestSpec));
}

}  // namespace
}  // namespace pos::test

namespace pos::test {
namespace {

// The first query also holds an empty pair between two ampersands, an unknown key and a key
// without an equals sign; none of them makes the read fail.
TEST(LanSignalingQuery, FormDecodingAndRepeats) {
    auto q = lan::read_signaling_query(
        "device_id=&device_name=Front+Desk%20Pad&&auth_token=a%2Bb&other=1&x");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->device_id, std::optional<std::string>(""));
    // Both the plus sign and %20 stand for a space.
    EXPECT_EQ(q->device_name, std::optional<std::string>("Front Desk Pad"));
    // An escaped plus stays a plus, so plus signs must be turned into spaces before the percent
    // escapes are decoded; the other order would give "a b".
    EXPECT_EQ(q->auth_token, std::optional<std::string>("a+b"));
    auto bare = lan::read_signaling_query("device_name=%E5%B9%B3%E6%9D%BF%zz%ff");
    ASSERT_TRUE(bare);
    // The first six escapes form two UTF-8 characters. %zz is not hexadecimal and stays as
    // written, while %ff decodes to a byte that is not valid UTF-8 and becomes the replacement
    // character, EF BF BD.
    EXPECT_EQ(bare->device_name, std::optional<std::string>("平板%zz\xEF\xBF\xBD"));
    EXPECT_FALSE(bare->device_id);
    // An empty query is a successful read with no fields set, not an error.
    auto none = lan::read_signaling_query("");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->auth_token);
    auto twice = lan::read_signaling_query("device_id=a&device_id=b");
    ASSERT_FALSE(twice);
    // A repeated key is a 400 here, whereas a repeated key in a JSON body gives 422.
    EXPECT_EQ(twice.error().status, 400u);
    EXPECT_NE(twice.error().message.find("duplicate field `device_id`"), std::string::npos);
}

// The reader's keys, types and presence come from the request record's members.
TEST(LanBodyReader, TheRecordsFieldListIsTheReadersSpec) {
    const lan::RecordSpec& spec = lan::body_spec<lan::SignatureRequestBody>();
    EXPECT_EQ(spec.name, "SignatureRequestBody");
    struct Want {
        std::string_view key;
        lan::FieldType type;
        bool required;
    } want[] = {{"order_id", lan::FieldType::text, true},
                {"order_no", lan::FieldType::text, false},
                {"customer_name", lan::FieldType::text, false},
                {"amount", lan::FieldType::number, false},
                {"device_id", lan::FieldType::text, false},
                {"user_account_id", lan::FieldType::text, false}};
    // Must stop the test on a mismatch: the loop runs over spec.fields and would index past the
    // end of want if the spec had more fields.
    ASSERT_EQ(spec.fields.size(), std::size(want));
    for (std::size_t i = 0; i < spec.fields.size(); ++i) {
        // The order is part of the check, since array bodies are matched to fields by position;
        // moving a member changes what such a body means.
        EXPECT_EQ(spec.fields[i].key, want[i].key);
        EXPECT_EQ(spec.fields[i].type, want[i].type) << want[i].key;
        EXPECT_EQ(spec.fields[i].required, want[i].required) << want[i].key;
    }
    EXPECT_EQ(lan::body_spec<lan::SyncConfirmRequest>().fields[0].type, lan::FieldType::texts);
    EXPECT_EQ(lan::body_spec<lan::BridgeRequest>().fields[1].type, lan::FieldType::any);

    auto body = lan::read_json_text(R"({"order_id":"o","amount":9.5,"customer_name":null})",
                                    lan::body_spec<lan::SignatureRequestBody>());
    ASSERT_TRUE(body);
    auto rec = lan::body_record<lan::SignatureRequestBody>(*body);
    EXPECT_EQ(rec.order_id, "o");
    // 9.5 has an exact binary form, so comparing for equality needs no tolerance.
    EXPECT_EQ(rec.amount, 9.5);
    EXPECT_FALSE(rec.customer_name);
    auto ids =
        lan::read_json_text(R"({"ids":["a","b"]})", lan::body_spec<lan::SyncConfirmRequest>());
    ASSERT_TRUE(ids);
    EXPECT_EQ(lan::body_record<lan::SyncConfirmRequest>(*ids).ids,
              (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace pos::test
