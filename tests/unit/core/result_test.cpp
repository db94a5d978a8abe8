/*
 * Checks that `build` assembles an aggregate from one `Result` per member: it moves the values in
 * when all are present, and otherwise returns the error of the first failed argument.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/result.hpp"

namespace pos {
namespace {

struct Pair {
    std::string name;
    std::unique_ptr<int> count;  // a member that can only be moved in
};

TEST(Build, TakesEveryValueOrTheFirstErrorInTheOrderGiven) {
    auto built = build<Pair>(Result<std::string>("a"),
                             Result<std::unique_ptr<int>>(std::make_unique<int>(2)));
    ASSERT_TRUE(built);
    EXPECT_EQ(built->name, "a");
    EXPECT_EQ(*built->count, 2);

    auto second =
        build<Pair>(Result<std::string>("a"), Result<std::unique_ptr<int>>(fail("no count")));
    EXPECT_EQ(second.error(), "no count");
    // With two failures only the first in argument order is reported.
    auto both = build<Pair>(Result<std::string>(fail("no name")),
                            Result<std::unique_ptr<int>>(fail("no count")));
    EXPECT_EQ(both.error(), "no name");
}

}  // namespace
}  // namespace pos
