/*
 * Puts a fake HTTPS maker service behind the harness program and turns lists of calls into parsed
 * answers. SetUp passes the fake's address and certificate file through the environment, which the
 * harness reads when it starts, so a test can still change them before a call. harness starts one
 * program for a whole list of calls, and harness1 narrows that to a single call.
 */
#include "maker_fixture.hpp"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace pos::test {

void MakerFixture::SetUp() {
    StoreFixture::SetUp();
    fake_ = std::make_unique<FakeMaker>();
    setenv("HARLUN_MAKER_SERVICE_URL", fake_->base_url().c_str(), 1);
    setenv("HARLUN_MAKER_CA_FILE", fake_->ca_file().c_str(), 1);
}

void MakerFixture::TearDown() {
    unsetenv("HARLUN_MAKER_SERVICE_URL");
    unsetenv("HARLUN_MAKER_CA_FILE");
    // SetUp does not set this one; clearing it here keeps a test's pinned clock out of the next
    // test.
    unsetenv("HARLUN_NOW");
    fake_.reset();
    StoreFixture::TearDown();
}

HarnessAnswers MakerFixture::harness(const Calls& calls) {
    std::string input;
    for (const auto& [name, args] : calls)
        input += Json{{"cmd", name}, {"args", args}}.dump() + "\n";
    HarnessAnswers out;
    out.run = run_program(POS_HARNESS_PATH, {"lines"}, input);
    std::istringstream lines(out.run.out);
    std::string line;
    while (std::getline(lines, line))
        // Commands' own diagnostic lines share standard output with the answers.
        if (line.starts_with("{\"ok\":") || line.starts_with("{\"err\":"))
            out.answers.push_back(OJson::parse(line));
    // A non-fatal check, so the caller still gets the answers that were read and the failure shows
    // the program's standard error.
    EXPECT_EQ(out.answers.size(), calls.size()) << out.run.err;
    return out;
}

OJson MakerFixture::harness1(const std::string& name, const Json& args) {
    auto h = harness({{name, args}});
    return h.answers.empty() ? OJson{{"err", "no answer"}} : h.answers[0];
}

}  // namespace pos::test
