// The device keys' life on a real store: a login's key is the presented one only when it is the
// account's, an account keeps its ten most recently used, a key counts only for its own active
// account, and ending an account's keys leaves the others'.
#include <gtest/gtest.h>

#include <vector>

#include "auth_fixture.hpp"
#include "commands/auth/device_keys.hpp"
#include "core/clock.hpp"

namespace pos::commands::auth::testing {
namespace {

class DeviceKeys : public AuthTest {
  protected:
    void SetUp() override {
        AuthTest::SetUp();
        add_account("a-1", "one");
        add_account("a-2", "two");
    }
    void TearDown() override {
        set_fixed_now(std::nullopt);
        AuthTest::TearDown();
    }
    std::string issue(const std::string& account,
                      const std::optional<std::string>& presented = std::nullopt) {
        auto c = conn();
        auto key = device_key_after_login(c, account, presented);
        EXPECT_TRUE(key) << key.error();
        return key.value_or("");
    }
    bool known(const std::string& username, const std::string& key) {
        auto c = conn();
        auto k = is_device_key(c, username, key);
        EXPECT_TRUE(k) << k.error();
        return k.value_or(false);
    }
};

TEST_F(DeviceKeys, AnAccountKeepsItsTenMostRecentlyUsed) {
    const DateTime start{2026, 3, 1, 9, 0, 0};
    std::vector<std::string> keys;
    for (int i = 0; i < 10; ++i) {
        set_fixed_now(start.plus_seconds(i));
        keys.push_back(issue("a-1"));
    }
    // The first key used again is answered as it is and becomes the most recent.
    set_fixed_now(start.plus_seconds(20));
    EXPECT_EQ(issue("a-1", keys[0]), keys[0]);
    set_fixed_now(start.plus_seconds(21));
    const std::string eleventh = issue("a-1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM device_keys WHERE user_account_id = 'a-1'"), 10);
    EXPECT_TRUE(known("one", keys[0]));
    EXPECT_FALSE(known("one", keys[1])) << "the least recently used went";
    EXPECT_TRUE(known("one", eleventh));
    // A dropped key presented again gets a new one.
    EXPECT_NE(issue("a-1", keys[1]), keys[1]);
}

TEST_F(DeviceKeys, AKeyCountsOnlyForItsOwnActiveAccountUntilItsEnd) {
    const std::string one = issue("a-1");
    const std::string two = issue("a-2");
    EXPECT_TRUE(known("one", one));
    EXPECT_FALSE(known("two", one));
    EXPECT_FALSE(known("one", "not-a-key"));
    // Another account's key presented at a login is no key of this one.
    EXPECT_NE(issue("a-1", two), two);

    auto c = conn();
    ASSERT_TRUE(end_device_keys(c, "a-1"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM device_keys WHERE user_account_id = 'a-1'"), 0);
    EXPECT_FALSE(known("one", one));
    EXPECT_TRUE(known("two", two));
    exec("UPDATE user_accounts SET is_active = 0 WHERE id = 'a-2'");
    EXPECT_FALSE(known("two", two)) << "an inactive account's key counts for nothing";
}

}  // namespace
}  // namespace pos::commands::auth::testing
