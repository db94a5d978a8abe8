// The parts of a device's write run once that the LAN tests cannot reach without racing: the
// in-flight claim of a key, and the removal of day-old answers at start.
#include <gtest/gtest.h>

#include "core/clock.hpp"
#include "lan/idempotency.hpp"
#include "test_store.hpp"

namespace pos::lan {
namespace {

TEST(RequestClaim, AKeyRunsOnceAtATimePerAccount) {
    auto first = RequestClaim::take("acc-1", "k");
    ASSERT_TRUE(first);
    EXPECT_FALSE(RequestClaim::take("acc-1", "k"));
    // Another account's same key, and another key, are other requests.
    EXPECT_TRUE(RequestClaim::take("acc-2", "k"));
    EXPECT_TRUE(RequestClaim::take("acc-1", "k2"));
    {
        RequestClaim moved = std::move(*first);
        first.reset();  // the moved-from claim holds nothing
        EXPECT_FALSE(RequestClaim::take("acc-1", "k"));
    }
    EXPECT_TRUE(RequestClaim::take("acc-1", "k"));
}

TEST(RequestClaim, FileNamesFollowTheKey) {
    auto a = once_file_id("acc-1", std::string("k"));
    EXPECT_EQ(a.size(), 36u);
    EXPECT_EQ(a, once_file_id("acc-1", std::string("k")));
    EXPECT_NE(a, once_file_id("acc-2", std::string("k")));
    EXPECT_NE(a, once_file_id("acc-1", std::string("k2")));
    EXPECT_NE(once_file_id("acc-1", std::nullopt), once_file_id("acc-1", std::nullopt));
}

class Prune : public test::StoreFixture {};

TEST_F(Prune, AnswersOlderThanADayGoAtStart) {
    set_fixed_now(*parse_datetime("2026-03-10 12:00:00", "%Y-%m-%d %H:%M:%S"));
    exec(
        "INSERT INTO device_request_keys (account_id, request_key, command, request_hash, status, "
        "content_type, body, created_at) VALUES "
        "('a', 'old', 'c', 'h', 200, 'application/json', '{}', '2026-03-09 11:59:59'), "
        "('a', 'day', 'c', 'h', 200, 'application/json', '{}', '2026-03-09 12:00:00'), "
        "('a', 'new', 'c', 'h', 200, 'application/json', '{}', '2026-03-10 11:00:00')");
    auto c = conn();
    auto removed = prune_request_keys(c);
    set_fixed_now(std::nullopt);
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(*removed, 1);
    EXPECT_EQ(text_of("SELECT group_concat(request_key) FROM (SELECT request_key FROM "
                      "device_request_keys ORDER BY request_key)"),
              "day,new");
}

}  // namespace
}  // namespace pos::lan
