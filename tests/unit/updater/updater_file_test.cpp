// The updater program file at set-up: written fresh, left alone when identical, replaced when
// it differs, and the failures that stop only this step.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "app/services.hpp"
#include "blob.hpp"
#include "commands/updater/updater.hpp"
#include "test_store.hpp"

namespace pos::test {
namespace {
namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class UpdaterFileTest : public EmptyStoreFixture {
  protected:
    fs::path target() const { return data_dir() / "update.exe"; }
    Status ensure(const std::string& block) {
        auto* p = reinterpret_cast<const unsigned char*>(block.data());
        return commands::updater::ensure_updater_file(app_, {p, block.size()});
    }
};

TEST_F(UpdaterFileTest, TheFileIsWrittenOnlyWhenItDiffers) {
    const std::string block = "MZ updater bytes";
    ASSERT_TRUE(ensure(block));
    EXPECT_EQ(slurp(target()), block);
    EXPECT_FALSE(fs::exists(data_dir() / "update.exe.tmp"));
    EXPECT_EQ(fs::status(target()).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_TRUE(fs::is_directory(app_.app_config_dir()));

    // Unchanged: not rewritten (the inode and the time stay).
    auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(target(), old_time);
    struct stat before {};
    ::stat(target().c_str(), &before);
    ASSERT_TRUE(ensure(block));
    struct stat after {};
    ::stat(target().c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(fs::last_write_time(target()), old_time);

    // One byte shorter, one byte changed, an old temporary file: replaced by the block.
    for (const std::string& earlier :
         {block.substr(0, block.size() - 1), std::string("MZ updater bytez"), std::string()}) {
        std::ofstream(target(), std::ios::binary | std::ios::trunc) << earlier;
        std::ofstream(data_dir() / "update.exe.tmp") << "left over";
        ASSERT_TRUE(ensure(block));
        EXPECT_EQ(slurp(target()), block);
        EXPECT_FALSE(fs::exists(data_dir() / "update.exe.tmp"));
    }
}

TEST_F(UpdaterFileTest, FailuresNameTheirStep) {
    // The host folder cannot be made: a file stands where a folder is needed.
    fs::create_directories(home());
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string saved = xdg ? xdg : "";
    std::ofstream(home() / "blocked") << "x";
    ::setenv("XDG_CONFIG_HOME", (home() / "blocked").c_str(), 1);
    auto r = ensure("MZ");
    if (xdg)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("创建数据目录失败: ")) << r.error();
    EXPECT_FALSE(fs::exists(target()));

    // A folder where update.exe.tmp is written.
    fs::create_directories(data_dir() / "update.exe.tmp" / "x");
    r = ensure("MZ");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("释放更新程序失败: ")) << r.error();
}

// The program's own slot writes the block it carries: the built updater program.
TEST_F(UpdaterFileTest, TheSetUpSlotWritesTheEmbeddedUpdater) {
    auto block = updater::embedded_updater();
    ASSERT_GT(block.size(), 1000u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()), 4),
              "\x7f"
              "ELF");
    ASSERT_NE(app::startup_services().ensure_updater_file, nullptr);
    ASSERT_TRUE(app::startup_services().ensure_updater_file(app_));
    EXPECT_EQ(slurp(target()),
              std::string(reinterpret_cast<const char*>(block.data()), block.size()));
}

}  // namespace
}  // namespace pos::test
