// The fixture of the maker's service tests: a fresh seeded store, the fake maker's service over
// HTTPS as the maker's service (HARLUN_MAKER_SERVICE_URL, HARLUN_MAKER_CA_FILE), and the
// harness binary run over that store.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "fake_maker.hpp"
#include "program_run.hpp"
#include "test_store.hpp"

namespace pos::test {

using Calls = std::vector<std::pair<std::string, Json>>;

struct HarnessAnswers {
    std::vector<OJson> answers;  // {"ok": value} or {"err": text}, one per call, in written order
    ProgramRun run;
};

class MakerFixture : public StoreFixture {
  protected:
    void SetUp() override;
    void TearDown() override;

    HarnessAnswers harness(const Calls& calls);
    OJson harness1(const std::string& name, const Json& args = Json::object());
    // The program's requests to the fake.
    Json requests() const { return fake_->requests(); }

    std::unique_ptr<FakeMaker> fake_;
};

}  // namespace pos::test
