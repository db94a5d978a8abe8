// Saving a report file through the real dispatcher: the headless dialog (HARLUN_TEST_SAVE_PATH)
// and a dialog double that records what it was asked and answers a location without a path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "commands/analytics/analytics.hpp"
#include "core/app_handle.hpp"
#include "test_store.hpp"

namespace pos::test {
namespace {

namespace fs = std::filesystem;

// Reads through unformatted stream iterators in binary mode, so spaces, CR and LF come back as
// stored. A file that cannot be opened reads as an empty string, so a check for empty content
// needs a second proof that the file exists.
std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Records the dialog's arguments; answers a fixed choice.
class DialogDouble : public AppHandle {
  public:
    std::optional<fs::path> answer;
    std::optional<std::string> url;  // a chosen location without a local path
    // The title starts as "unset" because the command passes an empty title: only a different
    // start value lets a test tell a call with "" from no call at all.
    std::string title = "unset", name;
    std::vector<FileFilter> filters;

    void emit(std::string_view, const Json&) override {}
    SaveChoice save_dialog(const std::string& t, const std::string& n,
                           const std::vector<FileFilter>& f) override {
        title = t;
        name = n;
        filters = f;
        return {answer, url};
    }
    fs::path app_config_dir() override { return {}; }
    void exit_application(int) override {}
};

class ReportFile : public StoreFixture {
  protected:
    // The variable belongs to the whole process, so a path left set would answer the dialog in the
    // next test as well.
    void TearDown() override {
        ::unsetenv("HARLUN_TEST_SAVE_PATH");
        StoreFixture::TearDown();
    }
    // Folds both outcomes into one string. A command error gets the prefix "error: ", while a
    // refusal the command answers itself, such as a cancel, arrives as plain JSON.
    std::string save(const std::string& filename, const std::string& content) {
        Json args{{"filename", filename}, {"content", content}};
        auto a = call("save_report_csv", args.dump());
        return a ? *a : "error: " + a.error();
    }
    // Builds the call by hand so that its app pointer is the double. The pointer is borrowed: the
    // double has to outlive the dispatch, and the tests read its recorded fields afterwards.
    std::string save_with(AppHandle& app, const Json& args) {
        dispatch::Call c;
        c.name = "save_report_csv";
        c.app = &app;
        c.args = args;
        auto a = dispatch::dispatch_blocking(std::move(c));
        return a ? *a : "error: " + a.error();
    }
    TempDir out_;
};

TEST_F(ReportFile, ACancelledDialogWritesNothing) {
    ::unsetenv("HARLUN_TEST_SAVE_PATH");
    // A cancel is a normal answer with success false, not a command error, so no "error: " prefix
    // appears. Comparing the raw text also pins the member order.
    EXPECT_EQ(save("r.csv", "a,b\n"), R"({"success":false,"error":"用户取消了保存"})");
    EXPECT_TRUE(fs::is_empty(out_.path()));
}

TEST_F(ReportFile, TheContentReplacesALongerFileByteForByte) {
    const fs::path file = out_.path() / "报表.csv";
    // The temporary stream closes at the end of the statement, so all 4096 bytes are on disk
    // before the first save.
    std::ofstream(file, std::ios::binary) << std::string(4096, 'x');
    ::setenv("HARLUN_TEST_SAVE_PATH", file.c_str(), 1);
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"byte order mark and LF", "\xEF\xBB\xBF日期,金额\n2025-03-01,100\n"},
        {"CRLF kept as sent", "a,b\r\n1,2\r\n"},
        {"empty content", ""},
    };
    // The cases share one file and each is shorter than what it replaces (4096, then 32, 10 and 0
    // bytes), so a write that did not truncate would leave a tail in every round.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(Json::parse(save("报表.csv", k.content)),
                  (Json{{"success", true}, {"path", file.string()}}));
        EXPECT_EQ(read_bytes(file), k.content);
        // The size call throws on a missing file, which the byte comparison would take for empty
        // content.
        EXPECT_EQ(fs::file_size(file), k.content.size());
    }
}

TEST_F(ReportFile, AFailedWriteAnswersTheSystemsCause) {
    ::setenv("HARLUN_TEST_SAVE_PATH", (out_.path() / "missing" / "r.csv").c_str(), 1);
    // The parent folder does not exist and the command does not create it, so opening the file
    // fails.
    EXPECT_EQ(save("r.csv", "x"),
              R"({"success":false,"error":"保存文件失败: No such file or directory"})");
    const fs::path dir = out_.path() / "a-folder";
    fs::create_directory(dir);
    ::setenv("HARLUN_TEST_SAVE_PATH", dir.c_str(), 1);
    EXPECT_EQ(save("r.csv", "x"), R"({"success":false,"error":"保存文件失败: Is a directory"})");
}

TEST_F(ReportFile, TheDialogOffersTheNameUnchangedWithOneCsvFilter) {
    DialogDouble dialog;
    dialog.answer = out_.path() / "out.csv";
    EXPECT_EQ(Json::parse(save_with(dialog, {{"filename", "../订单 明细"}, {"content", "1"}})),
              (Json{{"success", true}, {"path", (out_.path() / "out.csv").string()}}));
    EXPECT_EQ(dialog.title, "");
    // The name reaches the dialog with its "../" and space intact. The file goes to the location
    // the dialog answers, out.csv, whatever name was offered.
    EXPECT_EQ(dialog.name, "../订单 明细");
    ASSERT_EQ(dialog.filters.size(), 1u);
    EXPECT_EQ(dialog.filters[0].name, "CSV");
    EXPECT_EQ(dialog.filters[0].extensions, std::vector<std::string>{"csv"});
}

TEST_F(ReportFile, ALocationWithoutAPathIsRefused) {
    DialogDouble dialog;
    // Only the URL is set and the path stays empty; the refusal text differs from the one for a
    // cancel.
    dialog.url = "smb://server/share/r.csv";
    EXPECT_EQ(save_with(dialog, {{"filename", "r.csv"}, {"content", "1"}}),
              R"({"success":false,"error":"无效路径"})");
}

TEST_F(ReportFile, APathThatIsNotUtf8IsAnsweredWithReplacementCharacters) {
    DialogDouble dialog;
    // The byte FF never occurs in UTF-8, so JSON cannot carry this name as it is. The file keeps
    // the raw byte on disk, while the answered path shows U+FFFD (EF BF BD) in its place.
    dialog.answer = out_.path() / "r\xFF.csv";
    Json a = Json::parse(save_with(dialog, {{"filename", "r.csv"}, {"content", "1"}}));
    EXPECT_EQ(a["path"], out_.path().string() + "/r\xEF\xBF\xBD.csv");
    EXPECT_EQ(read_bytes(out_.path() / "r\xFF.csv"), "1");
}

TEST_F(ReportFile, BothArgumentsAreRequiredTexts) {
    DialogDouble dialog;
    EXPECT_EQ(save_with(dialog, {{"content", "1"}}),
              "error: invalid args `filename` for command `save_report_csv`: command "
              "save_report_csv missing required key filename");
    // Searching backwards from position 0 makes this a prefix test; the wording after the prefix
    // is left open.
    EXPECT_EQ(save_with(dialog, {{"filename", "r.csv"}, {"content", 5}})
                  .rfind("error: invalid args `content` for command `save_report_csv`", 0),
              0u);
    EXPECT_EQ(dialog.title, "unset");  // the dialog never opened
}

TEST(DeviceReportName, KeepsABareFileNameEndingInCsv) {
    struct Case {
        std::string sent, offered;
    };
    // The expected names follow from these steps: keep what comes after the last slash or
    // backslash, drop control characters, fall back to report.csv when nothing is left, and add
    // .csv unless the name already ends in it in either case. "../../etc/passwd" becomes "passwd"
    // and then "passwd.csv"; "a/b\" has an empty last part and becomes "report.csv"; "csv" has no
    // dot and becomes "csv.csv".
    const Case cases[] = {
        {"report.csv", "report.csv"},
        {"订单明细", "订单明细.csv"},
        {"Q1.CSV", "Q1.CSV"},
        {"../../etc/passwd", "passwd.csv"},
        {"C:\\Users\\x\\营收.csv", "营收.csv"},
        {"a/b\\", "report.csv"},
        {"", "report.csv"},
        {"\x01\x1f\x7f", "report.csv"},
        {"re\tport\n.csv", "report.csv"},
        {"x\xC2\x85y", "xy.csv"},          // a C1 control in UTF-8
        {"\xC2\xA0.csv", "\xC2\xA0.csv"},  // a printable character that shares the lead byte
        {"dir/\x01/", "report.csv"},
        {"csv", "csv.csv"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commands::analytics::device_report_name(c.sent), c.offered) << c.sent;
}

}  // namespace
}  // namespace pos::test
