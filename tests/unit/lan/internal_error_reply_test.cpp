// A fault met on the way to a reply: the store's busy fault, whatever a caller put around its
// text, is 503 with Retry-After and the busy text; every other fault is 500 with the
// unavailable text, and its detail stays in the log. The kind is the failure's, never read
// from its text.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "lan/http_types.hpp"

namespace pos::lan {
namespace {

TEST(InternalErrorReply, TheStoresBusyFaultIs503AndEveryOtherFault500) {
    struct Case {
        Error detail;
        unsigned status;
        const char* text;
    } cases[] = {
        {"request key: " + Error("数据库正忙：database is locked", SQLITE_BUSY), 503, kStoreBusy},
        {Error("数据库正忙：database table is locked", SQLITE_LOCKED), 503, kStoreBusy},
        {"request key: " + Error("数据库读写失败：disk I/O error", SQLITE_IOERR_READ), 500,
         kUnavailable},
        {Error("数据库约束检查失败：UNIQUE constraint failed: orders.id",
               SQLITE_CONSTRAINT_PRIMARYKEY),
         500, kUnavailable},
        {"database is locked", 500, kUnavailable},              // a text no store failure writes
        {"数据库正忙：database is locked", 500, kUnavailable},  // a busy text, not a busy failure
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
