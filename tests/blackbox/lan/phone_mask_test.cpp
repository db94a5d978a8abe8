// Masking of phone numbers for accounts without customer.view_sensitive.
#include <gtest/gtest.h>

#include "core/phone_mask.hpp"
#include "lan/auth.hpp"

namespace pos::test {
namespace {

TEST(LanPhoneMask, Rules) {
    // From seven characters up, the masked form is the first three, five stars and the last three,
    // so seven characters grow to eleven and twenty shrink to eleven. Outer spaces are cut before
    // counting, and blank text gives an empty string. Characters are counted, not bytes. With
    // permission the text comes back untouched, spaces included.
    struct Case {
        std::optional<std::string> phone;
        bool allowed;
        std::optional<std::string> shown;
    } cases[] = {
        {"13812345678", false, "138*****678"},
        {"1234567", false, "123*****567"},
        {"12345678901234567890", false, "123*****890"},
        {"123456", false, "******"},
        {"  13812345678 ", false, "138*****678"},
        {"   ", false, ""},
        {"电话一二三四五六", false, "电话一*****四五六"},
        {std::nullopt, false, std::nullopt},
        {" 138 ", true, " 138 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mask_phone(c.phone, c.allowed), c.shown) << c.phone.value_or("(none)");
}

TEST(LanPermissionKeys, SharedRule) {
    using V = std::vector<std::string>;
    EXPECT_TRUE(lan::has_permission(V{"customer.*"}, "customer.view_sensitive"));
    EXPECT_FALSE(lan::has_permission(V{"customer"}, "customer.view"));
    EXPECT_TRUE(lan::has_permission(V{"*"}, "anything.at_all"));
    EXPECT_FALSE(lan::has_permission(V{}, "mobile.access"));
    EXPECT_TRUE(lan::has_permission(V{"mobile.*"}, "mobile.access"));
    EXPECT_FALSE(lan::has_permission(V{"Mobile.access"}, "mobile.access"));
    // The wildcard also grants its bare prefix, whereas the bare key customer above does not reach
    // customer.view.
    EXPECT_TRUE(lan::has_permission(V{"reports.*"}, "reports"));
}

}  // namespace
}  // namespace pos::test
