#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "commands/backup/backup.hpp"
#include "commands/settings/cloud_backup.hpp"
#include "core/clock.hpp"
#include "db/init.hpp"
#include "db/store.hpp"
#include "platform/data_dir.hpp"
#include "platform/files.hpp"
#include "security/storage/sealed.hpp"
#include "test_store.hpp"

namespace pos::commands::backup {
namespace {

namespace fs = std::filesystem;
using security::storage::machine_bound_decrypt;
using security::storage::machine_bound_encrypt;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void spit(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string path_arg(const fs::path& p) {
    Json j = {{"backupPath", p.string()}};
    return j.dump();
}

TEST(SealedContainer, OpensOnlyWithTheSameIdentifierAndRefusesDamage) {
    auto empty = machine_bound_encrypt("", "pc-1");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 32u);
    EXPECT_EQ(empty->substr(0, 4), std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(machine_bound_decrypt(*empty, "pc-1"), "");

    auto a = machine_bound_encrypt("payload", "pc-1");
    auto b = machine_bound_encrypt("payload", "pc-1");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b) << "a fresh nonce for every sealing";
    EXPECT_EQ(machine_bound_decrypt(*b, "pc-1"), "payload");

    const std::string mismatch = "Decryption failed (fingerprint mismatch or corrupted data)";
    for (const char* other : {"pc-2", "PC-1", "pc-1 "}) {
        EXPECT_EQ(machine_bound_decrypt(*a, other).error(), mismatch) << other;
    }
    for (std::size_t i = 4; i < a->size(); ++i) {
        std::string bad = *a;
        bad[i] ^= 0x01;
        EXPECT_EQ(machine_bound_decrypt(bad, "pc-1").error(), mismatch) << "byte " << i;
    }
    EXPECT_EQ(machine_bound_decrypt(std::string(31, '\x01'), "pc-1").error(), "Data too short");
    std::string big_endian = *a;
    big_endian.replace(0, 4, std::string("\x00\x00\x00\x01", 4));
    EXPECT_EQ(machine_bound_decrypt(big_endian, "pc-1").error(), "Invalid storage version");
}

// Pieces of `text` split at the given sizes (the last piece takes the rest).
std::vector<std::string_view> split(std::string_view text, std::size_t piece) {
    std::vector<std::string_view> out;
    for (std::size_t at = 0; at < text.size(); at += piece) out.push_back(text.substr(at, piece));
    return out;
}

std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    return s;
}

TEST(SealedContainer, PiecesMakeTheOneShotContainer) {
    using security::storage::Sealer;
    using security::storage::Unsealer;
    for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 5000u}) {
        const std::string plain = pattern(size);
        for (std::size_t piece : {1u, 7u, 16u, 4096u}) {
            SCOPED_TRACE(testing::Message() << size << " bytes in pieces of " << piece);
            auto sealer = Sealer::begin("pc-1");
            ASSERT_TRUE(sealer);
            std::string container(sealer->header());
            for (auto p : split(plain, piece)) {
                std::string out(p.size(), '\0');
                ASSERT_TRUE(sealer->update(p, out.data()));
                container += out;
            }
            container += *sealer->finish();
            EXPECT_EQ(machine_bound_decrypt(container, "pc-1"), plain);

            // And the other way round: a one-shot container opened piece by piece.
            auto whole = machine_bound_encrypt(plain, "pc-1");
            ASSERT_TRUE(whole);
            auto unsealer = Unsealer::begin(std::string_view(*whole).substr(0, 16), "pc-1");
            ASSERT_TRUE(unsealer);
            std::string opened;
            for (auto p : split(std::string_view(*whole).substr(16, size), piece)) {
                std::string out(p.size(), '\0');
                ASSERT_TRUE(unsealer->update(p, out.data()));
                opened += out;
            }
            EXPECT_TRUE(unsealer->finish(std::string_view(*whole).substr(16 + size)));
            EXPECT_EQ(opened, plain);
        }
    }
    auto sealer = Sealer::begin("pc-1");
    ASSERT_TRUE(sealer);
    std::string out(3, '\0');
    ASSERT_TRUE(sealer->update("abc", out.data()));
    std::string container = std::string(sealer->header()) + out + *sealer->finish();
    EXPECT_FALSE(sealer->finish()) << "a spent sealer gives no second tag";
    auto unsealer = Unsealer::begin(container.substr(0, 16), "pc-2");
    ASSERT_TRUE(unsealer);
    ASSERT_TRUE(unsealer->update(container.substr(16, 3), out.data()));
    EXPECT_EQ(unsealer->finish(container.substr(19)).error(),
              "Decryption failed (fingerprint mismatch or corrupted data)");
    EXPECT_EQ(
        Unsealer::begin(std::string("\x02\0\0\0", 4) + container.substr(4, 12), "pc-1").error(),
        "Invalid storage version");
}

TEST(SealedContainer, AnyStretchDecryptsOnItsOwn) {
    const std::string plain = pattern(70000);
    auto whole = machine_bound_encrypt(plain, "pc-1");
    ASSERT_TRUE(whole);
    const std::string_view body = std::string_view(*whole).substr(16, plain.size());
    auto pages = security::storage::SealedPages::begin(whole->substr(0, 16), "pc-1");
    ASSERT_TRUE(pages);
    struct {
        std::size_t at, size;
    } stretches[] = {{0, 0},       {0, 1},        {0, 4096},  {15, 2},   {16, 16},
                     {4095, 4097}, {65536, 4464}, {69999, 1}, {0, 70000}};
    for (const auto& s : stretches) {
        std::string out(s.size, '\0');
        ASSERT_TRUE(pages->decrypt_at(s.at, body.substr(s.at, s.size), out.data()));
        EXPECT_EQ(out, plain.substr(s.at, s.size)) << s.at << "+" << s.size;
    }
    auto other = security::storage::SealedPages::begin(whole->substr(0, 16), "pc-2");
    ASSERT_TRUE(other);
    std::string out(64, '\0');
    ASSERT_TRUE(other->decrypt_at(0, body.substr(0, 64), out.data()));
    EXPECT_NE(out, plain.substr(0, 64));
    EXPECT_FALSE(pages->decrypt_at(std::uint64_t{1} << 36, body.substr(0, 16), out.data()))
        << "past the stretch one nonce covers";
}

TEST(BackupVocabulary, NamesAndSizes) {
    struct {
        const char* path;
        bool backup;
    } names[] = {
        {"harlunai_backup_20250314_093005_manual.bak", true},
        {"/some/folder/harlunai_backup_20250314_093005_manual.bak", true},
        {"HARLUNAI_BACKUP_20250314_093005_manual.bak", false},
        {"harlunai_backup_20250314_093005_manual.BAK", false},
        {"harlunai_backup_20250314_093005_manual.db-wal.bak", false},
        {"harlunai_backup_x.db-shm.bak", false},
        {"harlunai_backup_.bak", true},
        {"harlunai_backup_20250314_093005_manual.manifest.json", false},
        {"/folder/", false},
    };
    for (const auto& n : names) EXPECT_EQ(is_backup_file_name(n.path), n.backup) << n.path;

    struct {
        std::uint64_t bytes;
        const char* text;
    } sizes[] = {
        {0, "0 B"},          {1023, "1023 B"},    {1024, "1 KB"},         {1048575, "1024 KB"},
        {1048576, "1.0 MB"}, {2411724, "2.3 MB"}, {1073741824, "1.00 GB"}};
    for (const auto& s : sizes) EXPECT_EQ(format_file_size(s.bytes), s.text) << s.bytes;
}

class Backups : public test::StoreFixture {
  protected:
    void SetUp() override {
        StoreFixture::SetUp();
        ::setenv("HARLUN_MACHINE_ID", "this-computer", 1);
    }
    void TearDown() override {
        ::unsetenv("HARLUN_MACHINE_ID");
        StoreFixture::TearDown();
    }
    fs::path backups() const { return data_dir() / "backups"; }
    Json make(const std::string& type = "manual", const std::string& dest = "local") {
        Json args = {{"backupType", type}, {"destination", dest}};
        return call_ok("create_backup", args.dump());
    }
    std::vector<std::string> files_in(const fs::path& dir) {
        std::vector<std::string> out;
        std::error_code ec;
        for (auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
    // A plain database with `tables` tables and, when given, a binding row.
    fs::path plain_backup(const std::string& name, int tables,
                          std::optional<std::string> bound_to) {
        fs::path p = backups() / name;
        fs::create_directories(backups());
        auto c = db::Connection::open(p);
        EXPECT_TRUE(c);
        int made = 0;
        if (bound_to) {
            EXPECT_TRUE(
                c->exec("CREATE TABLE backup_metadata (key TEXT PRIMARY KEY, value TEXT "
                        "NOT NULL)"));
            EXPECT_TRUE(c->execute("INSERT INTO backup_metadata VALUES ('machine_fingerprint', ?1)",
                                   {*bound_to}));
            ++made;
        }
        for (; made < tables; ++made) {
            EXPECT_TRUE(c->exec("CREATE TABLE t" + std::to_string(made) + " (x)"));
        }
        EXPECT_TRUE(c->exec("CREATE TABLE IF NOT EXISTS pad_src (x)"));
        return p;
    }
    std::string store_name() { return call_ok("get_settings")["store_name"]; }
    // Customers enough that the store's middle pages are in use.
    void add_customers(int n) {
        for (int i = 0; i < n; ++i) {
            Json c = {{"data",
                       {{"name", "客户" + std::to_string(i)},
                        {"phone", "1380000" + std::to_string(1000 + i)}}}};
            call_ok("create_customer", c.dump());
        }
    }
};

TEST_F(Backups, SealedFilesAcrossChunkBoundariesOpenAsOneShotContainers) {
    fs::create_directories(backups());
    const std::size_t sizes[] = {0, 1, kImageChunk, kImageChunk + 1};
    for (std::size_t size : sizes) {
        for (bool in_two_writes : {false, true}) {
            SCOPED_TRACE(testing::Message() << size << " bytes, two writes " << in_two_writes);
            const std::string plain = pattern(size);
            fs::path target = backups() / "harlunai_backup_1_chunks.bak";
            auto file = SealedFile::create(target);
            ASSERT_TRUE(file);
            std::size_t cut = in_two_writes ? size / 2 + 1 : size;
            cut = std::min(cut, size);
            ASSERT_TRUE(file->write(std::string_view(plain).substr(0, cut)));
            ASSERT_TRUE(file->write(std::string_view(plain).substr(cut)));
            EXPECT_FALSE(fs::exists(target)) << "the name appears only on commit";
            ASSERT_TRUE(file->commit());
            EXPECT_EQ(fs::file_size(target), size + 32);
            EXPECT_EQ(fs::status(target).permissions(),
                      fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_EQ(machine_bound_decrypt(slurp(target), "this-computer"), plain);
            EXPECT_EQ(files_in(backups()), std::vector<std::string>{target.filename().string()});
            fs::remove(target);
        }
    }
}

TEST_F(Backups, AStreamThatFailsHalfwayLeavesNoBackupBehind) {
    fs::create_directories(backups());
    fs::path target = backups() / "harlunai_backup_1_broken.bak";
    {
        auto file = SealedFile::create(target);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write(pattern(kImageChunk + 10)));
        // Dropped without commit, as every failing caller does.
    }
    EXPECT_TRUE(files_in(backups()).empty());

    // The store is read into the sealed file until the writer fails on the second piece: the
    // writer's error comes back and neither the backup nor a temporary file stays.
    exec("CREATE TABLE padding (b BLOB)");
    exec("INSERT INTO padding VALUES (zeroblob(?1))", {std::int64_t(3 * kImageChunk)});
    {
        auto file = SealedFile::create(target);
        ASSERT_TRUE(file);
        int pieces = 0;
        auto streamed = stream_store_image([&](std::string_view piece) -> Status {
            if (++pieces == 2) return fail("写入加密备份失败: 磁盘空间不足");
            return file->write(piece);
        });
        EXPECT_EQ(streamed.error(), "写入加密备份失败: 磁盘空间不足");
    }
    EXPECT_TRUE(files_in(backups()).empty());
}

TEST_F(Backups, TheStoreImageIsOneConsistentStateWhileOthersWrite) {
    exec("CREATE TABLE padding (n INTEGER, b BLOB)");
    for (int i = 0; i < 20; ++i) {
        exec("INSERT INTO padding VALUES (?1, randomblob(20000))", {std::int64_t(i)});
    }
    fs::create_directories(backups());
    auto image_of = [&](const std::string& bytes) {
        fs::path file = backups() / "harlunai_backup_1_image.bak";
        spit(file, bytes);
        auto c = open_backup_file(file);
        EXPECT_TRUE(c) << c.error();
        return std::move(*c);
    };
    // Whether a reader on an older state keeps the log ahead of the file, the image holds the
    // rows committed before it was taken and none of those written while it is read, and its
    // pages fit together.
    for (bool old_reader : {false, true}) {
        SCOPED_TRACE(old_reader ? "an older reader is open" : "no other reader");
        auto older = conn();
        if (old_reader) {
            exec(older, "BEGIN");
            ASSERT_TRUE(older.query_value<std::int64_t>("SELECT count(*) FROM padding"));
        }
        exec("INSERT INTO padding VALUES (100, randomblob(20000))");
        exec("UPDATE padding SET b = randomblob(20000) WHERE n < 10");
        std::string image;
        int pieces = 0;
        auto tables = stream_store_image([&](std::string_view piece) -> Status {
            if (pieces++ == 0) {
                // Another connection changes most pages and folds the log meanwhile.
                auto writer = db::get_connection();
                if (!writer) return fail(writer.error());
                POS_TRY(
                    writer->exec("UPDATE padding SET b = randomblob(20000); "
                                 "INSERT INTO padding VALUES (200, randomblob(90000));"));
                (void)writer->exec("PRAGMA wal_checkpoint(PASSIVE)");
            }
            image.append(piece);
            return ok();
        });
        ASSERT_TRUE(tables) << tables.error();
        if (old_reader) exec(older, "ROLLBACK");
        EXPECT_EQ(image.substr(18, 2), std::string("\x01\x01", 2)) << "stands alone";
        auto c = image_of(image);
        EXPECT_EQ(text_of(c, "PRAGMA integrity_check"), "ok");
        auto number = [&](const char* sql) {
            return c.query_value<std::int64_t>(sql).value_or(-1);
        };
        EXPECT_EQ(number("SELECT count(*) FROM padding WHERE n = 100"), 1);
        EXPECT_EQ(number("SELECT count(*) FROM padding WHERE n = 200"), 0);
        EXPECT_EQ(*tables, number("SELECT count(*) FROM sqlite_master WHERE type='table'"));
        exec("DELETE FROM padding WHERE n >= 100");
    }
}

TEST_F(Backups, TheBulkWriterLeavesTheFileExactlyAsSQLiteWroteIt) {
    test::TempDir dir;
    const fs::path src_file = dir.path() / "src.db", dst_file = dir.path() / "dst.db";
    auto src = db::Connection::open(src_file);
    ASSERT_TRUE(src);
    exec(*src, "CREATE TABLE t (n INTEGER PRIMARY KEY, b BLOB)");
    exec(*src,
         "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 400) "
         "INSERT INTO t SELECT n, randomblob(3000 + n) FROM k");
    auto watcher = db::Connection::open(dst_file);
    ASSERT_TRUE(watcher);
    exec(*watcher, "PRAGMA journal_mode = WAL; CREATE TABLE old (x); INSERT INTO old VALUES (1);");
    {
        // A whole database copied in, then ordinary writes between reads on the same pages.
        auto bulk = open_store_for_bulk_write(dst_file);
        ASSERT_TRUE(bulk) << bulk.error();
        ASSERT_TRUE(copy_database_into(*bulk, *src));
        // A cache of a few pages, so that pages are written out and read back again.
        exec(*bulk, "PRAGMA cache_size = 4");
        for (int round = 0; round < 3; ++round) {
            exec(*bulk, "BEGIN; UPDATE t SET b = randomblob(2000) WHERE n % 7 = " +
                            std::to_string(round) + "; UPDATE t SET b = b WHERE n % 5 = 0; COMMIT");
            EXPECT_EQ(bulk->query_value<std::int64_t>("SELECT count(*) FROM t"), 400);
        }
    }
    EXPECT_EQ(text_of(*watcher, "PRAGMA integrity_check"), "ok");
    exec(*watcher, "ATTACH '" + src_file.string() + "' AS s");
    auto number = [&](const char* sql) {
        return watcher->query_value<std::int64_t>(sql).value_or(-1);
    };
    EXPECT_EQ(number("SELECT count(*) FROM main.t JOIN s.t USING (n) WHERE main.t.b = s.t.b"),
              400 - 3 * 57 - 1);
    EXPECT_EQ(number("SELECT count(*) FROM main.t WHERE length(b) = 2000"), 3 * 57 + 1);
    EXPECT_EQ(number("SELECT count(*) FROM main.sqlite_master WHERE name = 'old'"), 0);
}

TEST_F(Backups, CreateListStatsVerifyAndDelete) {
    set_fixed_now(DateTime{2025, 3, 14, 9, 30, 5});
    Json made = make();
    EXPECT_EQ(made["id"], "bak_20250314_093005");
    EXPECT_EQ(made["filename"], "harlunai_backup_20250314_093005_manual.bak");
    fs::path file = made["path"].get<std::string>();
    EXPECT_EQ(file.parent_path(), backups());
    EXPECT_EQ(made["backup_type"], "manual");
    EXPECT_EQ(made["verified"], true);
    EXPECT_EQ(made["size_bytes"], fs::file_size(file));
    EXPECT_EQ(made["contains"].size(), 6u);
    EXPECT_EQ((fs::status(file).permissions() & fs::perms::group_read), fs::perms::none);
    EXPECT_TRUE(check_backup_readable(file)) << "the full check in memory agrees";
    auto sealed = machine_bound_decrypt(slurp(file), "this-computer");
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->size() + 32, fs::file_size(file));

    Json manifest = *parse_json(slurp(manifest_path_of(file)));
    EXPECT_EQ(manifest["machine_id"], "this-computer");
    EXPECT_EQ(manifest["contains"].size(), 13u);
    EXPECT_EQ(manifest["timestamp"], "2025-03-14 09:30:05");
    EXPECT_EQ(files_in(backups()),
              (std::vector<std::string>{"harlunai_backup_20250314_093005_manual.bak",
                                        "harlunai_backup_20250314_093005_manual.manifest.json"}));

    Json list = call_ok("list_backups");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["created_at"], "2025-03-14 09:30");
    EXPECT_EQ(list[0]["backup_type"], "手动备份");
    EXPECT_EQ(list[0]["verified"], true);
    Json stats = call_ok("get_backup_stats");
    EXPECT_EQ(stats["total_backups"], 1);
    EXPECT_EQ(stats["last_backup_type"], "手动备份");
    EXPECT_TRUE(stats["next_auto_backup"].is_null());

    std::string report = call_ok("verify_backup", path_arg(file));
    EXPECT_TRUE(report.starts_with("备份验证通过 ✓\n包含 ")) << report;
    ::setenv("HARLUN_MACHINE_ID", "another-computer", 1);
    EXPECT_EQ(call_err("verify_backup", path_arg(file)),
              "备份无法在本机解密，可能属于其他电脑或文件已损坏");
    ::setenv("HARLUN_MACHINE_ID", "this-computer", 1);
    // One changed byte anywhere (here near the end, far from the pages a check reads) fails
    // the tag before any page is used.
    {
        std::string bytes = slurp(file), kept = bytes;
        bytes[bytes.size() - 100] ^= 0x01;
        spit(file, bytes);
        EXPECT_EQ(call_err("verify_backup", path_arg(file)),
                  "备份无法在本机解密，可能属于其他电脑或文件已损坏");
        EXPECT_EQ(open_backup_file(file).error(),
                  "备份无法在本机解密，可能属于其他电脑或文件已损坏");
        spit(file, kept);
    }
    EXPECT_TRUE(open_backup_file(file, true)) << "a sealed file passes the sealed-only open";

    fs::remove(manifest_path_of(file));
    EXPECT_EQ(call_ok("list_backups")[0]["verified"], false);
    EXPECT_TRUE(call_ok("delete_backup", path_arg(file)).is_null());
    EXPECT_EQ(call_err("delete_backup", path_arg(file)), "备份文件不存在");
    Json none = call_ok("get_backup_stats");
    EXPECT_EQ(none["total_backups"], 0);
    EXPECT_EQ(none["total_size_display"], "0 B");
    EXPECT_TRUE(none["last_backup_time"].is_null());
}

TEST_F(Backups, RefusedArgumentsChangeNothing) {
    make();
    auto before = files_in(backups());
    fs::path outside = data_dir() / "harlunai_backup_20250101_090000_manual.bak";
    spit(outside, std::string(2048, 'x'));
    fs::create_directories(data_dir() / "backups2");
    fs::path sibling = data_dir() / "backups2" / "harlunai_backup_20250101_090000_manual.bak";
    spit(sibling, std::string(2048, 'x'));
    struct {
        const char* command;
        std::string args;
        const char* error;
    } cases[] = {
        {"create_backup", R"({"backupType":"../x","destination":"local"})", "备份类型无效"},
        {"create_backup", R"({"backupType":"","destination":"local"})", "备份类型无效"},
        {"create_backup", R"({"backupType":"a b","destination":"local"})", "备份类型无效"},
        {"create_backup", R"({"backupType":"manual","destination":"relative/dir"})",
         "备份目标路径必须是绝对路径"},
        {"create_backup", R"({"backupType":"manual","destination":""})",
         "备份目标路径必须是绝对路径"},
        {"delete_backup", path_arg(backups() / "notes.txt"), "只能操作系统生成的备份文件"},
        {"delete_backup", path_arg(backups() / "harlunai_backup_1_x.bak"), "备份文件不存在"},
        {"delete_backup", path_arg(outside), "只能操作本机备份目录内的备份文件"},
        {"delete_backup", path_arg(sibling), "只能操作本机备份目录内的备份文件"},
        {"restore_backup", path_arg(outside), "只能操作本机备份目录内的备份文件"},
        {"verify_backup", path_arg(backups() / ".." / "backups2" / sibling.filename()),
         "只能操作本机备份目录内的备份文件"},
    };
    std::string name = store_name();
    for (const auto& c : cases) EXPECT_EQ(call_err(c.command, c.args), c.error) << c.args;
    EXPECT_EQ(files_in(backups()), before);
    EXPECT_TRUE(fs::exists(outside) && fs::exists(sibling));
    EXPECT_EQ(store_name(), name);
    EXPECT_FALSE(fs::exists(fs::current_path() / "relative"));
}

TEST_F(Backups, PathCheckFollowsDotsSubfoldersAndTheConfiguredFolder) {
    Json made = make();
    fs::path file = made["path"].get<std::string>();
    fs::path roundabout = backups() / ".." / "backups" / file.filename();
    EXPECT_TRUE(call_ok("verify_backup", path_arg(roundabout))
                    .get<std::string>()
                    .starts_with("备份验证通过"));
    auto sub = backups() / "sub";
    fs::create_directories(sub);
    fs::copy_file(file, sub / file.filename());
    EXPECT_TRUE(call_ok("verify_backup", path_arg(sub / file.filename())).is_string());

    fs::path chosen = home() / "chosen";
    Json args = {{"key", "backup_path"}, {"value", chosen.string()}};
    call_ok("update_setting", args.dump());
    Json there = make("manual", "local");
    EXPECT_EQ(fs::path(there["path"].get<std::string>()).parent_path(), chosen);
    EXPECT_EQ(call_ok("list_backups").size(), 2u);
    EXPECT_TRUE(call_ok("verify_backup", path_arg(there["path"].get<std::string>())).is_string());
    // A backup made into a picked folder is listed and accepted through its record; a copy of
    // it beside it, which this program never made, is not.
    Json picked = make("usb", (home() / "picked").string());
    EXPECT_EQ(call_ok("list_backups").size(), 3u);
    fs::path picked_file = picked["path"].get<std::string>();
    EXPECT_TRUE(call_ok("verify_backup", path_arg(picked_file)).is_string());
    fs::path stray = picked_file.parent_path() / "harlunai_backup_20250101_090000_manual.bak";
    fs::copy_file(picked_file, stray);
    EXPECT_EQ(call_err("verify_backup", path_arg(stray)), "只能操作本机备份目录内的备份文件");
    EXPECT_EQ(call_ok("list_backups").size(), 3u);
}

TEST_F(Backups, VerifyReadsTheBindingAndCountsTables) {
    struct {
        const char* name;
        int tables;
        std::optional<std::string> bound;
        std::optional<std::string> manifest_id;
        std::string expect;
    } cases[] = {
        {"harlunai_backup_1_a_ten.bak", 10, "this-computer", std::nullopt,
         "备份验证通过 ✓\n包含 11 张数据表"},
        {"harlunai_backup_1_a_nine.bak", 8, "this-computer", std::nullopt,
         "备份文件可能不完整：仅包含 9 张表"},
        {"harlunai_backup_1_a_four.bak", 3, "this-computer", std::nullopt,
         "备份验证失败：数据表数量异常"},
        {"harlunai_backup_1_a_other.bak", 12, "another-computer", "this-computer",
         "该备份属于其他电脑，不能在本机恢复使用"},
        {"harlunai_backup_1_a_manifest.bak", 12, std::nullopt, "this-computer",
         "备份验证通过 ✓\n包含 13 张数据表"},
        {"harlunai_backup_1_a_unbound.bak", 12, std::nullopt, std::nullopt,
         "该备份缺少本机绑定信息，不能恢复使用"},
        {"harlunai_backup_1_a_emptyid.bak", 12, std::nullopt, "",
         "该备份缺少本机绑定信息，不能恢复使用"},
    };
    for (const auto& c : cases) {
        fs::path p = plain_backup(c.name, c.tables, c.bound);
        // Padding so that the size floor of 1024 bytes never decides.
        if (c.manifest_id) {
            Json m = {{"machine_id", *c.manifest_id}};
            spit(manifest_path_of(p), m.dump());
        }
        auto answer = call("verify_backup", path_arg(p));
        std::string text = answer ? parse_json(*answer)->get<std::string>() : answer.error();
        EXPECT_TRUE(text.starts_with(c.expect)) << c.name << ": " << text;
    }
    std::error_code ec;
    for (auto& e : fs::directory_iterator(backups(), ec)) {
        EXPECT_FALSE(e.path().filename().string().starts_with(".harlunai_verify_"));
    }
}

TEST_F(Backups, RestoreBringsBackTheBackupsRowsWhileAnotherConnectionWasOut) {
    set_fixed_now(DateTime{2029, 1, 1, 8, 0, 0});
    call_ok("update_setting", R"({"key":"store_name","value":"备份时的店"})");
    Json made = make();
    call_ok("update_setting", R"({"key":"store_name","value":"之后的店"})");

    // Another thread holds a connection when the restore starts and hands it back only once
    // the restore waits for it.
    std::atomic<bool> holding{false};
    std::thread other([&] {
        auto c = db::get_connection();
        ASSERT_TRUE(c);
        holding = true;
        while (!db::pool_counts().gated) std::this_thread::yield();
    });
    while (!holding) std::this_thread::yield();
    EXPECT_EQ(call_ok("restore_backup", path_arg(made["path"].get<std::string>())),
              "数据恢复成功。已自动创建恢复前的安全备份。建议重启应用以加载数据。");
    other.join();
    EXPECT_EQ(store_name(), "备份时的店");

    // The safety copy holds the state before the restore and restores like any backup.
    Json list = call_ok("list_backups");
    std::string safety;
    for (const auto& b : list) {
        if (b["backup_type"] == "恢复前备份") safety = b["path"];
    }
    ASSERT_FALSE(safety.empty());
    EXPECT_FALSE(fs::exists(manifest_path_of(safety)));
    // A later second, so that this restore's own safety copy gets another name.
    set_fixed_now(DateTime{2030, 1, 1, 8, 0, 0});
    call_ok("restore_backup", path_arg(safety));
    EXPECT_EQ(store_name(), "之后的店");
}

// A reader outside this program (another process holding a read transaction) keeps the log the
// restore must fold first: the restore is refused in Chinese and the store stays as it is; once
// that reader ends, the same restore goes through. A copy that meets a full disk says so in
// Chinese, not in the engine's words.
TEST_F(Backups, TheRestoreAndTheCopyRefuseInChinese) {
    call_ok("update_setting", R"({"key":"store_name","value":"备份时的店"})");
    Json made = make();
    call_ok("update_setting", R"({"key":"store_name","value":"之后的店"})");
    {
        auto outside = db::Connection::open(db_file());
        ASSERT_TRUE(outside);
        ASSERT_TRUE(outside->exec("BEGIN"));
        ASSERT_TRUE(outside->query_value<std::int64_t>("SELECT COUNT(*) FROM settings"));
        test::LongLockWait brief(std::chrono::milliseconds(50));
        EXPECT_EQ(call_err("restore_backup", path_arg(made["path"].get<std::string>())),
                  "恢复数据库失败: 另一程序正在读取门店数据，请关闭后再恢复");
        EXPECT_EQ(store_name(), "之后的店");
    }
    EXPECT_TRUE(call("restore_backup", path_arg(made["path"].get<std::string>())));
    EXPECT_EQ(store_name(), "备份时的店");

    auto small = db::Connection::open(data_dir() / "small.db");
    ASSERT_TRUE(small);
    ASSERT_TRUE(small->exec("PRAGMA max_page_count = 3"));
    auto live = db::get_connection();
    ASSERT_TRUE(live);
    EXPECT_EQ(copy_database_into(*small, *live).error(), "磁盘空间不足");
}

// A store that carries no binding yet is stamped only once the image passed its check: a
// damaged image leaves it without one and leaves no safety copy; a sound one is restored with
// a safety copy bound to this computer.
TEST_F(Backups, AnUnboundStoreIsStampedOnlyForASoundImage) {
    add_customers(200);
    Json made = make();
    fs::path damaged = backups() / "harlunai_backup_20250101_090000_manual.bak";
    {
        ASSERT_TRUE(db::ExclusiveStore::acquire());
        std::string bytes = slurp(db_file());
        const std::size_t at = (bytes.size() / 2) & ~std::size_t{4095};
        for (std::size_t i = 0; i < 8192; ++i)
            bytes[at + i] = static_cast<char>((i * 131 + 7) % 251);
        spit(damaged, bytes);
    }
    auto binding = [] {
        auto c = db::get_connection();
        EXPECT_TRUE(c);
        return c->query_value<std::int64_t>("SELECT COUNT(*) FROM backup_metadata").value_or(-1);
    };
    ASSERT_TRUE(db::get_connection()->exec("DELETE FROM backup_metadata"));
    auto safety_copies = [&] {
        std::vector<std::string> out;
        for (const auto& b : call_ok("list_backups"))
            if (b["backup_type"] == "恢复前备份") out.push_back(b["path"]);
        return out;
    };

    EXPECT_EQ(call_err("restore_backup", path_arg(damaged)), "备份文件已损坏");
    EXPECT_EQ(binding(), 0);
    EXPECT_TRUE(safety_copies().empty());

    EXPECT_TRUE(call("restore_backup", path_arg(made["path"].get<std::string>())));
    auto copies = safety_copies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(call("verify_backup", path_arg(copies[0])));
}

TEST_F(Backups, RestoresWithinOneSecondKeepEverySafetyCopy) {
    set_fixed_now(DateTime{2029, 1, 1, 8, 0, 0});
    auto name_store = [&](const std::string& name) {
        Json args = {{"key", "store_name"}, {"value", name}};
        call_ok("update_setting", args.dump());
    };
    name_store("备份时的店");
    const std::string made = make()["path"];
    // Two restores in the same second, each from another live state.
    for (const char* live : {"第一次恢复前", "第二次恢复前"}) {
        name_store(live);
        call_ok("restore_backup", path_arg(made));
        EXPECT_EQ(store_name(), "备份时的店");
    }
    const std::string first = "harlunai_backup_20290101_080000_pre_restore.bak";
    const std::string second = "harlunai_backup_20290101_080000_2_pre_restore.bak";
    std::vector<std::string> safety;
    for (const auto& b : call_ok("list_backups")) {
        if (b["backup_type"] == "恢复前备份") safety.push_back(b["filename"]);
    }
    std::sort(safety.begin(), safety.end());
    EXPECT_EQ(safety, (std::vector<std::string>{second, first}));

    // Restoring a safety copy in that same second brings back what it holds: its own safety
    // copy goes beside it instead of over it.
    for (const auto& [copy, held] : {std::pair{first, "第一次恢复前"}, {second, "第二次恢复前"}}) {
        call_ok("restore_backup", path_arg(backups() / copy));
        EXPECT_EQ(store_name(), held) << copy;
    }
    EXPECT_TRUE(fs::exists(backups() / "harlunai_backup_20290101_080000_3_pre_restore.bak"));
    EXPECT_TRUE(fs::exists(backups() / "harlunai_backup_20290101_080000_4_pre_restore.bak"));
}

TEST_F(Backups, RestoreRefusesForeignBackupsAndLeavesTheStoreAlone) {
    call_ok("update_setting", R"({"key":"store_name","value":"本店"})");
    fs::path foreign = plain_backup("harlunai_backup_1_x_foreign.bak", 12, "another-computer");
    EXPECT_EQ(call_err("restore_backup", path_arg(foreign)),
              "该备份属于其他电脑，不能在本机恢复使用");
    Json made = make();
    ::setenv("HARLUN_MACHINE_ID", "another-computer", 1);
    EXPECT_EQ(call_err("restore_backup", path_arg(made["path"].get<std::string>())),
              "备份无法在本机解密，可能属于其他电脑或文件已损坏");
    ::setenv("HARLUN_MACHINE_ID", "this-computer", 1);
    // A backup too small to be a store, refused again and again.
    fs::path thin = plain_backup("harlunai_backup_2_x_thin.bak", 2, "this-computer");
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(call("restore_backup", path_arg(thin)));
    EXPECT_EQ(store_name(), "本店");
    // The image is checked before the safety copy is written: a refused restore leaves none.
    int safety = 0;
    for (const auto& b : call_ok("list_backups")) safety += b["backup_type"] == "恢复前备份";
    EXPECT_EQ(safety, 0);
}

// A store damaged while the program runs: the backup's check of its image finds it, no backup
// is left behind, and from then on every command but the backup list answers the damage.
TEST_F(Backups, ADamagedStoreMakesNoBackupAndIsRefusedFromThenOn) {
    add_customers(200);
    // Every pooled connection closed and the log folded: what follows reads the file.
    ASSERT_TRUE(db::ExclusiveStore::acquire());
    std::string bytes = slurp(db_file());
    const std::size_t at = (bytes.size() / 2) & ~std::size_t{4095};
    for (std::size_t i = 0; i < 8192; ++i) bytes[at + i] = static_cast<char>((i * 131 + 7) % 251);
    spit(db_file(), bytes);
    {
        auto raw = db::Connection::open(db_file());
        ASSERT_TRUE(raw);
        ASSERT_FALSE(*db::passes_quick_check(*raw)) << "the damage must hit pages in use";
    }

    EXPECT_EQ(call_err("create_backup", R"({"backupType":"manual","destination":"local"})"),
              "数据库已损坏，备份未创建");
    for (const auto& name : files_in(backups()))
        EXPECT_EQ(name.find("harlunai_backup_"), std::string::npos) << name;
    const std::string refused = "数据库文件已损坏，请从备份恢复：" + db_file().string();
    EXPECT_EQ(call_err("get_settings"), refused);
    EXPECT_EQ(call_err("create_customer", R"({"data":{"name":"x","phone":"13900000000"}})"),
              refused);
    EXPECT_EQ(db::get_connection().error(), refused);
    // The sealed copy streamed while the check ran never counted: none is listed.
    EXPECT_TRUE(call_ok("list_backups").empty());
    db::set_store_condition(db_file(), db::StoreCondition::sound);
}

// A damaged image is refused before it counts, plain or sealed for this computer (then checked
// through a second decrypting reader of the same file while the copy reads it), on a store
// bound here, whose image is written and checked beside the safety copy: the store stays byte
// for byte as it was, no safety copy is listed and no new file is left beside the store.
TEST_F(Backups, ADamagedImageLeavesTheStoreAsItWas) {
    add_customers(200);
    make();
    std::string damaged;
    {
        ASSERT_TRUE(db::ExclusiveStore::acquire());
        damaged = slurp(db_file());
    }
    const std::size_t at = (damaged.size() / 2) & ~std::size_t{4095};
    for (std::size_t i = 0; i < 8192; ++i) damaged[at + i] = static_cast<char>((i * 131 + 7) % 251);
    const fs::path plain = backups() / "harlunai_backup_20250101_090000_manual.bak";
    const fs::path sealed = backups() / "harlunai_backup_20250101_090001_manual.bak";
    spit(plain, damaged);
    spit(home() / "damaged.db", damaged);
    ASSERT_TRUE(seal_file_copy(home() / "damaged.db", sealed));
    ASSERT_FALSE(*is_plain_database_file(sealed));
    auto folded_store = [&] {
        EXPECT_TRUE(db::ExclusiveStore::acquire());
        return slurp(db_file());
    };
    for (const fs::path& image : {plain, sealed}) {
        SCOPED_TRACE(image.filename().string());
        const std::string before = folded_store();
        EXPECT_EQ(call_err("restore_backup", path_arg(image)), "备份文件已损坏");
        EXPECT_EQ(folded_store(), before);
        for (const auto& b : call_ok("list_backups")) EXPECT_NE(b["backup_type"], "恢复前备份");
        for (const auto& name : files_in(data_dir()))
            EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
        EXPECT_EQ(call_err("verify_backup", path_arg(image)), "备份文件已损坏");
    }
}

// The restore writes the backup's image into the new store file as it lies, a header still
// marking a write-ahead log read as a plain one: a plain copy of the live file (log mode, as
// older programs left them) and the same file sealed byte for byte both restore, and the
// restored file stands alone (the settings kept through the restore are in it, no log of its
// own is left beside it) and passes its check.
TEST_F(Backups, AnImageInLogModeRestoresAsAPlainStore) {
    add_customers(20);
    ASSERT_TRUE(write_backup_binding());
    call_ok("update_setting", R"({"key":"store_name","value":"备份时的店"})");
    std::string bytes;
    {
        ASSERT_TRUE(db::ExclusiveStore::acquire());
        bytes = slurp(db_file());
    }
    ASSERT_EQ(bytes[18], 2) << "the store is in log mode";
    const fs::path plain = backups() / "harlunai_backup_20250101_090000_manual.bak";
    const fs::path sealed = backups() / "harlunai_backup_20250101_090001_manual.bak";
    fs::create_directories(backups());
    spit(plain, bytes);
    auto sealing = seal_file_copy(plain, sealed);
    ASSERT_TRUE(sealing) << sealing.error();
    for (const fs::path& image : {plain, sealed}) {
        SCOPED_TRACE(image.filename().string());
        call_ok("update_setting", R"({"key":"store_name","value":"之后的店"})");
        call_ok("update_setting", R"({"key":"auto_backup","value":"true"})");
        EXPECT_TRUE(call("restore_backup", path_arg(image)));
        EXPECT_EQ(store_name(), "备份时的店");
        // The settings kept through a restore were written into the new file itself.
        EXPECT_EQ(call_ok("get_backup_stats")["auto_backup_enabled"], true);
        for (const auto& name : files_in(data_dir()))
            EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
        call_ok("update_setting", R"({"key":"auto_backup","value":"false"})");
        ASSERT_TRUE(db::ExclusiveStore::acquire());
        auto restored = db::Connection::open(db_file());
        ASSERT_TRUE(restored);
        EXPECT_TRUE(*db::passes_quick_check(*restored));
    }
}

// A sealed backup's container is authenticated by the restore's own copy, beside the check and
// the safety copy: one changed byte anywhere (near the end, in the tag, in the first page) is
// refused with the container's text once the copy has read it all, and nothing was placed:
// the store byte for byte as it was (rows, settings, binding), no safety copy kept or listed,
// no new file left. On a store bound here (the safety copy sealed beside the copy) and on one
// still to be bound (the copy first). The backup restores once mended.
TEST_F(Backups, ABackupWhoseTagFailsLeavesTheStoreAsItWas) {
    add_customers(50);
    // Pages over several of the reader's pieces, so that the copy authenticates piece by piece.
    ASSERT_TRUE(db::get_connection()->exec(
        "CREATE TABLE pad (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
        "WHERE i < 900) INSERT INTO pad SELECT randomblob(4000) FROM n"));
    call_ok("update_setting", R"({"key":"store_name","value":"备份时的店"})");
    const fs::path file = make()["path"].get<std::string>();
    const std::string sound = slurp(file);
    ASSERT_GT(sound.size(), 3 * kImageChunk);
    call_ok("update_setting", R"({"key":"store_name","value":"之后的店"})");
    call_ok("update_setting", R"({"key":"auto_backup","value":"true"})");
    auto folded_store = [&] {
        EXPECT_TRUE(db::ExclusiveStore::acquire());
        return slurp(db_file());
    };
    struct {
        const char* where;
        std::size_t at;
    } spoiled[] = {{"near the end", sound.size() - 100},
                   {"the tag", sound.size() - 1},
                   {"the first page", 16 + 40}};
    for (bool bound : {true, false}) {
        if (!bound) {
            ASSERT_TRUE(db::get_connection()->exec("DELETE FROM backup_metadata"));
        }
        for (const auto& s : spoiled) {
            SCOPED_TRACE(std::string(s.where) + (bound ? ", bound" : ", unbound"));
            std::string bytes = sound;
            bytes[s.at] ^= 0x01;
            spit(file, bytes);
            const std::string before = folded_store();
            EXPECT_EQ(call_err("restore_backup", path_arg(file)), kUndecryptable);
            EXPECT_TRUE(folded_store() == before) << "the store changed";
            for (const auto& b : call_ok("list_backups")) EXPECT_NE(b["backup_type"], "恢复前备份");
            for (const fs::path& dir : {data_dir(), backups()}) {
                for (const auto& name : files_in(dir)) {
                    EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
                    EXPECT_EQ(name.find("_pre_restore"), std::string::npos) << name;
                }
            }
            EXPECT_EQ(store_name(), "之后的店");
        }
    }
    spit(file, sound);
    EXPECT_TRUE(call("restore_backup", path_arg(file)));
    EXPECT_EQ(store_name(), "备份时的店");
    EXPECT_EQ(call_ok("get_backup_stats")["auto_backup_enabled"], true)
        << "a restore keeps this computer's automatic backup";
}

// The store, its journal files and its backups are the owner's alone, in a folder of its own.
TEST_F(Backups, TheStoreAndItsBackupsAreTheOwnersAlone) {
    auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
    call_ok("update_setting", R"({"key":"store_name","value":"本店"})");
    EXPECT_EQ(mode(data_dir()), fs::perms(0700));
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::path file = db_file().string() + suffix;
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(mode(file), fs::perms(0600)) << file;
    }
    Json made = make();
    fs::path bak = made["path"].get<std::string>();
    EXPECT_EQ(mode(bak), fs::perms(0600));
    EXPECT_EQ(mode(manifest_path_of(bak)), fs::perms(0600));
    // An older, open folder is closed at the next use; an open store file is narrowed.
    fs::permissions(data_dir(), fs::perms(0755), fs::perm_options::replace);
    fs::permissions(db_file(), fs::perms(0644), fs::perm_options::replace);
    ASSERT_TRUE(platform::ensure_data_dir());
    ASSERT_TRUE(platform::make_owner_only_file(db_file()));
    EXPECT_EQ(mode(data_dir()), fs::perms(0700));
    EXPECT_EQ(mode(db_file()), fs::perms(0600));
    // A missing file is made empty with that mode, never through a link.
    fs::path fresh = home() / "fresh.db";
    ASSERT_TRUE(platform::make_owner_only_file(fresh));
    EXPECT_EQ(mode(fresh), fs::perms(0600));
    EXPECT_EQ(fs::file_size(fresh), 0u);
    fs::create_symlink(fresh, home() / "link.db");
    EXPECT_FALSE(platform::make_owner_only_file(home() / "link.db"));
}

TEST_F(Backups, PruningKeepsTheTenNewestOfTheBackupsFolderOnly) {
    fs::create_directories(backups());
    for (int i = 0; i < 10; ++i) {
        fs::path p = backups() / ("harlunai_backup_2020010" + std::to_string(i % 10) +
                                  "_000000_old" + std::to_string(i) + ".bak");
        spit(p, "old");
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(100 - i));
    }
    spit(backups() / "harlunai_backup_keepme.manifest.json", "{}");
    fs::path oldest = backups() / "harlunai_backup_20200100_000000_old0.bak";
    make();
    EXPECT_FALSE(fs::exists(oldest));
    EXPECT_TRUE(fs::exists(backups() / "harlunai_backup_keepme.manifest.json"));
    int baks = 0;
    for (auto& e : fs::directory_iterator(backups())) baks += e.path().extension() == ".bak";
    EXPECT_EQ(baks, 10);
}

TEST_F(Backups, StatsReadTheAutomaticBackupSettingsStrictly) {
    struct {
        const char* enabled;
        const char* hours;
        bool on;
        int interval;
    } cases[] = {{"true", "+12", true, 12}, {"TRUE", "0", false, 24},
                 {"1", "-5", false, 24},    {"true", "12.5", true, 24},
                 {"yes", " 12", false, 24}, {"true", "4294967296", true, 24}};
    for (const auto& c : cases) {
        // Stored as an older store may hold them: the writer takes none of the odd ones now.
        for (const auto& [key, value] : {std::pair{"auto_backup", c.enabled},
                                         std::pair{"auto_backup_interval_hours", c.hours}})
            exec(
                "INSERT INTO settings (key, value, created_at, updated_at) VALUES (?1, ?2, 'x', "
                "'x') ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                {key, value});
        Json s = call_ok("get_backup_stats");
        EXPECT_EQ(s["auto_backup_enabled"], c.on) << c.enabled;
        EXPECT_EQ(s["auto_backup_interval_hours"], c.interval) << c.hours;
    }
}

}  // namespace
}  // namespace pos::commands::backup
