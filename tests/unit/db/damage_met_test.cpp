// Damage a statement meets in the store file refuses the store from the next call on, and is
// told to the window's listener once; damage in another file (a backup being checked) is that
// file's own.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <random>

#include "db/init.hpp"
#include "db/store.hpp"
#include "test_store.hpp"

namespace pos::db {
namespace {

class DamageMet : public test::StoreFixture {
  protected:
    void TearDown() override {
        on_store_damaged({});
        set_store_condition(db_file(), StoreCondition::sound);
        StoreFixture::TearDown();
    }
};

TEST_F(DamageMet, TheFirstStatementToMeetItRefusesTheStoreAndTellsTheWindowOnce) {
    std::vector<std::string> told;
    on_store_damaged([&](const std::string& text) { told.push_back(text); });
    spoil_table(db_file(), "member_level_config");
    const std::string refused = "数据库文件已损坏，请从备份恢复：" + db_file().string();

    auto failed = call_err("get_member_levels");
    EXPECT_NE(failed.find("数据库文件损坏："), std::string::npos) << failed;
    EXPECT_EQ(store_condition(), StoreCondition::damaged);
    EXPECT_EQ(call_err("get_settings"), refused);
    EXPECT_EQ(get_connection().error(), refused);
    EXPECT_EQ(told, std::vector<std::string>{refused});
    EXPECT_TRUE(call("list_backups"));
}

// The check that found the store damaged ends; a store put in its place (here the same file
// declared sound, as a restore declares the file it placed) gets a check of its own when the
// start checks run again, rather than none for the rest of the run.
TEST_F(DamageMet, TheIntegrityCheckStartsAnewAfterItEndedOnARefusedStore) {
    ASSERT_TRUE(call("get_settings"));
    spoil_table(db_file(), "member_level_config");
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> told;
    auto listener = [&](const std::string& text) {
        std::lock_guard lock(m);
        told.push_back(text);
        cv.notify_all();
    };
    auto told_times = [&](std::size_t n) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::minutes(2), [&] { return told.size() >= n; });
    };
    const std::string refused = "数据库文件已损坏，请从备份恢复：" + db_file().string();

    start_store_integrity_check(listener);
    ASSERT_TRUE(told_times(1));
    set_store_condition(db_file(), StoreCondition::sound);
    start_store_integrity_check(listener);
    ASSERT_TRUE(told_times(2));
    EXPECT_EQ(told, (std::vector<std::string>{refused, refused}));
}

// The start-up and periodic check judges the store as the backup's check judges its image:
// the file's pages and indexes, on a connection that cannot write. A row its table's CHECK
// refuses (written past the checks) is the store's data, not damage: both pass it; a spoiled
// page fails both.
TEST_F(DamageMet, TheStoreCheckGivesTheBackupsVerdict) {
    struct Case {
        const char* what;
        bool spoiled;
    };
    for (const Case& c : {Case{"a row its CHECK refuses", false}, Case{"a spoiled page", true}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(call("get_settings"));
        if (c.spoiled) {
            spoil_table(db_file(), "member_level_config");
        } else {
            exec(
                "PRAGMA ignore_check_constraints = ON; "
                "INSERT INTO customers (id, name, join_date, gender, created_at, updated_at) "
                "VALUES ('c-odd', '周', '2025-01-01', 'x', '2025-01-01 09:00:00', "
                "'2025-01-01 09:00:00')");
        }
        const auto backup =
            call("create_backup", R"({"backupType":"manual","destination":"local"})");
        EXPECT_EQ(store_condition(), c.spoiled ? StoreCondition::damaged : StoreCondition::sound);
        // Each verdict on its own: the store check starts from a store not yet refused.
        set_store_condition(db_file(), StoreCondition::sound);
        const auto checked = check_store_integrity();
        if (c.spoiled) {
            EXPECT_FALSE(backup);
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error(), "数据库文件已损坏，请从备份恢复：" + db_file().string());
            EXPECT_EQ(store_condition(), StoreCondition::damaged);
        } else {
            EXPECT_TRUE(backup) << backup.error();
            EXPECT_TRUE(checked) << checked.error();
            EXPECT_EQ(store_condition(), StoreCondition::sound);
        }
    }
}

TEST_F(DamageMet, DamageInAnotherFileLeavesTheStoreAlone) {
    const auto other = data_dir() / "other.db";
    {
        auto c = Connection::open(other);
        ASSERT_TRUE(c);
        ASSERT_TRUE(c->exec("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('x');"));
    }
    ASSERT_TRUE(call("get_settings"));  // the store's handler is in place
    spoil_table(other, "t");
    auto c = Connection::open(other);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->query_value<std::int64_t>("SELECT COUNT(*) FROM t WHERE v = 'x'"));
    EXPECT_EQ(store_condition(), StoreCondition::sound);
    EXPECT_TRUE(call("get_settings"));
}

}  // namespace
}  // namespace pos::db
