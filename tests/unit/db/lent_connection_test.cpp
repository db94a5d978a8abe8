// A connection lent to its thread, and transactions nested in one already open: the road of a
// device's write run once, whose command writes inside the transaction that keeps its answer.
#include <gtest/gtest.h>

#include <future>

#include "db/store.hpp"
#include "test_store.hpp"

namespace pos::db {
namespace {

class Lent : public test::EmptyStoreFixture {
  protected:
    void SetUp() override {
        EmptyStoreFixture::SetUp();
        auto c = conn();
        ASSERT_TRUE(c.exec("CREATE TABLE t (x INTEGER)"));
    }
    // What a command does on its own connection of this thread: a row in a transaction.
    static void command_writes(Connection& expected) {
        auto mine = get_connection();
        ASSERT_TRUE(mine);
        EXPECT_EQ(mine->raw(), expected.raw());
        auto inner = Transaction::immediate(*mine);
        ASSERT_TRUE(inner);
        ASSERT_TRUE(mine->exec("INSERT INTO t VALUES (1)"));
        ASSERT_TRUE(inner->commit());
    }
    std::int64_t rows() {
        auto c = conn();
        return *c.query_value<std::int64_t>("SELECT COUNT(*) FROM t");
    }
};

TEST_F(Lent, CommandsOnTheThreadWriteInTheLendersTransaction) {
    auto outer = conn();
    auto tx = Transaction::immediate(outer);
    ASSERT_TRUE(tx);
    {
        LentConnection lent(outer);
        // A command's own connection and transaction: the same handle, a savepoint of it.
        command_writes(outer);
        auto mine = get_connection();
        // A part rolled back goes alone.
        auto undone = Transaction::immediate(*mine);
        ASSERT_TRUE(undone);
        ASSERT_TRUE(mine->exec("INSERT INTO t VALUES (2)"));
        undone->rollback();
        // Another thread gets a connection of its own, which does not see the open write.
        auto other = std::async(std::launch::async, [] {
            auto c = get_connection();
            return c && c->raw() != nullptr
                       ? *c->query_value<std::int64_t>("SELECT COUNT(*) FROM t")
                       : -1;
        });
        EXPECT_EQ(other.get(), 0);
    }
    // Dropping the command's use left the lender's connection open and inside its transaction.
    EXPECT_TRUE(outer.in_transaction());
    EXPECT_EQ(*outer.query_value<std::int64_t>("SELECT COUNT(*) FROM t"), 1);
    ASSERT_TRUE(tx->commit());
    EXPECT_EQ(rows(), 1);
    // The lending ended with its object.
    auto after = get_connection();
    ASSERT_TRUE(after);
    EXPECT_NE(after->raw(), outer.raw());
}

TEST_F(Lent, TheThreadReadsTheLendersOpenWritesAndLendingsNest) {
    auto outer = conn();
    auto inner = conn();  // a second connection of this thread's own
    auto tx = Transaction::immediate(outer);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(outer.exec("INSERT INTO t VALUES (7)"));
    auto count_here = [] {
        auto c = get_connection();
        return c ? *c->query_value<std::int64_t>("SELECT COUNT(*) FROM t") : -1;
    };
    {
        LentConnection lent(outer);
        EXPECT_EQ(count_here(), 1);  // the lender's write, not yet committed
        // The second connection lent inside: it answers until its lending ends, and the outer
        // lending is back after it.
        {
            LentConnection nested(inner);
            EXPECT_EQ(get_connection()->raw(), inner.raw());
            EXPECT_EQ(count_here(), 0);  // its own snapshot: the open write is not in it
        }
        EXPECT_EQ(get_connection()->raw(), outer.raw());
        EXPECT_EQ(count_here(), 1);
    }
    tx->rollback();
    EXPECT_EQ(rows(), 0);
}

TEST_F(Lent, TheOuterRollbackUndoesWhatTheCommandCommitted) {
    auto outer = conn();
    {
        auto tx = Transaction::immediate(outer);
        ASSERT_TRUE(tx);
        LentConnection lent(outer);
        command_writes(outer);
        tx->rollback();
    }
    EXPECT_FALSE(outer.in_transaction());
    EXPECT_EQ(rows(), 0);
}

}  // namespace
}  // namespace pos::db
