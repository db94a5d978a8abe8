#include "platform/files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <regex>

#include "test_store.hpp"

namespace pos::platform {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A whole file comes back byte for byte (NUL, CR LF, bytes that are no UTF-8, nothing at all);
// what cannot be opened answers the system's reason.
TEST(WholeFiles, ReadBackByteForByteOrTheSystemsReason) {
    test::TempDir dir;
    const std::string samples[] = {std::string("a\0b\r\n\xff", 6), "", std::string(1 << 20, 'x')};
    for (const auto& bytes : samples) {
        ASSERT_TRUE(write_whole_file(dir.path() / "f", bytes));
        auto back = read_file_bytes(dir.path() / "f");
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, bytes);
    }
    EXPECT_EQ(read_file_bytes(dir.path() / "missing").error(), system_error_text(ENOENT));
    EXPECT_EQ(modified_time_key(dir.path() / "missing"), "");
    EXPECT_TRUE(std::regex_match(modified_time_key(dir.path() / "f"), std::regex("20[0-9]{12}")));
}

// A pending file takes the target's name only when committed: dropped, it leaves neither a
// target nor a temporary file; committed, it replaces an existing target whole, owner-only.
TEST(WholeFiles, PendingFilesAppearWholeOrNotAtAll) {
    test::TempDir dir;
    const fs::path target = dir.path() / "t.bin";
    {
        auto f = PendingFile::create(target);
        ASSERT_TRUE(f) << f.error();
        ASSERT_TRUE(f->write("half"));
    }
    EXPECT_TRUE(names_in(dir.path()).empty());

    ASSERT_TRUE(write_whole_file(target, "old content"));
    {
        auto f = PendingFile::create(target);
        ASSERT_TRUE(f);
        ASSERT_TRUE(f->write("new "));
        EXPECT_EQ(*read_file_bytes(target), "old content");  // not yet
        ASSERT_TRUE(f->write("bytes"));
        ASSERT_TRUE(f->commit());
        EXPECT_FALSE(f->write("late"));
    }
    EXPECT_EQ(*read_file_bytes(target), "new bytes");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t.bin"});
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    ASSERT_TRUE(write_file_atomically(target, "third"));
    EXPECT_EQ(*read_file_bytes(target), "third");
    // A folder that does not exist: the system's reason, and nothing written anywhere.
    EXPECT_EQ(write_file_atomically(dir.path() / "no" / "t", "x").error(),
              system_error_text(ENOENT));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t.bin"});
}

// A full disk is the one failure the owner mends alone: it is told in Chinese, however it comes
// (the device that is always full, the quota).
TEST(WholeFiles, AFullDiskIsToldInChinese) {
    EXPECT_EQ(write_whole_file("/dev/full", "x").error(), "磁盘空间不足");
    EXPECT_EQ(system_error_text(ENOSPC), "磁盘空间不足");
    EXPECT_EQ(system_error_text(EDQUOT), "磁盘空间不足");
    EXPECT_NE(system_error_text(ENOENT), "磁盘空间不足");
}

}  // namespace
}  // namespace pos::platform
