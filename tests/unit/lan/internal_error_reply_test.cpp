// A fault met on the way to a reply: the store's busy fault, wherever a caller put it in its
// text, is 503 with Retry-After and the busy text; every other fault is 500 with the
// unavailable text, and its detail stays in the log.
#include <gtest/gtest.h>

#include "lan/http_types.hpp"

namespace pos::lan {
namespace {

TEST(InternalErrorReply, TheStoresBusyFaultIs503AndEveryOtherFault500) {
    struct Case {
        const char* detail;
        unsigned status;
        const char* text;
    } cases[] = {
        {"request key: 数据库正忙：database is locked", 503, kStoreBusy},
        {"数据库正忙：database table is locked", 503, kStoreBusy},
        {"request key: 数据库读写失败：disk I/O error", 500, kUnavailable},
        {"数据库约束检查失败：UNIQUE constraint failed: orders.id", 500, kUnavailable},
        {"database is locked", 500, kUnavailable},  // a text no store failure writes
        {"Failed to serialize response: invalid UTF-8", 500, kUnavailable},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.detail);
        auto r = internal_error_reply(k.detail);
        EXPECT_EQ(r.status, k.status);
        EXPECT_EQ(r.content_type, "application/json");
        EXPECT_EQ(Json::parse(r.body), (Json{{"success", false}, {"error", k.text}}));
        const std::string* retry = r.header("retry-after");
        if (k.status == 503) {
            ASSERT_TRUE(retry);
            EXPECT_EQ(*retry, "1");
        } else {
            EXPECT_FALSE(retry);
        }
    }
}

}  // namespace
}  // namespace pos::lan
