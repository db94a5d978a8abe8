#include "ai_fixture.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace pos::test {
namespace fs = std::filesystem;

namespace {
std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}
}  // namespace

void AiFixture::SetUp() {
    StoreFixture::SetUp();
    fake_ = std::make_unique<FakeAi>();
    setenv("HARLUN_MAKER_SERVICE_URL", fake_->base_url().c_str(), 1);
    trace_ = home() / "http-trace.jsonl";
    setenv("HARLUN_HTTP_TRACE", trace_.c_str(), 1);
    set_setting("enable_ai", "true");
}

void AiFixture::TearDown() {
    unsetenv("HARLUN_MAKER_SERVICE_URL");
    unsetenv("HARLUN_HTTP_TRACE");
    unsetenv("HARLUN_NOW");
    fake_.reset();
    StoreFixture::TearDown();
}

// Planted as a store may hold it, odd values included: the settings writer takes only the
// values of each key's rule, and these tests read what the readers make of any text.
void AiFixture::set_setting(const std::string& key, const std::string& value) {
    exec("INSERT INTO settings (key, value, created_at, updated_at) VALUES (?1, ?2, '2025', "
         "'2025') ON CONFLICT(key) DO UPDATE SET value = excluded.value",
         {key, value});
}

Json AiFixture::traces() const {
    Json out = Json::array();
    std::istringstream in(read_file(trace_));
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) {
            // Only the program's requests, not the test's control calls to the fake.
            Json t = Json::parse(line);
            if (t["url"].get<std::string>().find("/_fake/") == std::string::npos) out.push_back(t);
        }
    return out;
}

HarnessRun AiFixture::harness(const Calls& calls) {
    TempDir io;
    fs::path in = io.path() / "in", out = io.path() / "out", err = io.path() / "err";
    {
        std::ofstream f(in);
        for (const auto& [name, args] : calls)
            f << Json{{"cmd", name}, {"args", args}}.dump() << "\n";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const char* argv[] = {POS_HARNESS_PATH, "lines", nullptr};
    pid_t pid = -1;
    int rc =
        posix_spawn(&pid, POS_HARNESS_PATH, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    int status = 0;
    if (rc == 0) waitpid(pid, &status, 0);
    HarnessRun run;
    std::istringstream lines(read_file(out));
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty()) run.answers.push_back(Json::parse(line));
    run.err = read_file(err);
    EXPECT_EQ(run.answers.size(), calls.size()) << run.err;
    return run;
}

Json AiFixture::harness1(const std::string& name, const Json& args) {
    auto run = harness({{name, args}});
    return run.answers.empty() ? Json{{"err", "no answer"}} : run.answers[0];
}

std::string err_of(const Json& answer) {
    if (answer.contains("err")) return answer["err"].get<std::string>();
    return "(ok) " + answer.dump();
}

}  // namespace pos::test
