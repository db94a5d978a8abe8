/*
 * Tests the small core helpers for dates, paging, money, base64 and ids, mostly by tables of input
 * and expected result. Parsing and decoding report failure as fixed text, which is compared word
 * for word, so rewording an error breaks these cases. The clock can be pinned to one moment, a
 * state shared beyond the test that sets it.
 */
#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "core/money.hpp"
#include "core/paging.hpp"

namespace pos {
namespace {

TEST(DateParser, FixedDescriptions) {
    // A short text ends before the format does, and a long one leaves trailing input. February 30
    // has a day number that other months allow, so the date must be checked as a whole; February
    // 29 passes in 2024, a leap year.
    struct Case {
        const char* text;
        const char* fmt;
        const char* expected;
    } cases[] = {
        {"2025-03-08 10:00:00", "%Y-%m-%d %H:%M:%S", "OK"},
        {"2025-03-08 10:00", "%Y-%m-%d %H:%M", "OK"},
        {"2025-03-08", "%Y-%m-%d %H:%M", "premature end of input"},
        {"", "%Y-%m-%d %H:%M", "premature end of input"},
        {"2025-03-08T10:00", "%Y-%m-%d %H:%M", "input contains invalid characters"},
        {"2025-13-08 10:00", "%Y-%m-%d %H:%M", "input is out of range"},
        {"2025-03-08 24:00", "%Y-%m-%d %H:%M", "input is out of range"},
        {"2025-02-30 10:00", "%Y-%m-%d %H:%M", "input is out of range"},
        {"2024-02-29 10:00", "%Y-%m-%d %H:%M", "OK"},
        {"2025-03-08 10:00:00", "%Y-%m-%d %H:%M", "trailing input"},
        {"2025-03-08 10:00:00.5", "%Y-%m-%d %H:%M:%S", "trailing input"},
    };
    for (const auto& c : cases) {
        auto r = parse_datetime(c.text, c.fmt);
        // Success is folded into "OK" so that one column can hold both outcomes.
        EXPECT_EQ(r ? std::string("OK") : r.error(), c.expected) << c.text;
    }
}

TEST(DateTime, ArithmeticAndFormat) {
    auto t = *parse_datetime("2025-12-31 23:30:00", "%Y-%m-%d %H:%M:%S");
    EXPECT_EQ(t.plus_minutes(45).text(), "2026-01-01 00:15:00");
    // 2025 has 365 days, so going back that many lands on the same day of the year before.
    EXPECT_EQ(t.plus_days(-365).date_text(), "2024-12-31");
    EXPECT_EQ(t.month_text(), "2025-12");
    EXPECT_EQ(parse_datetime("2025-03-10 00:00:00", "%Y-%m-%d %H:%M:%S")->weekday(),
              0);  // a Monday
    set_fixed_now(t);
    EXPECT_EQ(now_text(), "2025-12-31 23:30:00");
    EXPECT_EQ(today_text(), "2025-12-31");
    // Releases the clock; left pinned, later tests in this process would still read 2025-12-31.
    set_fixed_now(std::nullopt);
}

TEST(Paging, ClampsAndCounts) {
    // Absent values give page 1 with 20 rows. Given values are clamped instead: a size of 0
    // becomes 1, not the default, and 500 becomes 100.
    struct Case {
        std::optional<std::int64_t> page, per_page;
        std::int64_t want_page, want_per_page;
    } cases[] = {
        {std::nullopt, std::nullopt, 1, 20}, {0, 0, 1, 1}, {-5, 500, 1, 100}, {3, 10, 3, 10}};
    for (const auto& c : cases) {
        auto p = make_paging(c.page, c.per_page);
        EXPECT_EQ(p.page, c.want_page);
        EXPECT_EQ(p.per_page, c.want_per_page);
    }
    EXPECT_EQ(total_pages(0, 20), 0);
    // Rounded up: 41 rows fill two pages of 20 and leave one row for a third.
    EXPECT_EQ(total_pages(41, 20), 3);
    EXPECT_EQ(total_pages(40, 20), 2);
    // The total is the count of all rows, not of the two passed in, and the page count is derived
    // from it.
    PaginatedResponse<int> r = PaginatedResponse<int>::make({1, 2}, 41, make_paging(2, 20));
    EXPECT_EQ(OJson(r).dump(),
              R"({"data":[1,2],"total":41,"page":2,"per_page":20,"total_pages":3})");
}

TEST(Money, RoundsHalfAwayFromZero) {
    // 1.005 has no exact binary form and is stored slightly below, so the small addition lifts it
    // over the half. -0.125 is exact, a true tie, and moves away from zero.
    EXPECT_DOUBLE_EQ(round_money(1.005 + 1e-9), 1.01);
    EXPECT_DOUBLE_EQ(round_money(2.675000001), 2.68);
    EXPECT_DOUBLE_EQ(round_money(-0.125), -0.13);
    EXPECT_DOUBLE_EQ(round_money(10.0), 10.0);
}

TEST(Base64, StrictDecoding) {
    EXPECT_EQ(*base64_decode_strict(base64_encode("hello!?")), "hello!?");
    EXPECT_EQ(*base64_decode_strict("aGk="), "hi");
    // Symbols are named by byte value and offsets start at 0: the newline is 10, the asterisk 42.
    // In "aGl=" the l stands for 37, binary 100101, whose last two bits belong to no byte and must
    // be zero; k is 36 and fits. Five symbols leave one over, and its 6 bits cannot make a byte.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"aGk", "Invalid padding"},
        {"aGVsbG8", "Invalid padding"},
        {"aG\nk=", "Invalid symbol 10, offset 2."},
        {"aGk*", "Invalid symbol 42, offset 3."},
        {"aGl=", "Invalid last symbol 108, offset 2."},
        {"aGVsb", "Invalid input length: 5"},
    };
    for (const auto& c : cases) {
        auto r = base64_decode_strict(c.text);
        EXPECT_EQ(r ? std::string("OK") : r.error(), c.expected) << c.text;
    }
}

TEST(Ids, UuidV4Form) {
    auto a = new_uuid(), b = new_uuid();
    EXPECT_NE(a, b);
    // Stops the test on a wrong length, before the fixed positions below are read.
    ASSERT_EQ(a.size(), 36u);
    EXPECT_EQ(a[14], '4');
    // This digit holds the variant: its top two bits are 10, which leaves 8, 9, a and b.
    EXPECT_TRUE(a[19] == '8' || a[19] == '9' || a[19] == 'a' || a[19] == 'b');
}

}  // namespace
}  // namespace pos
