// The parts of a device's write run once that the LAN tests cannot reach without racing or a
// write of their own: the in-flight claim of a key, the removal of day-old answers, and the
// large answer kept by its status only.
#include <gtest/gtest.h>

#include "core/clock.hpp"
#include "lan/idempotency.hpp"
#include "test_store.hpp"

namespace pos::lan {
namespace {

TEST(RequestClaim, AKeyRunsOnceAtATimePerAccount) {
    RequestKeys keys;
    auto first = keys.claim("acc-1", "k");
    ASSERT_TRUE(first);
    EXPECT_FALSE(keys.claim("acc-1", "k"));
    // Another account's same key, and another key, are other requests.
    EXPECT_TRUE(keys.claim("acc-2", "k"));
    EXPECT_TRUE(keys.claim("acc-1", "k2"));
    {
        RequestClaim moved = std::move(*first);
        first.reset();  // the moved-from claim holds nothing
        EXPECT_FALSE(keys.claim("acc-1", "k"));
    }
    EXPECT_TRUE(keys.claim("acc-1", "k"));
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

class KeptAnswer : public test::StoreFixture {};

// An answer over 256 KiB keeps its status only: its retry is answered by that status and does
// not run the write again; one at the limit is kept whole.
TEST_F(KeptAnswer, ALargeAnswerKeepsItsStatusOnly) {
    auto c = conn();
    RequestKeys keys;
    int runs = 0;
    auto run = [&](const std::string& key, std::size_t bytes) {
        return run_once(keys, c, "acc-1", key, "create_order", "{}", [&] {
            ++runs;
            HttpReply r;
            r.status = 201;
            r.content_type = "application/json";
            r.body = std::string(bytes, 'x');
            return OnceReply{std::move(r), true};
        });
    };
    for (std::size_t bytes : {kKeptBodyLimit, kKeptBodyLimit + 1}) {
        SCOPED_TRACE(bytes);
        const std::string key = "k" + std::to_string(bytes);
        auto first = run(key, bytes);
        EXPECT_EQ(first.body.size(), bytes);
        const int ran = runs;
        auto again = run(key, bytes);
        EXPECT_EQ(runs, ran);
        EXPECT_EQ(again.status, 201u);
        EXPECT_EQ(again.content_type, "application/json");
        EXPECT_EQ(again.body.size(), bytes > kKeptBodyLimit ? 0u : bytes);
        EXPECT_EQ(
            count("SELECT length(body) FROM device_request_keys WHERE request_key = ?1", {key}),
            bytes > kKeptBodyLimit ? 0 : static_cast<std::int64_t>(bytes));
        // The account's bound is summed from the stored sizes, not from the bodies.
        EXPECT_EQ(count("SELECT body_bytes FROM device_request_keys WHERE request_key = ?1", {key}),
                  bytes > kKeptBodyLimit ? 0 : static_cast<std::int64_t>(bytes));
    }
}

}  // namespace
}  // namespace pos::lan
